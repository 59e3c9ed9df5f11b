#pragma once
// Tells the catalog layout of a file from its own catalog pages, for files whose
// boot page is damaged or carries a number that does not settle the layout.
//
// The 2000 catalog keeps its objects in sysobjects (object id 1) and sysindexes (2);
// the 2005-and-later catalog in base tables such as sysschobjs (34), syscolpars (41),
// sysrowsets (5), sysallocunits (7) and sysidxstats (54). A data page counts for a
// table only when its header names the table's object id (index id 0 or 1; user
// pages of the later layouts carry 256) and one of its rows has the table's shape:
// the end of the fixed-length part and the column count. Some shapes exist only in
// 2005 files (the 8-column sysrowsets) or only from 2008 on (sysrscols, the
// 18-column sysrowsets); they decide between those two layouts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/page.h"
#include "engine/sql_version.h"

namespace pendrel {

class CFile64;

struct CatalogLayoutEvidence {
    std::uint32_t pages2000 = 0;      // pages of the 2000 catalog tables
    std::uint32_t pagesLater = 0;     // pages of the 2005-and-later base tables, any of those versions
    std::uint32_t pagesOnly2005 = 0;  // of those, pages whose rows have a shape only 2005 writes
    std::uint32_t pagesOnly2008 = 0;  // of those, pages whose rows have a shape 2008 and later write

    // The layout the pages show: one family must hold more than twice the pages of
    // the other (files upgraded from 2000 keep a few stale pages of the old catalog).
    // Nothing when no catalog page was found or the families are too close.
    std::optional<SqlVersion> Verdict() const;
    // "14 pages of the 2005-and-later base tables (2 with 2008-and-later row shapes), none of the 2000 tables"
    std::string Summary() const;
};

// Adds what one page shows. The page is taken as read from the file; torn-page bits
// are undone on a copy.
void AddCatalogEvidence(PageView page, CatalogLayoutEvidence& evidence);

// Reads the whole file page by page; `stop` returning true ends the read early.
// Leaves the file at its start.
CatalogLayoutEvidence ProbeCatalogLayout(CFile64& file, const std::function<bool()>& stop = {});

}  // namespace pendrel
