#pragma once
// The layout walk of the 2005-and-later catalogs over SysColPars, shared by the 2005 and
// the 2008 passes; they differ in where a rowset's stored columns come from.

#include <cstdint>
#include <functional>

#include "tables/column_layout_rowsets.h"

namespace pendrel {

struct ColParsOptions {
    // 2008 and later: a column of a common-language-runtime type (xtype 240) takes its
    // utype as type id.
    bool typeFromUtype = false;
    // Fills the physical block and the position map from the table's rowset (never 0).
    std::function<void(std::uint64_t rowsetId, ColumnLayoutLists& lists)> addStorage;
};

// Writes one layout file per object of SysColPars. False after the first failed write.
bool WriteColParsLayouts(ColumnLayoutEnv& env, const ObjectRowsets& rowsets, const ColParsOptions& options);

}  // namespace pendrel
