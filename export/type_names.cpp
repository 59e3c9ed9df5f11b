#include "export/type_names.h"

#include "export/sql_quoting.h"

#include <algorithm>
#include <string_view>

namespace pendrel {
namespace {

std::u16string Number(long long value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

struct Names {
    std::u16string open;   // "[" or ""
    std::u16string close;  // "]" or ""
    std::u16string Name(std::u16string_view name) const { return open + std::u16string(name) + close; }
    std::u16string Simple(std::u16string_view name) const { return Name(name) + u" "; }
    std::u16string WithLength(std::u16string_view name, long long n) const {
        return Name(name) + u"(" + Number(n) + u") ";
    }
    std::u16string Max(std::u16string_view name) const { return Name(name) + u"(max) "; }
    std::u16string WithPrecision(std::u16string_view name, int p, int s) const {
        return Name(name) + u"(" + Number(p) + u", " + Number(s) + u") ";
    }
};

// The entries both tables share.
std::u16string CommonName(const Names& n, std::uint32_t typeId, std::int32_t length, std::uint8_t p, std::uint8_t s,
                          bool& known) {
    known = true;
    switch (typeId) {
        case 34: return n.Simple(u"image");
        case 35: return n.Simple(u"text");
        case 36: return n.Simple(u"uniqueidentifier");
        case 48: return n.Simple(u"tinyint");
        case 52: return n.Simple(u"smallint");
        case 56: return n.Simple(u"int");
        case 58: return n.Simple(u"smalldatetime");
        case 59: return n.Simple(u"real");
        case 60: return n.Simple(u"money");
        case 61: return n.Simple(u"datetime");
        case 62: return n.Simple(u"float");
        case 98: return n.Simple(u"sql_variant");
        case 99: return n.Simple(u"ntext");
        case 104: return n.Simple(u"bit");
        case 106: return n.WithPrecision(u"decimal", p, s);
        case 108: return n.WithPrecision(u"numeric", p, s);
        case 122: return n.Simple(u"smallmoney");
        case 127: return n.Simple(u"bigint");
        case 165: return length < 0 ? n.Max(u"varbinary") : n.WithLength(u"varbinary", length);
        case 173: return n.WithLength(u"binary", length);
        case 175: return n.WithLength(u"char", length);
        case 189: return n.Simple(u"timestamp");
        case 239: return n.WithLength(u"nchar", length / 2);
        case 241: return n.Simple(u"xml");
        default: known = false; return {};
    }
}

}  // namespace

std::u16string BracketedTypeName(std::uint32_t typeId, std::int32_t length, std::uint8_t precision, std::uint8_t scale) {
    const Names n{u"[", u"]"};
    bool known = false;
    std::u16string common = CommonName(n, typeId, length, precision, scale, known);
    if (known) return common;
    switch (typeId) {
        case 40: return n.Simple(u"date");
        case 41: return n.WithLength(u"time", scale);
        case 42: return n.WithLength(u"datetime2", scale);
        case 43: return n.WithLength(u"datetimeoffset", scale);
        case 128: return n.Simple(u"hierarchyid");
        case 129: return n.Simple(u"geometry");
        case 130: return n.Simple(u"geography");
        // Short varchar and nvarchar columns are declared 10 characters wide.
        case 167: return length < 0 ? n.Max(u"varchar") : n.WithLength(u"varchar", std::max(length, 10));
        case 231: return length < 0 ? n.Max(u"nvarchar") : n.WithLength(u"nvarchar", std::max(length, 20) / 2);
        default: return n.Simple(u"int");
    }
}

std::u16string ColumnTypeDeclaration(const ColumnDef& column) {
    constexpr std::uint32_t kUserAssemblyType = 240;
    if (column.typeId == kUserAssemblyType) {
        if (column.typeName.empty()) return u"[varbinary](max) ";
        return QuoteIdentifier(column.typeSchema.empty() ? u"dbo" : column.typeSchema) + u"." +
               QuoteIdentifier(column.typeName) + u" ";
    }
    // The layout keeps the 16-bit catalog length; 0xFFFF is the -1 of the max types.
    return BracketedTypeName(column.typeId, static_cast<std::int16_t>(column.length), column.precision, column.scale);
}

std::u16string PlainTypeName(std::uint32_t typeId, std::int32_t length, std::uint8_t precision, std::uint8_t scale) {
    const Names n{u"", u""};
    bool known = false;
    std::u16string common = CommonName(n, typeId, length, precision, scale, known);
    if (known) return common;
    switch (typeId) {
        case 167: return length < 0 ? n.Max(u"varchar") : n.WithLength(u"varchar", length);
        case 231: return length < 0 ? n.Max(u"nvarchar") : n.WithLength(u"nvarchar", length / 2);
        default: return n.Simple(u"int");
    }
}

}  // namespace pendrel
