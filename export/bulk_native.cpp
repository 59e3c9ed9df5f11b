#include "export/bulk_native.h"

#include <span>
#include <vector>

#include "convert/data_conversion_types.h"
#include "convert/utf.h"
#include "engine/large_value_bytes.h"
#include "export/exchange_value.h"

namespace pendrel {
namespace {

constexpr std::uint16_t kMaxLength = 0xFFFF;  // the catalog's -1 of the max types
constexpr std::uint8_t kTimeBytes = 5;
constexpr std::uint8_t kDateBytes = 3;
constexpr std::uint8_t kMaxTimeScale = 7;

bool IsTextType(std::uint32_t type) {
    using namespace typeids;
    return type == kChar || type == kVarChar || type == kText || type == kNChar || type == kNVarChar ||
           type == kNText || type == kXml || type == kSysName;
}

// Types written with their stored bytes and no length of their own.
std::uint32_t FixedLength(std::uint32_t type) {
    using namespace typeids;
    switch (type) {
        case kTinyInt: case kBit: return 1;
        case kSmallInt: return 2;
        case kInt: case kReal: case kSmallMoney: case kSmallDateTime: return 4;
        case kBigInt: case kFloat: case kMoney: case kDateTime: return 8;
        default: return 0;
    }
}

void AppendLittleEndian(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
}

std::uint64_t ReadLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < count && from + k < bytes.size(); ++k) value |= std::uint64_t{bytes[from + k]} << (8 * k);
    return value;
}

void AppendBytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A varying value after its prefix: the length, or for an 8-byte prefix and a long
// value the chunked form.
void AppendVarying(std::string& out, std::uint8_t prefix, std::string_view value) {
    if (prefix != 8 || value.size() <= kNativeChunk) {
        AppendLittleEndian(out, value.size(), prefix);
        out.append(value);
        return;
    }
    AppendLittleEndian(out, 0xFFFFFFFFFFFFFFFEull, 8);
    for (std::size_t at = 0; at < value.size(); at += kNativeChunk) {
        const std::string_view chunk = value.substr(at, kNativeChunk);
        AppendLittleEndian(out, chunk.size(), 4);
        out.append(chunk);
    }
    AppendLittleEndian(out, 0, 4);
}

std::string Utf16Bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::uint64_t PowerOfTen(unsigned n) {
    std::uint64_t value = 1;
    while (n-- > 0) value *= 10;
    return value;
}

// The time part of a date or time type in units of 100 ns.
std::uint64_t TimeIn100ns(const std::vector<std::uint8_t>& bytes, std::size_t length, std::uint8_t scale) {
    const std::uint8_t s = scale > kMaxTimeScale ? kMaxTimeScale : scale;
    return ReadLittleEndian(bytes, 0, length) * PowerOfTen(kMaxTimeScale - s);
}

// The value's bytes in the file's form, without its prefix; nothing when the stored
// bytes have not the type's shape.
std::optional<std::string> NativeBytes(const NativeColumn& column, const std::vector<std::uint8_t>& data) {
    using namespace typeids;
    const ColumnDef& def = column.def;
    std::string out;
    if (const std::uint32_t fixed = FixedLength(def.typeId); fixed != 0) {
        if (data.size() != fixed) return std::nullopt;
        if (def.typeId == kBit) return std::string(1, data[0] != 0 ? '\1' : '\0');
        AppendBytes(out, data);
        return out;
    }
    switch (def.typeId) {
        case kDecimal:
        case kNumeric:
            if (data.empty() || data.size() > 17) return std::nullopt;
            out.push_back(static_cast<char>(def.precision));
            out.push_back(static_cast<char>(def.scale));
            AppendBytes(out, data);
            out.append(17 - data.size(), '\0');
            return out;
        case kUniqueIdentifier:
            if (data.size() != 16) return std::nullopt;
            AppendBytes(out, data);
            return out;
        case kDate:
            if (data.size() != kDateBytes) return std::nullopt;
            AppendBytes(out, data);
            return out;
        case kTime:
            if (data.empty() || data.size() > kTimeBytes) return std::nullopt;
            AppendLittleEndian(out, TimeIn100ns(data, data.size(), def.scale), kTimeBytes);
            return out;
        case kDateTime2:
        case kDateTimeOffset: {
            const std::size_t tail = def.typeId == kDateTime2 ? kDateBytes : kDateBytes + 2;
            if (data.size() <= tail || data.size() > tail + kTimeBytes) return std::nullopt;
            const std::size_t timeLength = data.size() - tail;
            AppendLittleEndian(out, TimeIn100ns(data, timeLength, def.scale), kTimeBytes);
            out.append(reinterpret_cast<const char*>(data.data() + timeLength), tail);
            return out;
        }
        default:
            AppendBytes(out, data);
            return out;
    }
}

// A large binary value, held in memory or in its scratch file.
std::optional<std::string> LargeBytes(const ITEM& item) {
    std::vector<std::uint8_t> storage;
    const std::optional<std::span<const std::uint8_t>> bytes = LargeValueBytes(item, storage);
    if (!bytes) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

}  // namespace

NativeColumn NativeColumnOf(const ColumnDef& column, bool nullable) {
    using namespace typeids;
    NativeColumn native;
    native.def = column;
    native.text = IsTextType(column.typeId);
    const bool max = static_cast<std::uint16_t>(column.length) == kMaxLength;
    if (const std::uint32_t fixed = FixedLength(column.typeId); fixed != 0) {
        native.prefix = nullable ? 1 : 0;
        native.valueLength = fixed;
        return native;
    }
    switch (column.typeId) {
        case kDecimal: case kNumeric: native.prefix = 1; native.valueLength = 19; break;
        case kUniqueIdentifier: native.prefix = 1; native.valueLength = 16; break;
        case kTimestamp: native.prefix = 1; native.valueLength = 8; break;
        case kDate: native.prefix = 1; native.valueLength = kDateBytes; break;
        case kTime: native.prefix = 1; native.valueLength = kTimeBytes; break;
        case kDateTime2: native.prefix = 1; native.valueLength = kTimeBytes + kDateBytes; break;
        case kDateTimeOffset: native.prefix = 1; native.valueLength = kTimeBytes + kDateBytes + 2; break;
        case kText: case kNText: case kImage: native.prefix = 4; break;
        case kChar: case kVarChar: case kNChar: case kNVarChar: case kBinary: case kVarBinary: case kSysName:
            native.prefix = max ? 8 : 2;
            break;
        default: native.prefix = 8; break;  // xml, sql_variant, the CLR types
    }
    return native;
}

void AppendNativeNull(std::string& out, const NativeColumn& column) {
    if (column.prefix == 0) {
        out.append(column.valueLength, '\0');
        return;
    }
    out.append(column.prefix, '\xFF');
}

std::u16string AppendNativeField(std::string& out, const NativeColumn& column, const ITEM& item) {
    if (item.isNull || (item.placeholder != 0 && item.isNullMarker())) {
        AppendNativeNull(out, column);
        return column.prefix == 0 ? u"a NULL in a column without NULL; written as 0" : u"";
    }
    std::optional<std::string> bytes;
    std::u16string problem;
    if (item.inFile != 0 && item.placeholder == 0 && !column.text) {
        bytes = LargeBytes(item);
        if (!bytes) problem = u"the large value could not be read; written as NULL";
    } else {
        // NULL exactly where the data scripts write NULL.
        ExchangeValue value = ExchangeCell(item, column.def);
        problem = std::move(value.problem);
        if (value.text) {
            if (column.text) {
                bytes = Utf16Bytes(*value.text);
            } else if (item.placeholder == 0) {
                bytes = NativeBytes(column, item.data);
                if (!bytes) problem = u"the stored bytes are not a value of the type; written as NULL";
            } else {
                problem = u"the value is not stored; written as NULL";
            }
        }
    }
    if (bytes && column.valueLength != 0 && bytes->size() != column.valueLength) {
        bytes.reset();
        problem = u"the stored bytes are not a value of the type; written as NULL";
    }
    if (!bytes) {
        AppendNativeNull(out, column);
        return problem;
    }
    if (column.valueLength != 0) {
        if (column.prefix != 0) AppendLittleEndian(out, column.valueLength, column.prefix);
        out.append(*bytes);
    } else {
        AppendVarying(out, column.prefix, *bytes);
    }
    return problem;
}

}  // namespace pendrel
