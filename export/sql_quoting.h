#pragma once
// Safe forms for names and texts taken from the data file when they are written
// into generated SQL: a name read from a damaged or crafted file must not be able
// to change what a script does.

#include <string>
#include <string_view>

namespace pendrel {

// "[" name "]" with every "]" doubled.
std::u16string QuoteIdentifier(std::u16string_view name);
// The text with every "]" doubled (for names written between brackets by the caller).
std::u16string EscapeBracketed(std::u16string_view name);
// The text with every "'" doubled (for texts written between apostrophes by the caller).
std::u16string EscapeLiteral(std::u16string_view text);
// "'" text "'" with every "'" doubled.
std::u16string QuoteLiteral(std::u16string_view text);

}  // namespace pendrel
