#pragma once
// The one place where a stored column value becomes text: for the record list
// (display mode), for the exchange formats (csv, tsv, json) and for data scripts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "convert/data_conversion_types.h"
#include "engine/item.h"

namespace pendrel {

// The text the record list shows for a NULL.
inline constexpr std::u16string_view kNullText = u"NULL";
inline constexpr std::u16string_view kBinaryDataText = u"<Binary data>";

// What the converter needs to know of a column.
struct ValueType {
    std::uint32_t typeId = 0;    // SQL Server type id
    std::uint8_t scale = 0;      // decimal digits, or fractional-second digits of the time types
    std::uint32_t codePage = 0;  // char, varchar and text bytes; 0: CDataConversion::CharCodePage()
};

// How a script writes a decoded value.
enum class LiteralForm {
    Plain,       // as it is: numbers
    Hex,         // 0x and the text's hexadecimal digits
    Quoted,      // a quoted string, N'...' when unicode
    Expression,  // the text is the whole literal already (0x... of CLR values, CONVERT(xml, ...))
};

// One non-NULL value decoded to text.
struct ValueText {
    ValueText() = default;
    ValueText(std::u16string valueText, LiteralForm valueForm) : text(std::move(valueText)), form(valueForm) {}

    std::u16string text;
    LiteralForm form = LiteralForm::Plain;
    bool unicode = false;     // Quoted: N'...' (a Unicode type, or 8-bit text that is not ASCII)
    std::u16string castType;  // sql_variant: the base type the literal is cast to, e.g. "nvarchar(20)"
    // sql_variant with a string base: the value's own collation, which the cast must
    // keep (its code page decides the 8-bit bytes); empty when its id is not known.
    std::u16string castCollation;
    bool decoded = true;      // false: the bytes make no value of the type; text is empty
    std::u16string problem;   // why the value is not (exactly) decoded; empty when it is
};

enum class ValueStyle {
    Display,  // the record list: bit as True/False, varbinary as <Binary data>, dates with a blank
    Exact,    // scripts and exchange formats: everything stored, dates in ISO 8601 with T
};

// Decodes a value that is neither NULL nor a placeholder.
ValueText DecodeValue(const ITEM& value, const ValueType& type, ValueStyle style);

class CDataConversion {
public:
    // Text of one value: "NULL" for a NULL, an empty text for a zero-length value,
    // "<invalid 0x...>" (the stored bytes) for bytes that make no value of the type.
    // codePage is that of char, varchar and text bytes; 0: CharCodePage().
    static std::u16string ConvertToText(const ITEM& value, std::uint32_t typeId, std::uint8_t scale,
                                        bool displayMode, std::uint32_t codePage = 0);

    // Windows code page of char and varchar bytes for the whole process; 0 is the
    // system ANSI code page (Windows-1252 here).
    static void SetCharCodePage(std::uint32_t codePage);
    static std::uint32_t CharCodePage();
};

// A data script's literal for one value, and what could not be decoded.
struct ScriptValue {
    std::u16string literal;
    std::u16string problem;  // non-empty: log it; the literal is NULL or the value's bytes cast
};

// The literal of one value: NULL only for a stored NULL (and for a placeholder of a
// column that is not decoded); '' / N'' / 0x for a zero-length value; a stored text
// "NULL" or "<NULL>" stays a quoted text.
ScriptValue ScriptLiteral(const ITEM& value, const ValueType& type);
// The same literal appended to out, as a save builds its statements; returns the problem.
std::u16string AppendScriptLiteral(std::u16string& out, const ITEM& value, const ValueType& type);
// Its first step: the literal of a non-empty in-record value of the common kinds,
// made straight in out, with no problem to report. False, with out as it was, leaves
// the value to the steps after it.
bool AppendStoredLiteral(std::u16string& out, std::span<const std::uint8_t> bytes, const ValueType& type);
// The steps after the first, for a value given by its bytes and marks (ITEM's fields)
// as a batch of rows holds it, whose loop asked AppendStoredLiteral itself: a NULL,
// or a value that step did not take (or did not apply to), which is first copied into
// `spare` and not tried there again. Returns the problem.
std::u16string AppendLiteralPastStoredStep(std::u16string& out, std::span<const std::uint8_t> bytes,
                                           std::int32_t inFile, std::uint8_t placeholder, bool isNull,
                                           const ValueType& type, ITEM& spare);

// The text of one value for the exchange formats (csv, tsv, json): nothing for a
// NULL, binary values as 0x..., sql_variant as its base value, dates in ISO 8601.
// An undecodable value gives its "<invalid 0x...>" text.
std::optional<std::u16string> ExchangeText(const ITEM& value, const ValueType& type);

// The literal of a text in the form a column type writes it: a number as it is,
// 0x-prefixed hexadecimal, or a quoted string with apostrophes doubled (N'...' for
// the Unicode types and for 8-bit text that is not ASCII). A quoted string is cut
// into pieces joined by + where a script runner would otherwise take part of it
// for itself (a GO line, a runner command, a variable, a line continuation).
std::u16string RenderScriptLiteral(std::u16string_view text, std::uint32_t typeId);
// The quoted form alone: '...' or N'...', cut as above.
std::u16string QuotedLiteral(std::u16string_view text, bool unicode);
void AppendQuotedLiteral(std::u16string& out, std::u16string_view text, bool unicode);

}  // namespace pendrel
