#include "tables/sparse_vector.h"

#include "engine/le.h"
#include "engine/record.h"

namespace pendrel {
namespace {

constexpr std::uint16_t kSparseVectorKind = 5;
constexpr std::size_t kHeaderBytes = 4;  // kind and count
constexpr std::uint16_t kComplexValue = 0x8000;

}  // namespace

bool LooksLikeSparseVector(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= kHeaderBytes && loadLE<std::uint16_t>(bytes.data()) == kSparseVectorKind;
}

std::optional<std::vector<SparseValue>> ReadSparseVector(std::span<const std::uint8_t> vector) {
    if (!LooksLikeSparseVector(vector)) return std::nullopt;
    const std::size_t count = loadLE<std::uint16_t>(vector.data() + 2);
    const std::size_t valuesStart = kHeaderBytes + 4 * count;
    if (valuesStart > vector.size()) return std::nullopt;
    std::vector<SparseValue> values(count);
    std::size_t start = valuesStart;
    for (std::size_t i = 0; i < count; ++i) {
        values[i].columnId = loadLE<std::uint16_t>(vector.data() + kHeaderBytes + 2 * i);
        const std::uint16_t entry = loadLE<std::uint16_t>(vector.data() + kHeaderBytes + 2 * count + 2 * i);
        const std::size_t end = entry & ~kComplexValue;
        values[i].complex = (entry & kComplexValue) != 0;
        if (end < start || end > vector.size()) return std::nullopt;
        values[i].bytes = vector.subspan(start, end - start);
        start = end;
    }
    return values;
}

std::span<const std::uint8_t> FindSparseVector(PageView page, const RecordCut& cut) {
    const std::size_t n = cut.variableColumnCount();
    if (n == 0) return {};
    const std::optional<VariableColumnBytes> last = VariableColumnValue(page, cut, n);
    if (!last || !last->complex || !LooksLikeSparseVector(last->bytes)) return {};
    return last->bytes;
}

}  // namespace pendrel
