#pragma once
// What the record decoder could not read while it decoded one table: per column the
// values it gave as NULL for want of a readable value, and the records it refused. The
// export reports the tally in its error log, so that nothing is lost without a word.

#include <cstddef>
#include <string>
#include <vector>

#include "engine/sys_table_reader.h"

namespace pendrel {

struct DecodeTally {
    // Per column of the layout, in block order.
    std::vector<std::size_t> undecodedValues;
    // Records that a slot names but that could not be cut into columns.
    std::size_t refusedRecords = 0;

    void Reset(std::size_t columns) {
        undecodedValues.assign(columns, 0);
        refusedRecords = 0;
    }
    void CountValue(std::size_t column) {
        if (column >= undecodedValues.size()) undecodedValues.resize(column + 1, 0);
        ++undecodedValues[column];
    }
    bool Empty() const;
};

// One error-log line per column with undecoded values and one for refused records, e.g.
// "Column [Notes]: 3 values could not be decoded and were written as NULL."
std::vector<std::u16string> DescribeDecodeTally(const DecodeTally& tally, const std::vector<ColumnDef>& columns);

}  // namespace pendrel
