#include "convert/data_conversion.h"

#include <utility>
#include <vector>

namespace pendrel {
namespace {

enum class LiteralForm { Plain, Hex, Quoted, UnicodeQuoted };

LiteralForm FormOf(std::uint32_t typeId) {
    switch (typeId) {
        case typeids::kImage:
        case typeids::kVarBinary:
        case typeids::kBinary: return LiteralForm::Hex;
        case typeids::kText:
        case typeids::kUniqueIdentifier:
        case typeids::kDate:
        case typeids::kTime:
        case typeids::kDateTime2:
        case typeids::kDateTimeOffset:
        case typeids::kSmallDateTime:
        case typeids::kDateTime:
        case typeids::kSqlVariant:
        case typeids::kVarChar:
        case typeids::kChar:
        case typeids::kXml: return LiteralForm::Quoted;
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar: return LiteralForm::UnicodeQuoted;
        default: return LiteralForm::Plain;
    }
}

bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool IsWordChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Whether a line that begins at `at` is taken by a script runner before the server
// sees it: GO ends the batch; ":" commands, "!!" and the runner's own words
// (EXIT, QUIT, RESET, ED) are run by it.
bool RunnerLine(std::u16string_view body, std::size_t at) {
    if (body[at] == u':' || body.substr(at, 2) == u"!!") return true;
    for (std::u16string_view word : {u"GO", u"EXIT", u"QUIT", u"RESET", u"ED"}) {
        if (body.size() - at < word.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < word.size() && same; ++k) same = Upper(body[at + k]) == word[k];
        if (same && (at + word.size() == body.size() || !IsWordChar(body[at + word.size()]))) return true;
    }
    return false;
}

// Where a quoted body must be cut so that a script runner reads it as the server
// would: before the first character of a runner line, between "$" and "(" (a
// runner's variable), and between a backslash and a line break (which the server
// would otherwise drop as a line continuation).
std::vector<std::size_t> RunnerCuts(std::u16string_view body) {
    std::vector<std::size_t> cuts;
    bool lineStart = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char16_t c = body[i];
        if (IsLineBreak(c)) {
            lineStart = true;
            if (i > 0 && body[i - 1] == u'\\') cuts.push_back(i);
            continue;
        }
        if (lineStart && c != u' ' && c != u'\t') {
            lineStart = false;
            if (RunnerLine(body, i)) cuts.push_back(i);
        }
        if (c == u'(' && i > 0 && body[i - 1] == u'$') cuts.push_back(i);
    }
    return cuts;
}

// Longest quoted text that joined pieces may give without being cut short (nvarchar
// and varchar concatenations stop at 8000 bytes unless one side is a max type).
constexpr std::size_t kLongestPlainConcatenation = 4000;

// 'a' + 'b' (N'a' + N'b'): the body cut where RunnerCuts says, each piece quoted.
std::u16string QuotedPieces(std::u16string body, std::u16string_view open, bool unicode) {
    const std::vector<std::size_t> cuts = RunnerCuts(body);
    if (cuts.empty()) {
        // The common case: one literal, made in place.
        body.insert(0, open);
        body.push_back(u'\'');
        return body;
    }
    std::u16string out;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : body.size();
        if (k > 0) out += u" + ";
        std::u16string piece = std::u16string(open) + std::u16string(body.substr(from, to - from)) + u"'";
        if (k == 0 && body.size() > kLongestPlainConcatenation) {
            piece = (unicode ? u"CONVERT(nvarchar(max), " : u"CONVERT(varchar(max), ") + piece + u")";
        }
        out += piece;
        from = to;
    }
    return out;
}

}  // namespace

std::u16string RenderScriptLiteral(std::u16string_view text, std::uint32_t typeId) {
    // An empty string is saved as NULL too.
    if (text.empty() || text == kNullText || text == kBinaryDataText) return std::u16string(kNullText);

    std::u16string body;
    body.reserve(text.size() + 2);
    for (const char16_t c : text) {
        body.push_back(c);
        if (c == u'\'') body.push_back(u'\'');
    }
    switch (FormOf(typeId)) {
        case LiteralForm::Hex: return u"0x" + body;
        case LiteralForm::Quoted: return QuotedPieces(std::move(body), u"'", false);
        case LiteralForm::UnicodeQuoted: return QuotedPieces(std::move(body), u"N'", true);
        case LiteralForm::Plain: break;
    }
    return body;
}

}  // namespace pendrel
