#pragma once
// The value of a planned column that is not read from the record, shared by the
// uncompressed and the compressed record decoders.

#include <cstddef>

#include "engine/item.h"
#include "tables/decode_tally.h"
#include "tables/record_decoder_plan.h"

namespace pendrel {

// A column not found or not kept: "<NULL>" placeholder, counted in the tally; a computed
// column or a column set: "Formula based data". Sets `out` and returns true for those;
// false, leaving `out` as it was, for a column the record holds.
inline bool SetPlaceholderValue(const ColumnPlan& column, std::size_t k, DecodeTally* tally, ITEM& out) {
    switch (column.source) {
        case ColumnSource::NotDecoded:
            if (tally != nullptr) tally->CountValue(k);
            out.setNotDecoded();
            return true;
        case ColumnSource::Formula:
        case ColumnSource::ColumnSet: out.setFormula(); return true;
        case ColumnSource::Fixed:
        case ColumnSource::Variable:
        case ColumnSource::Sparse: break;
    }
    return false;
}

}  // namespace pendrel
