#include "bulk_reader.h"

#include <fstream>
#include <iterator>

namespace pendrel::testing {
namespace {

// The width of a type that bcp writes without a length of its own when the column takes no NULL.
std::size_t PlainWidth(std::uint32_t typeId) {
    switch (typeId) {
        case 48: case 104: return 1;                     // tinyint, bit
        case 52: return 2;                               // smallint
        case 56: case 59: case 122: case 58: return 4;   // int, real, smallmoney, smalldatetime
        case 127: case 62: case 60: case 61: return 8;   // bigint, float, money, datetime
        default: return 0;
    }
}

std::size_t PrefixBytes(const BulkField& field) {
    if (PlainWidth(field.typeId) != 0) return field.nullable ? 1 : 0;
    switch (field.typeId) {
        case 106: case 108: case 36: case 189: case 40: case 41: case 42: case 43: return 1;
        case 175: case 167: case 239: case 231: case 173: case 165: return field.max ? 8 : 2;
        case 35: case 99: case 34: return 4;  // text, ntext, image
        default: return 8;                    // xml, sql_variant, CLR types
    }
}

class Cursor {
public:
    explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ == bytes_.size(); }
    bool Take(std::size_t count, std::vector<std::uint8_t>& out) {
        if (bytes_.size() - at_ < count) return false;
        out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
        at_ += count;
        return true;
    }
    std::optional<std::uint64_t> Number(std::size_t width) {
        std::vector<std::uint8_t> raw;
        if (!Take(width, raw)) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < width; ++k) value |= std::uint64_t{raw[k]} << (8 * k);
        return value;
    }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

// One field; false when the file ends inside it.
bool ReadField(Cursor& in, const BulkField& field, std::optional<std::vector<std::uint8_t>>& value) {
    const std::size_t prefix = PrefixBytes(field);
    std::vector<std::uint8_t> bytes;
    if (prefix == 0) {
        if (!in.Take(PlainWidth(field.typeId), bytes)) return false;
        value = std::move(bytes);
        return true;
    }
    const auto length = in.Number(prefix);
    if (!length) return false;
    const std::uint64_t allOnes = prefix == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * prefix)) - 1;
    if (*length == allOnes) {
        value.reset();
        return true;
    }
    if (prefix == 8 && *length == allOnes - 1) {  // unknown length: chunks up to a zero-length one
        while (true) {
            const auto chunk = in.Number(4);
            if (!chunk) return false;
            if (*chunk == 0) break;
            if (!in.Take(*chunk, bytes)) return false;
        }
    } else if (!in.Take(*length, bytes)) {
        return false;
    }
    value = std::move(bytes);
    return true;
}

}  // namespace

std::optional<std::vector<BulkRow>> ReadBulkFile(const std::filesystem::path& file, const std::vector<BulkField>& fields) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    Cursor in(bytes);
    std::vector<BulkRow> rows;
    while (!in.AtEnd()) {
        BulkRow& row = rows.emplace_back(fields.size());
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (!ReadField(in, fields[k], row[k])) return std::nullopt;
        }
    }
    return rows;
}

std::optional<std::string> BulkValueKey(const RawColumnType& type, const std::vector<std::uint8_t>& bytes) {
    RawColumnType as = type;
    std::span<const std::uint8_t> value(bytes);
    switch (type.typeId) {
        case 175: case 167: as.typeId = 231; break;  // widenative: 8-bit texts as UTF-16
        case 106: case 108:
            if (bytes.size() != 19 || bytes[1] != type.scale) return std::nullopt;
            value = value.subspan(2);
            break;
        case 41: case 42: case 43: as.scale = 7; break;
        default: break;
    }
    return StoredValueKey(as, value);
}

}  // namespace pendrel::testing
