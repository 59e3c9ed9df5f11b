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

// Sets every field of `out` and returns true; false when the stored value cannot be read.
bool StoredValue(CVantorSQLParser& session, const CompressedColumn& stored, const ColumnPlan& column,
                 const PageCompressionInfo* info, std::size_t k, ITEM& out) {
    switch (stored.kind) {
        case CompressedKind::Null: out.setNull(); return true;
        case CompressedKind::Invalid: return false;
        case CompressedKind::BitTrue: {
            if (column.typeId != kBitTypeId) return false;
            constexpr std::uint8_t kTrue[] = {1};
            out.setBytes(kTrue);
            return true;
        }
        case CompressedKind::Long:
            if (stored.complex) {
                std::optional<ITEM> item = ComplexColumnValue(session, column.typeId, stored.bytes);
                if (!item) return false;
                out = std::move(*item);
                return true;
            }
            break;
        case CompressedKind::Empty:
        case CompressedKind::Short:
        case CompressedKind::PageSymbol: break;
    }
    const std::optional<std::vector<std::uint8_t>> bytes = ApplyPageCompression(info, stored, k);
    if (!bytes) return false;
    const std::optional<std::vector<std::uint8_t>> value = ExpandCompressedValue(*bytes, column);
    if (!value) return false;
    out.setBytes(*value);
    return true;
}

void DecodeColumn(CVantorSQLParser& session, const CompressedRecordCut& cut, const ColumnPlan& column,
                  const PageCompressionInfo* info, std::size_t k, DecodeTally* tally, ITEM& out) {
    if (SetPlaceholderValue(column, k, tally, out)) return;
    // A compressed table has no sparse columns: a layout that says otherwise is damaged.
    bool read = false;
    if (column.source != ColumnSource::Sparse) {
        const std::size_t descriptor = column.nullBit;
        read = descriptor >= cut.columns.size()  // added after the row was written
                   ? SetEarlierRowsValue(column, out)
                   : StoredValue(session, cut.columns[descriptor], column, info, descriptor, out);
    }
    if (read) return;
    if (tally != nullptr) tally->CountValue(k);
    out.setNull();
}

}  // namespace

void DecodeCompressedRecord(CVantorSQLParser& session, std::uint16_t r, PageView page,
                            std::span<const ColumnPlan> plan, ROWS& out, DecodeTally* tally,
                            DataCompression compression) {
    const std::optional<CompressedRecordCut> cut = CutCompressedRecord(page, r);
    if (!cut) {
        out.clear();
        return;
    }
    // A page of a PAGE-compressed table may carry a CI record; one that did not save
    // enough space stays row-compressed and has none.
    const std::optional<PageCompressionInfo> info =
        compression == DataCompression::Page ? ReadPageCompressionInfo(page) : std::nullopt;
    out.resize(plan.size());
    for (std::size_t k = 0; k < plan.size(); ++k) {
        DecodeColumn(session, *cut, plan[k], info ? &*info : nullptr, k, tally, out[k]);
    }
}

}  // namespace pendrel
