#pragma once
// The one place where a stored column value becomes text: for the record list
// (display mode) and for data scripts (script mode, then RenderScriptLiteral).

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/data_conversion_types.h"
#include "engine/item.h"

namespace pendrel {

// Texts the converter produces in place of a value.
inline constexpr std::u16string_view kNullText = u"NULL";
inline constexpr std::u16string_view kBinaryDataText = u"<Binary data>";

class CDataConversion {
public:
    // Text of one value. typeId is the column's SQL Server type id, scale its
    // scale byte (decimal digits, or fractional-second digits of the time types).
    // Never fails: an unusable value becomes "NULL", "<NULL>" or an empty text.
    // codePage is the code page of the column's char and varchar bytes; 0 takes
    // the process-wide CharCodePage().
    static std::u16string ConvertToText(const ITEM& value, std::uint32_t typeId, std::uint8_t scale,
                                        bool displayMode, std::uint32_t codePage = 0);

    // Windows code page of char and varchar bytes for the whole process; 0 is the
    // system ANSI code page (Windows-1252 here).
    static void SetCharCodePage(std::uint32_t codePage);
    static std::uint32_t CharCodePage();
};

// The literal a data script uses for a converted value: NULL, a number as it is,
// 0x-prefixed hexadecimal, or a quoted string with apostrophes doubled. A quoted
// string is cut into pieces joined by + where a script runner would otherwise take
// part of it for itself (a GO line, a runner command, a variable, a line continuation).
std::u16string RenderScriptLiteral(std::u16string_view text, std::uint32_t typeId);

}  // namespace pendrel
