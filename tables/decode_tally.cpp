#include "tables/decode_tally.h"

#include <algorithm>

#include "convert/utf.h"

namespace pendrel {
namespace {

std::u16string Count(std::size_t n, std::u16string_view one, std::u16string_view many) {
    return FromUtf8(std::to_string(n)) + u" " + std::u16string(n == 1 ? one : many);
}

}  // namespace

bool DecodeTally::Empty() const {
    return refusedRecords == 0 && std::all_of(undecodedValues.begin(), undecodedValues.end(),
                                              [](std::size_t n) { return n == 0; });
}

std::vector<std::u16string> DescribeDecodeTally(const DecodeTally& tally, const std::vector<ColumnDef>& columns) {
    std::vector<std::u16string> lines;
    for (std::size_t k = 0; k < tally.undecodedValues.size(); ++k) {
        const std::size_t n = tally.undecodedValues[k];
        if (n == 0) continue;
        const std::u16string name = k < columns.size() && !columns[k].name.empty()
                                        ? columns[k].name
                                        : u"#" + FromUtf8(std::to_string(k + 1));
        lines.push_back(u"Column [" + name + u"]: " + Count(n, u"value", u"values") +
                        u" could not be decoded and " + (n == 1 ? u"was" : u"were") + u" written as NULL.");
    }
    if (tally.refusedRecords > 0) {
        lines.push_back(Count(tally.refusedRecords, u"record", u"records") +
                        u" of the table's data pages could not be read and " +
                        (tally.refusedRecords == 1 ? u"is" : u"are") + u" missing.");
    }
    return lines;
}

}  // namespace pendrel
