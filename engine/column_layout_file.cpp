// The column layout file of a reader: 13 blocks, each a u32 byte count followed by
// the elements of one list back to back, then the allocation unit id as 8 bytes.
//
//  1 type ids (4)   2 lengths (4)    3 column ids (4)   4 position map (2)
//  5 precisions (1) 6 scales (1)     7 keep flags (4)   8 names (256: UTF-16, <= 128 chars)
//  9 offsets (2)   10 bit positions (1) 11 physical ids (4)
// 12 identity seeds (4) 13 identity increments (4)
//
// Blocks added later follow the allocation unit id; a file that ends before them is an
// older file and gets the defaults:
// 14 null bits of the physical columns (2)
// 15 identity seeds (40: signed decimal text)   16 identity increments (40)
// 17 allocation unit ids (8)   18 allocation unit types (1)
// 19 collation ids (4)   20 computed kinds (1)   21 data compression (1)
// 22 sparse kinds (1)
// 23 values of rows written before their column was added: per physical column with
//    one, its index (2), the value's length (2) and the value
// 24 names of user-assembly types: per column with one, its index (2), then the schema
//    and the type name, each a character count (2) and UTF-16 characters
#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include "engine/le.h"
#include "engine/sys_table_reader.h"

namespace pendrel {
namespace {

constexpr std::size_t kNameSlotBytes = 256;
constexpr std::size_t kNameSlotChars = kNameSlotBytes / 2;
// Room for a 38-digit decimal with its sign.
constexpr std::size_t kDecimalSlotBytes = 40;

// The 32-bit form of the first identity blocks: the value when it fits, else 0.
std::uint32_t IdentityWord(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
}

// An older file's identity pair: both words non-zero, read signed.
IdentityPair IdentityFromWords(std::uint32_t seed, std::uint32_t increment) {
    if (seed == 0 || increment == 0) return {};
    return {std::to_string(static_cast<std::int32_t>(seed)), std::to_string(static_cast<std::int32_t>(increment))};
}

std::string DecimalSlotText(const std::uint8_t* p) {
    std::string text;
    // The slot's last byte is always the terminator: reading it as a digit would give a
    // text that a save cannot hold.
    for (std::size_t i = 0; i + 1 < kDecimalSlotBytes && p[i] != 0; ++i) {
        const char c = static_cast<char>(p[i]);
        if ((c < '0' || c > '9') && c != '-') return {};  // a damaged slot names no number
        text.push_back(c);
    }
    return text;
}

class LayoutWriter {
public:
    template <typename T, typename List, typename Get>
    void Block(const List& list, Get get) {
        Put<std::uint32_t>(static_cast<std::uint32_t>(list.size() * sizeof(T)));
        for (const auto& entry : list) Put<T>(static_cast<T>(get(entry)));
    }

    void NameBlock(const std::vector<ColumnDef>& columns) {
        Put<std::uint32_t>(static_cast<std::uint32_t>(columns.size() * kNameSlotBytes));
        for (const ColumnDef& column : columns) {
            const std::size_t at = bytes_.size();
            bytes_.resize(at + kNameSlotBytes, 0);
            const std::size_t chars = std::min(column.name.size(), kNameSlotChars);
            for (std::size_t i = 0; i < chars; ++i) storeLE<std::uint16_t>(bytes_.data() + at + 2 * i, column.name[i]);
        }
    }

    template <typename List, typename Get>
    void DecimalBlock(const List& list, Get get) {
        Put<std::uint32_t>(static_cast<std::uint32_t>(list.size() * kDecimalSlotBytes));
        for (const auto& entry : list) {
            const std::string& text = get(entry);
            const std::size_t at = bytes_.size();
            bytes_.resize(at + kDecimalSlotBytes, 0);
            std::copy_n(text.begin(), std::min(text.size(), kDecimalSlotBytes - 1), bytes_.begin() + at);
        }
    }

    // Block 23: only the physical columns that hold a value, each with its index.
    void EarlierRowsBlock(const std::vector<PhysicalColumn>& physical) {
        std::vector<std::uint8_t> block;
        for (std::size_t i = 0; i < physical.size() && i <= 0xFFFF; ++i) {
            const auto& value = physical[i].earlierRowsValue;
            if (!value || value->size() > 0xFFFF) continue;
            const std::size_t at = block.size();
            block.resize(at + 4 + value->size());
            storeLE<std::uint16_t>(block.data() + at, static_cast<std::uint16_t>(i));
            storeLE<std::uint16_t>(block.data() + at + 2, static_cast<std::uint16_t>(value->size()));
            std::copy(value->begin(), value->end(), block.begin() + static_cast<std::ptrdiff_t>(at + 4));
        }
        Put<std::uint32_t>(static_cast<std::uint32_t>(block.size()));
        bytes_.insert(bytes_.end(), block.begin(), block.end());
    }

    // Block 24: only the columns of a user-assembly type, each with its index.
    void TypeNameBlock(const std::vector<ColumnDef>& columns) {
        std::vector<std::uint8_t> block;
        auto putText = [&block](const std::u16string& text) {
            const std::size_t chars = std::min<std::size_t>(text.size(), kNameSlotChars);
            const std::size_t at = block.size();
            block.resize(at + 2 + 2 * chars);
            storeLE<std::uint16_t>(block.data() + at, static_cast<std::uint16_t>(chars));
            for (std::size_t i = 0; i < chars; ++i) storeLE<std::uint16_t>(block.data() + at + 2 + 2 * i, text[i]);
        };
        for (std::size_t i = 0; i < columns.size() && i <= 0xFFFF; ++i) {
            if (columns[i].typeName.empty()) continue;
            const std::size_t at = block.size();
            block.resize(at + 2);
            storeLE<std::uint16_t>(block.data() + at, static_cast<std::uint16_t>(i));
            putText(columns[i].typeSchema);
            putText(columns[i].typeName);
        }
        Put<std::uint32_t>(static_cast<std::uint32_t>(block.size()));
        bytes_.insert(bytes_.end(), block.begin(), block.end());
    }

    template <typename T>
    void Put(T value) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + sizeof(T));
        storeLE<T>(bytes_.data() + at, value);
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Reads blocks from an open file, never trusting a byte count beyond what the file holds.
class LayoutReader {
public:
    explicit LayoutReader(CFile64& file) : file_(file), left_(file.Size()) {}

    bool AtEnd() const { return left_ == 0; }

    // The next block's bytes: its byte count, cut to what is left of the file.
    std::vector<std::uint8_t> Block() {
        const std::vector<std::uint8_t> count = Take(4);
        if (count.size() < 4) return {};
        return Take(loadLE<std::uint32_t>(count.data()));
    }

    std::vector<std::uint8_t> Take(std::uint64_t wanted) {
        const auto n = static_cast<std::uint32_t>(std::min(wanted, left_));
        std::vector<std::uint8_t> bytes(n);
        const std::uint32_t got = n > 0 ? file_.Read(n, bytes.data()) : 0;
        bytes.resize(got);
        left_ = got < n ? 0 : left_ - got;
        return bytes;
    }

private:
    CFile64& file_;
    std::uint64_t left_;
};

// Calls each(entryIndex, elementBytes) for every whole element of the block.
void ForEachElement(const std::vector<std::uint8_t>& block, std::size_t width,
                    const std::function<void(std::size_t, const std::uint8_t*)>& each) {
    for (std::size_t i = 0; (i + 1) * width <= block.size(); ++i) each(i, block.data() + i * width);
}

// Grows the list to hold entry i; entries not given by an earlier block keep their defaults.
template <typename T>
T& EntryAt(std::vector<T>& list, std::size_t i) {
    if (list.size() <= i) list.resize(i + 1);
    return list[i];
}

}  // namespace

bool CSysTableReader::SaveColumnLayout(const std::filesystem::path& path, std::string& errorText) const {
    LayoutWriter w;
    w.Block<std::uint32_t>(columns_, [](const ColumnDef& c) { return c.typeId; });
    w.Block<std::uint32_t>(columns_, [](const ColumnDef& c) { return c.length; });
    w.Block<std::uint32_t>(columns_, [](const ColumnDef& c) { return c.columnId; });
    w.Block<std::int16_t>(positionMap_, [](std::int16_t p) { return p; });
    w.Block<std::uint8_t>(columns_, [](const ColumnDef& c) { return c.precision; });
    w.Block<std::uint8_t>(columns_, [](const ColumnDef& c) { return c.scale; });
    w.Block<std::int32_t>(columns_, [](const ColumnDef& c) { return c.keep; });
    w.NameBlock(columns_);
    w.Block<std::int16_t>(physical_, [](const PhysicalColumn& c) { return c.offset; });
    w.Block<std::uint8_t>(physical_, [](const PhysicalColumn& c) { return c.bitPosition; });
    w.Block<std::uint32_t>(physical_, [](const PhysicalColumn& c) { return c.physicalColumnId; });
    w.Block<std::uint32_t>(identity_, [](const IdentityPair& p) { return IdentityWord(p.seed); });
    w.Block<std::uint32_t>(identity_, [](const IdentityPair& p) { return IdentityWord(p.increment); });
    w.Put<std::uint64_t>(allocationUnitId_);
    w.Block<std::uint16_t>(physical_, [](const PhysicalColumn& c) { return c.nullBit; });
    w.DecimalBlock(identity_, [](const IdentityPair& p) -> const std::string& { return p.seed; });
    w.DecimalBlock(identity_, [](const IdentityPair& p) -> const std::string& { return p.increment; });
    w.Block<std::uint64_t>(units_, [](const AllocationUnit& u) { return u.id; });
    w.Block<std::uint8_t>(units_, [](const AllocationUnit& u) { return u.type; });
    w.Block<std::uint32_t>(columns_, [](const ColumnDef& c) { return c.collationId; });
    w.Block<std::uint8_t>(columns_, [](const ColumnDef& c) { return static_cast<std::uint8_t>(c.computed); });
    const std::vector<DataCompression> compression{compression_};
    w.Block<std::uint8_t>(compression, [](DataCompression c) { return static_cast<std::uint8_t>(c); });
    w.Block<std::uint8_t>(columns_, [](const ColumnDef& c) { return static_cast<std::uint8_t>(c.sparse); });
    w.EarlierRowsBlock(physical_);
    w.TypeNameBlock(columns_);

    CFile64 file;
    if (!file.Open(path, CFile64::OpenMode::WriteTruncate)) return false;
    const auto& bytes = w.Bytes();
    if (file.Write(static_cast<std::uint32_t>(bytes.size()), bytes.data()) != bytes.size()) {
        errorText = file.LastErrorText().empty() ? "The column layout file could not be written completely."
                                                 : file.LastErrorText();
        return false;
    }
    return true;
}

bool CSysTableReader::LoadColumnLayout(const std::filesystem::path& path) {
    CFile64 file;
    if (!file.Open(path, CFile64::OpenMode::ReadExisting)) return false;
    LayoutReader in(file);

    // The column block has one entry per type id; the other lists fill in those entries.
    std::vector<ColumnDef> columns;
    ForEachElement(in.Block(), 4, [&](std::size_t i, const std::uint8_t* p) {
        EntryAt(columns, i).typeId = loadLE<std::uint32_t>(p);
    });
    const std::size_t columnCount = columns.size();
    const auto column = [&](std::size_t i) -> ColumnDef* { return i < columnCount ? &columns[i] : nullptr; };
    ForEachElement(in.Block(), 4, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->length = loadLE<std::uint32_t>(p);
    });
    ForEachElement(in.Block(), 4, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->columnId = loadLE<std::uint32_t>(p);
    });
    std::vector<std::int16_t> positionMap;
    ForEachElement(in.Block(), 2, [&](std::size_t, const std::uint8_t* p) {
        positionMap.push_back(loadLE<std::int16_t>(p));
    });
    ForEachElement(in.Block(), 1, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->precision = *p;
    });
    ForEachElement(in.Block(), 1, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->scale = *p;
    });
    ForEachElement(in.Block(), 4, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->keep = loadLE<std::int32_t>(p);
    });
    ForEachElement(in.Block(), kNameSlotBytes, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->name = utf16leText(std::span<const std::uint8_t>(p, kNameSlotBytes));
    });

    // The physical block has one entry per offset.
    std::vector<PhysicalColumn> physical;
    ForEachElement(in.Block(), 2, [&](std::size_t i, const std::uint8_t* p) {
        EntryAt(physical, i).offset = loadLE<std::int16_t>(p);
    });
    const std::size_t physicalCount = physical.size();
    ForEachElement(in.Block(), 1, [&](std::size_t i, const std::uint8_t* p) {
        if (i < physicalCount) physical[i].bitPosition = *p;
    });
    ForEachElement(in.Block(), 4, [&](std::size_t i, const std::uint8_t* p) {
        if (i < physicalCount) physical[i].physicalColumnId = loadLE<std::uint32_t>(p);
    });

    // The identity pairs have one entry per seed.
    std::vector<std::uint32_t> seedWords;
    ForEachElement(in.Block(), 4, [&](std::size_t, const std::uint8_t* p) {
        seedWords.push_back(loadLE<std::uint32_t>(p));
    });
    std::vector<std::uint32_t> incrementWords(seedWords.size(), 0);
    ForEachElement(in.Block(), 4, [&](std::size_t i, const std::uint8_t* p) {
        if (i < incrementWords.size()) incrementWords[i] = loadLE<std::uint32_t>(p);
    });

    const std::vector<std::uint8_t> unit = in.Take(8);
    allocationUnitId_ = unit.size() == 8 ? loadLE<std::uint64_t>(unit.data()) : 0;

    ForEachElement(in.Block(), 2, [&](std::size_t i, const std::uint8_t* p) {
        if (i < physicalCount) physical[i].nullBit = loadLE<std::uint16_t>(p);
    });

    std::vector<IdentityPair> identity;
    if (in.AtEnd()) {
        // An older file: the 32-bit words are all there is.
        for (std::size_t i = 0; i < seedWords.size(); ++i) {
            identity.push_back(IdentityFromWords(seedWords[i], incrementWords[i]));
        }
    } else {
        ForEachElement(in.Block(), kDecimalSlotBytes, [&](std::size_t i, const std::uint8_t* p) {
            EntryAt(identity, i).seed = DecimalSlotText(p);
        });
        const std::size_t identityCount = identity.size();
        ForEachElement(in.Block(), kDecimalSlotBytes, [&](std::size_t i, const std::uint8_t* p) {
            if (i < identityCount) identity[i].increment = DecimalSlotText(p);
        });
    }

    std::vector<AllocationUnit> units;
    ForEachElement(in.Block(), 8, [&](std::size_t i, const std::uint8_t* p) {
        EntryAt(units, i).id = loadLE<std::uint64_t>(p);
    });
    const std::size_t unitCount = units.size();
    ForEachElement(in.Block(), 1, [&](std::size_t i, const std::uint8_t* p) {
        if (i < unitCount) units[i].type = *p;
    });
    ForEachElement(in.Block(), 4, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->collationId = loadLE<std::uint32_t>(p);
    });
    ForEachElement(in.Block(), 1, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->computed = *p <= 2 ? static_cast<ComputedKind>(*p) : ComputedKind::None;
    });
    ForEachElement(in.Block(), 1, [&](std::size_t i, const std::uint8_t* p) {
        if (i == 0) compression_ = *p <= 2 ? static_cast<DataCompression>(*p) : DataCompression::None;
    });
    ForEachElement(in.Block(), 1, [&](std::size_t i, const std::uint8_t* p) {
        if (auto* c = column(i)) c->sparse = *p <= 2 ? static_cast<SparseKind>(*p) : SparseKind::None;
    });
    const std::vector<std::uint8_t> earlier = in.Block();
    for (std::size_t at = 0; at + 4 <= earlier.size();) {
        const std::size_t index = loadLE<std::uint16_t>(earlier.data() + at);
        const std::size_t length = loadLE<std::uint16_t>(earlier.data() + at + 2);
        if (at + 4 + length > earlier.size()) break;  // a cut entry is left out
        const auto first = earlier.begin() + static_cast<std::ptrdiff_t>(at + 4);
        if (index < physicalCount) physical[index].earlierRowsValue.emplace(first, first + static_cast<std::ptrdiff_t>(length));
        at += 4 + length;
    }
    const std::vector<std::uint8_t> typeNames = in.Block();
    const auto text = [&typeNames](std::size_t& at, std::u16string& out) {
        if (at + 2 > typeNames.size()) return false;
        const std::size_t chars = loadLE<std::uint16_t>(typeNames.data() + at);
        if (at + 2 + 2 * chars > typeNames.size()) return false;
        out = utf16leText(std::span<const std::uint8_t>(typeNames.data() + at + 2, 2 * chars));
        at += 2 + 2 * chars;
        return true;
    };
    for (std::size_t at = 0; at + 2 <= typeNames.size();) {
        const std::size_t index = loadLE<std::uint16_t>(typeNames.data() + at);
        at += 2;
        std::u16string schema;
        std::u16string name;
        if (!text(at, schema) || !text(at, name)) break;  // a cut entry is left out
        // Only what the writer can write again: a name, and neither part longer than its slot.
        if (name.empty() || schema.size() > kNameSlotChars || name.size() > kNameSlotChars) continue;
        if (auto* c = column(index)) {
            c->typeSchema = std::move(schema);
            c->typeName = std::move(name);
        }
    }

    columns_.insert(columns_.end(), std::make_move_iterator(columns.begin()), std::make_move_iterator(columns.end()));
    positionMap_.insert(positionMap_.end(), positionMap.begin(), positionMap.end());
    physical_.insert(physical_.end(), physical.begin(), physical.end());
    identity_.insert(identity_.end(), identity.begin(), identity.end());
    units_.insert(units_.end(), units.begin(), units.end());
    return true;
}

}  // namespace pendrel
