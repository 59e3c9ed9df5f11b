#include "engine/deleted_large_values.h"

#include <algorithm>

#include "convert/utf.h"
#include "engine/le.h"
#include "engine/page.h"
#include "engine/recovery_session.h"
#include "engine/sys_table_reader.h"
#include "tables/complex_value.h"
#include "tables/large_value_reader.h"
#include "tables/large_value_root.h"
#include "tables/large_value_scratch.h"
#include "tables/large_value_tree.h"

namespace pendrel {
namespace {

bool IsRoot(std::uint16_t type) {
    return type == large_value_record::kSmallRoot || type == large_value_record::kLargeRoot ||
           type == large_value_record::kLargeRootYukon;
}

bool IsPart(std::uint16_t type) {
    return type == large_value_record::kData || type == large_value_record::kInternalNode;
}

// Bytes 2..5 of a value id, as an in-row root repeats them.
std::uint32_t ValueStamp(std::uint64_t valueId) { return static_cast<std::uint32_t>(valueId >> 16); }

}  // namespace

LargeValueOwner::LargeValueOwner(bool sql2000, std::uint32_t objectId, const CSysTableReader& layout)
    : sql2000_(sql2000), objectId_(objectId) {
    for (const AllocationUnit& unit : layout.AllocationUnits()) units_.push_back(unit.id);
    if (layout.AllocationUnitId() != 0) units_.push_back(layout.AllocationUnitId());
}

bool LargeValueOwner::Owns(const PageHeader& page) const {
    if (sql2000_) return page.objectId == objectId_;
    if (units_.empty()) return true;
    return std::find(units_.begin(), units_.end(), allocationUnitId(page.indexId, page.objectId)) != units_.end();
}

std::optional<std::filesystem::path> ReadIntactLargeValue(CVantorSQLParser& session, const LargeValueOwner& owner,
                                                          std::uint32_t typeId, std::span<const std::uint8_t> bytes) {
    CLargeValueWalk walk(session);
    std::optional<std::uint64_t> valueId;
    std::uint64_t declared = 0;
    std::optional<LargeValueRecord> root;
    std::vector<InRowRootEntry> entries;
    if (HoldsInRowRoot(typeId, bytes)) {
        entries = InRowRootEntries(bytes);
        if (entries.empty()) return std::nullopt;
        declared = entries.back().end;
    } else {
        if (bytes.size() != kLargeValuePointerSize) return std::nullopt;
        // A text pointer starts with the value id of the root it names.
        valueId = loadLE<std::uint64_t>(bytes.data());
        walk.CheckEach([&](const PageHeader& page, const LargeValueRecord& record) {
            return owner.Owns(page) && IsRoot(record.type) && record.valueId == *valueId;
        });
        root = walk.Visit(PointerLocation(bytes));
        if (!root) return std::nullopt;
        declared = root->size;
    }
    // Below the root: parts of the same value only. The first part of an in-row root
    // must carry the id bytes the root repeats; every other record that id.
    const std::uint32_t stamp = InRowRootValueStamp(bytes);
    walk.CheckEach([&](const PageHeader& page, const LargeValueRecord& record) {
        if (!owner.Owns(page) || !IsPart(record.type)) return false;
        if (!valueId) {
            if (ValueStamp(record.valueId) != stamp) return false;
            valueId = record.valueId;
        }
        return record.valueId == *valueId;
    });
    std::optional<ScratchFile> scratch = CreateScratchFile(session);
    if (!scratch) return std::nullopt;
    bool written = true;
    std::uint64_t length = 0;
    if (root && !root->node) {
        written = WriteAll(scratch->file, root->bytes);
        length = root->bytes.size();
    } else {
        if (root) {
            written = walk.AppendChildren(root->children, scratch->file, 1);
        } else {
            for (const InRowRootEntry& entry : entries) {
                if (!(written = walk.AppendValue(entry.where, scratch->file, 0))) break;
            }
        }
        length = walk.Written();
    }
    if (!written || walk.Broken() || length != declared) return std::nullopt;
    return std::move(scratch->path);
}

void ResolveDeletedRowLargeValues(CVantorSQLParser& session, const LargeValueOwner& owner, const CSysTableReader& layout,
                                  ROWS& row, std::map<std::u16string, std::uint64_t>& lost) {
    const std::vector<ColumnDef>& columns = layout.Columns();
    for (std::size_t k = 0; k < row.size() && k < columns.size(); ++k) {
        ITEM& value = row[k];
        if (value.inFile == 0 || value.isNull || value.placeholder != 0) continue;
        const std::optional<std::filesystem::path> file = ReadIntactLargeValue(session, owner, columns[k].typeId, value.data);
        if (file) {
            value = ITEM::fromText(ScratchPathText(*file));
            value.inFile = 1;
        } else {
            value = ITEM::null();
            ++lost[columns[k].name];
        }
    }
}

std::u16string LostLargeValuesLine(std::u16string_view column, std::uint64_t count) {
    return FromUtf8(std::to_string(count)) + (count == 1 ? u" deleted row's value" : u" deleted rows' values") +
           u" of column [" + std::u16string(column) +
           u"] written as NULL: the text pages it pointed to no longer hold that value (given to other values or damaged)";
}

}  // namespace pendrel
