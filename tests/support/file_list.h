#pragma once
// The file list a primary file's catalog keeps, written as its own data page: 2000
// sysfiles1 rows (object id 8) or the later rows of object 76 (2005) and
// sys.sysprufiles (object 24, 2008 on), laid out as engine/catalog_files.h reads them.
// The layouts come from the public column lists of those tables and the corpus files.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/catalog_row.h"
#include "tests/support/catalog_writer.h"
#include "tests/support/mdf_builder.h"

namespace pendrel::testsupport {

struct FileListRow {
    std::uint16_t fileId = 0;
    std::uint16_t filegroupId = 0;  // 0: the log
    std::u16string logicalName;
    std::u16string physicalName;
};

// One record of the file list in the layout.
Bytes fileListRecord(CatalogLayout layout, const FileListRow& row);

// Appends a data page holding the rows to the file and returns its page number.
std::uint32_t writeFileList(MdfBuilder& primary, CatalogLayout layout, const std::vector<FileListRow>& rows);

struct FilegroupRow {
    std::int32_t id = 0;
    std::u16string name;
};

// Adds the filegroups to the catalog: 2000 sysfilegroups rows (object id 96: groupid
// smallint at 4, allocpolicy smallint, status int, groupname as variable column 1) on a
// page of their own appended to the file, or later sys.sysclsobjs rows (class 31, type
// "FG") through the catalog writer, which must not have been written yet.
void addFilegroups(MdfBuilder& primary, CatalogWriter& catalog, CatalogLayout layout,
                   const std::vector<FilegroupRow>& rows);

// Rewrites every catalog page pointer (page, file 1) in the given pages of the primary
// to name the file the page was moved to, as the server's catalog names it.
void pointCatalogAt(MdfBuilder& primary, const std::vector<std::uint32_t>& catalogPages, std::uint32_t page,
                    std::uint16_t fileId);

}  // namespace pendrel::testsupport
