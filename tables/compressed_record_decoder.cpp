#include "tables/compressed_record_decoder.h"

#include "tables/record_decoder.h"

#include <optional>
#include <vector>

#include "tables/column_placeholder.h"
#include "tables/complex_value.h"
#include "tables/compressed_record.h"
#include "tables/compressed_value.h"
#include "tables/record_decoder.h"
#include "tables/page_compression.h"

namespace pendrel {
namespace {

std::optional<ITEM> StoredValue(CVantorSQLParser& session, const CompressedColumn& stored, const ColumnPlan& column,
                                const PageCompressionInfo* info, std::size_t k) {
    switch (stored.kind) {
        case CompressedKind::Null: return ITEM::null();
        case CompressedKind::Invalid: return std::nullopt;
        case CompressedKind::BitTrue: {
            if (column.typeId != kBitTypeId) return std::nullopt;
            constexpr std::uint8_t kTrue[] = {1};
            return ITEM::fromBytes(kTrue);
        }
        case CompressedKind::Long:
            if (stored.complex) return ComplexColumnValue(session, column.typeId, stored.bytes);
            break;
        case CompressedKind::Empty:
        case CompressedKind::Short:
        case CompressedKind::PageSymbol: break;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = ApplyPageCompression(info, stored, k);
    if (!bytes) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> value = ExpandCompressedValue(*bytes, column);
    if (!value) return std::nullopt;
    return ITEM::fromBytes(*value);
}

ITEM DecodeColumn(CVantorSQLParser& session, const CompressedRecordCut& cut, const ColumnPlan& column,
                  const PageCompressionInfo* info, std::size_t k, DecodeTally* tally) {
    if (std::optional<ITEM> placeholder = PlaceholderValue(column, k, tally)) return std::move(*placeholder);
    // A compressed table has no sparse columns: a layout that says otherwise is damaged.
    if (column.source == ColumnSource::Sparse) {
        if (tally != nullptr) tally->CountValue(k);
        return ITEM::null();
    }
    const std::size_t descriptor = column.nullBit;
    if (descriptor >= cut.columns.size()) {  // added after the row was written
        std::variant<ITEM, UndecodableValue> earlier = EarlierRowsItem(column);
        if (ITEM* item = std::get_if<ITEM>(&earlier)) return std::move(*item);
        if (tally != nullptr) tally->CountValue(k);
        return ITEM::null();
    }
    if (std::optional<ITEM> value = StoredValue(session, cut.columns[descriptor], column, info, descriptor)) {
        return std::move(*value);
    }
    if (tally != nullptr) tally->CountValue(k);
    return ITEM::null();
}

}  // namespace

void DecodeCompressedRecord(CVantorSQLParser& session, std::uint16_t r, PageView page,
                            std::span<const ColumnPlan> plan, ROWS& out, DecodeTally* tally,
                            DataCompression compression) {
    const std::optional<CompressedRecordCut> cut = CutCompressedRecord(page, r);
    if (!cut) return;
    // A page of a PAGE-compressed table may carry a CI record; one that did not save
    // enough space stays row-compressed and has none.
    const std::optional<PageCompressionInfo> info =
        compression == DataCompression::Page ? ReadPageCompressionInfo(page) : std::nullopt;
    out.reserve(out.size() + plan.size());
    for (std::size_t k = 0; k < plan.size(); ++k) {
        out.push_back(DecodeColumn(session, *cut, plan[k], info ? &*info : nullptr, k, tally));
    }
}

}  // namespace pendrel
