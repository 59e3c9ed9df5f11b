#include "export/sql_quoting.h"

namespace pendrel {
namespace {

std::u16string Doubled(std::u16string_view text, char16_t quote) {
    std::u16string out;
    out.reserve(text.size() + 2);
    for (char16_t c : text) {
        out.push_back(c);
        if (c == quote) out.push_back(c);
    }
    return out;
}

}  // namespace

std::u16string EscapeBracketed(std::u16string_view name) { return Doubled(name, u']'); }
std::u16string QuoteIdentifier(std::u16string_view name) { return u"[" + EscapeBracketed(name) + u"]"; }
std::u16string EscapeLiteral(std::u16string_view text) { return Doubled(text, u'\''); }
std::u16string QuoteLiteral(std::u16string_view text) { return u"'" + EscapeLiteral(text) + u"'"; }

}  // namespace pendrel
