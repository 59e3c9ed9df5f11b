// The record preview: a table's rows, converted to text, one list page at a time.
#include <charconv>
#include <utility>

#include "convert/collation.h"
#include "convert/data_conversion.h"
#include "convert/utf.h"
#include "export/column_value_type.h"
#include "export/record_cells.h"
#include "engine/recovery_session.h"
#include "platform/folders.h"

namespace pendrel {
namespace {

constexpr std::uint32_t kTypeText = 35;
constexpr std::uint32_t kTypeNtext = 99;
constexpr std::uint32_t kTypeVarchar = 167;
constexpr std::uint32_t kTypeNvarchar = 231;
constexpr std::uint32_t kTypeTimestamp = 189;
constexpr std::uint32_t kTypeXml = 241;

// Types whose large values are shown as their text.
bool IsTextType(std::uint32_t type) {
    return type == kTypeText || type == kTypeNtext || type == kTypeVarchar || type == kTypeNvarchar ||
           type == kTypeXml;
}

// Applies the list-page rules to the rows of one data page.
class PreviewRows : public IPageRowConsumer {
public:
    PreviewRows(RecordPreviewState& state, IRecordListSink* list, bool rowInsertion, ISessionOwner* owner,
                std::optional<std::size_t> collationColumn)
        : state_(state), list_(list), rowInsertion_(rowInsertion), owner_(owner), collationColumn_(collationColumn) {}

    bool OnRow(std::uint32_t, std::size_t rowIndex, ROWS& row) override {
        if (static_cast<std::int64_t>(rowIndex) < state_.startRow) return true;
        if (list_ != nullptr && list_->RowCount() >= kPreviewPageRows) {
            state_.startRow = static_cast<std::int32_t>(rowIndex);
            state_.hasMore = true;
            if (state_.pages.size() == static_cast<std::size_t>(state_.pageIndex)) {
                state_.pages.push_back({state_.startPage, static_cast<std::int32_t>(rowIndex)});
            }
            return false;
        }
        const auto& columns = state_.reader.Columns();
        const CellStyle style = list_ != nullptr ? list_->Style() : CellStyle::Display;
        std::vector<std::optional<std::u16string>> cells;
        cells.reserve(columns.size());
        bool varcharRow = false;
        for (std::size_t k = 0; k < columns.size() && k < row.size(); ++k) {
            cells.push_back(RecordCellText(row[k], columns[k], style));
            varcharRow = varcharRow || cells.back() == u"varchar";
        }
        if (varcharRow && collationColumn_ && *collationColumn_ < cells.size() && cells[*collationColumn_])
            TakeCodePage(*cells[*collationColumn_]);
        if (rowInsertion_ && list_ != nullptr) {
            list_->AddCells(std::move(cells));
            if (owner_ != nullptr) owner_->SendMessage(UM_UPDATERECORDCOUNT, 0, 0);
        }
        return true;
    }

private:
    // The type catalog's varchar row names the collation of char and varchar data.
    static void TakeCodePage(const std::u16string& collationText) {
        const std::string digits = ToUtf8(collationText);
        std::int64_t collation = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), collation);
        CDataConversion::SetCharCodePage(CodePageFromCollation(static_cast<std::uint32_t>(collation)));
    }

    RecordPreviewState& state_;
    IRecordListSink* list_;
    bool rowInsertion_;
    ISessionOwner* owner_;
    std::optional<std::size_t> collationColumn_;
};

}  // namespace

std::optional<std::u16string> RecordCellText(const ITEM& item, const ColumnDef& column, CellStyle style) {
    if (item.isNull) return std::nullopt;
    if (item.placeholder != 0) {
        // A substitute text: the marker of a column that is not decoded reads as NULL.
        if (item.isNullMarker()) return std::nullopt;
        return item.text();
    }
    if (style == CellStyle::Exchange) return ExchangeText(item, ColumnValueType(column));
    if (column.typeId == kTypeTimestamp) return u"<BINARY_DATA>";
    if (item.inFile != 0 && !IsTextType(column.typeId)) return u"<BINARY_DATA>";
    return CDataConversion::ConvertToText(item, column.typeId, column.scale, true, ColumnValueType(column).codePage);
}

bool CVantorSQLParser::PageCarriesTableIds(const PageMapEntry& page, std::uint32_t objectId,
                                           std::uint64_t allocationUnit) const {
    if (page.objectId == objectId) return true;
    return !IsSql2000() && page.objectId == static_cast<std::uint32_t>(allocationUnit >> 16);
}

bool CVantorSQLParser::PageCarriesTableIds(const PageMapEntry& page, std::uint32_t objectId,
                                           const CSysTableReader& layout) const {
    if (PageCarriesTableIds(page, objectId, layout.AllocationUnitId())) return true;
    if (IsSql2000()) return false;
    for (const AllocationUnit& unit : layout.AllocationUnits()) {
        if (unit.holdsRows() && PageCarriesTableIds(page, objectId, unit.id)) return true;
    }
    return false;
}

bool CVantorSQLParser::PreviewTable(IRecordListSink* list, bool rowInsertion) {
    const CFileManager files = Files();
    DeleteFolderTree(files.ScratchFolder());
    preview_.reader = CSysTableReader();
    preview_.reader.LoadColumnLayout(files.ColumnLayoutPath(static_cast<std::int32_t>(preview_.objectId)));
    preview_.allocationUnitId = preview_.reader.AllocationUnitId();
    preview_.startPage = 0;
    preview_.startRow = 0;
    preview_.pageIndex = 1;
    preview_.hasMore = false;
    preview_.pages.clear();
    preview_.currentPage = 0;
    if (rowInsertion && list != nullptr) {
        for (const ColumnDef& column : preview_.reader.Columns()) list->AddColumn(column.name);
    }
    if (owner != nullptr) owner->SendMessage(UM_SETPAGEINFO, static_cast<std::uintptr_t>(preview_.pageIndex), 0);
    const bool loaded = LoadPage(list, rowInsertion);
    if (owner != nullptr) owner->SendMessage(UM_UPDATERECORDCOUNT, 0, 0);
    return loaded;
}

bool CVantorSQLParser::LoadPage(IRecordListSink* list, bool rowInsertion) {
    if (owner != nullptr) owner->SendMessage(UM_ENABLESTOP, 1, 0);
    preview_.hasMore = false;
    const CFileManager files = Files();
    PreviewRows rows(preview_, list, rowInsertion, owner, preview_.reader.FindColumn(u"collationid"));
    const bool exactCells = list != nullptr && list->Style() == CellStyle::Exchange;
    const bool fetchedEvery = std::exchange(fetchEveryLargeValue, exactCells);
    struct RestoreFetch {
        bool& flag;
        bool was;
        ~RestoreFetch() { flag = was; }
    } restoreFetch{fetchEveryLargeValue, fetchedEvery};
    for (const PageMapEntry& entry : pageMap_) {
        if (!PageBelongsToTable(entry, preview_.objectId, preview_.reader)) continue;
        if (ShouldStop()) break;
        if (entry.pageNumber < preview_.startPage) continue;
        if (entry.pageNumber > preview_.startPage) {
            preview_.startPage = entry.pageNumber;
            preview_.startRow = 0;
        }
        if (preview_.pages.empty()) {
            preview_.pages.push_back({preview_.startPage, preview_.startRow});
            preview_.currentPage = 0;
        }
        ReadTablePage(entry.pageNumber, preview_.reader, preview_.objectId, preview_.allocationUnitId, &rows);
        DeleteFolderTree(files.ScratchFolder());
        if (preview_.hasMore) break;
    }
    if (ShouldStop()) return false;
    if (owner != nullptr) {
        owner->SendMessage(UM_SETPAGEINFO, static_cast<std::uintptr_t>(preview_.pageIndex), preview_.hasMore ? 1 : 0);
        owner->SendMessage(UM_ENABLESTOP, 0, 0);
    }
    return true;
}

bool CVantorSQLParser::SelectPreviewPage(PageMove move) {
    std::size_t target = preview_.currentPage;
    if (move == PageMove::Next) target += 1;
    if (move == PageMove::Previous) {
        if (target == 0) return false;
        target -= 1;
    }
    if (target >= preview_.pages.size()) return false;
    preview_.currentPage = target;
    if (move == PageMove::Next) preview_.pageIndex += 1;
    if (move == PageMove::Previous) preview_.pageIndex -= 1;
    preview_.startPage = preview_.pages[target].startPage;
    preview_.startRow = preview_.pages[target].startRow;
    return true;
}

}  // namespace pendrel
