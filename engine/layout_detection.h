#pragma once
// Auto-detection of a file's catalog layout: the boot page's version number where
// it settles the layout, the catalog pages themselves where it does not.

#include <functional>
#include <optional>
#include <string>

#include "engine/catalog_layout_probe.h"
#include "engine/sql_version.h"

namespace pendrel {

class CFile64;

// How the layout was decided.
enum class LayoutSource {
    BootPage,             // a known number on an intact boot page
    Catalog,              // the catalog pages, where the number was damaged, unknown or unconfirmed
    BootPageUnconfirmed,  // a test-build number, or a torn boot page's, that the catalog could not check
    NewerThanKnown,       // a number above every known one: the newest layout
    NoBootPage,           // the file ends before the boot page: the 2005-and-later rules
    Undecided,            // neither the number nor the catalog decides; the user chooses
};

struct LayoutDecision {
    SqlVersion layout = SqlVersion::AutoDetect;  // AutoDetect for NoBootPage and Undecided
    LayoutSource source = LayoutSource::Undecided;
    BootPageReading boot;
    std::optional<CatalogLayoutEvidence> catalog;  // when the catalog pages were read

    bool Decided() const { return source != LayoutSource::Undecided; }
    // Worth a line in the log: anything but a known number on an intact boot page.
    bool Noteworthy() const { return source != LayoutSource::BootPage && source != LayoutSource::NoBootPage; }
    // The layout is a guess the user should know about (a number newer than every
    // known one, or a test-build number the catalog could not confirm).
    bool IsWarning() const {
        return source == LayoutSource::NewerThanKnown || source == LayoutSource::BootPageUnconfirmed;
    }
    // One sentence: the layout and how it was decided.
    std::string Explanation() const;
};

// Decides the layout of the open file; `stop` ends a catalog read early. Leaves the
// file at its start.
LayoutDecision DetectLayout(CFile64& file, const std::function<bool()>& stop = {});

}  // namespace pendrel
