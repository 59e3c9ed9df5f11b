#include "convert/data_conversion.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "convert/code_page.h"
#include "convert/data_conversion_numbers.h"
#include "convert/data_conversion_text.h"
#include "convert/data_conversion_time.h"
#include "engine/ansi_text.h"
#include "engine/large_value_bytes.h"

namespace pendrel {
namespace {

enum class TypeForm { Plain, Hex, Quoted, UnicodeQuoted };

TypeForm FormOf(std::uint32_t typeId) {
    switch (typeId) {
        case typeids::kImage:
        case typeids::kVarBinary:
        case typeids::kBinary: return TypeForm::Hex;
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
        case typeids::kChar: return TypeForm::Quoted;
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar:
        case typeids::kSysName:
        case typeids::kXml: return TypeForm::UnicodeQuoted;
        default: return TypeForm::Plain;
    }
}

bool IsAscii(std::u16string_view text) {
    for (const char16_t c : text)
        if (c >= 0x80) return false;
    return true;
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

// 'a' + 'b' (N'a' + N'b'): the body (apostrophes doubled) cut where RunnerCuts says, each piece quoted.
std::u16string QuotedPieces(std::u16string body, std::u16string_view open, bool unicode) {
    const std::vector<std::size_t> cuts = RunnerCuts(body);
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

void AppendQuotedLiteral(std::u16string& out, std::u16string_view text, bool unicode) {
    const std::u16string_view open = unicode ? u"N'" : u"'";
    // Made in place for the common case of one literal; cut into pieces otherwise.
    const std::size_t start = out.size();
    if (const std::size_t needed = start + open.size() + text.size() + 8; out.capacity() < needed) {
        out.reserve(std::max(needed, 2 * out.capacity()));
    }
    out += open;
    // Every cut needs a line break or a "$" in the text: without them none is looked
    // for. The characters to look at all lie below "(", so most are passed at once.
    bool mayCut = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= u'(') continue;
        if (c == u'\'') {
            out.append(text.substr(from, i + 1 - from));
            out.push_back(u'\'');
            from = i + 1;
        } else if (c == u'\r' || c == u'\n' || c == u'$') {
            mayCut = true;
        }
    }
    out.append(text.substr(from));
    const std::size_t bodyAt = start + open.size();
    if (!mayCut || RunnerCuts(std::u16string_view(out).substr(bodyAt)).empty()) {
        out.push_back(u'\'');
        return;
    }
    std::u16string body = out.substr(bodyAt);
    out.resize(start);
    out += QuotedPieces(std::move(body), open, unicode);
}

std::u16string QuotedLiteral(std::u16string_view text, bool unicode) {
    std::u16string literal;
    AppendQuotedLiteral(literal, text, unicode);
    return literal;
}

std::u16string RenderScriptLiteral(std::u16string_view text, std::uint32_t typeId) {
    switch (FormOf(typeId)) {
        case TypeForm::Hex: return u"0x" + std::u16string(text);
        case TypeForm::Quoted: return QuotedLiteral(text, !IsAscii(text));
        case TypeForm::UnicodeQuoted: return QuotedLiteral(text, true);
        case TypeForm::Plain: break;
    }
    return std::u16string(text);
}

namespace {

void AppendLiteral(std::u16string& out, ValueText&& value) {
    if (!value.castType.empty()) out += u"CAST(";
    switch (value.form) {
        case LiteralForm::Plain:
        case LiteralForm::Expression: out += value.text; break;
        case LiteralForm::Hex:
            out += u"0x";
            out += value.text;
            break;
        case LiteralForm::Quoted: AppendQuotedLiteral(out, value.text, value.unicode); break;
    }
    if (value.castType.empty()) return;
    // COLLATE before the cast: the literal is converted to the base type under the
    // value's own collation, not under the target database's default one.
    if (!value.castCollation.empty()) {
        out += u" COLLATE ";
        out += value.castCollation;
    }
    out += u" AS ";
    out += value.castType;
    out += u")";
}

// What a text's characters ask of its quoted literal. A line break or "$" could
// start a runner cut: such texts are left to AppendQuotedLiteral, which decides.
struct QuotedScan {
    std::size_t count = 0;        // characters before the first zero character
    std::size_t apostrophes = 0;  // each doubled
    bool ascii = true;
    bool mayCut = false;
};

// Counts the character c (below "(" only apostrophes and possible cuts matter);
// false at a zero character, which ends the text.
inline bool ScanCharacter(QuotedScan& scan, char16_t c) {
    if (c >= u'(') {
        scan.ascii = scan.ascii && c < 0x80;
        return true;
    }
    if (c == 0) return false;
    if (c == u'\'') {
        ++scan.apostrophes;
    } else if (c == u'\r' || c == u'\n' || c == u'$') {
        scan.mayCut = true;
    }
    return true;
}

// Opens the literal with room for its body and closes it; returns where the body goes.
char16_t* OpenQuoted(std::u16string& out, const QuotedScan& scan, bool unicode) {
    const std::size_t start = out.size();
    out.resize(start + (unicode ? 3 : 2) + scan.count + scan.apostrophes);
    char16_t* to = out.data() + start;
    if (unicode) *to++ = u'N';
    *to++ = u'\'';
    out.back() = u'\'';
    return to;
}

// Whether no UTF-16LE unit is zero (which ends the text), an apostrophe, a line break
// or "$": such a text is copied as it is. Eight units at a time where the processor
// has SSE2; texts are most of the bytes a save converts.
bool PlainUtf16Units(const std::uint8_t* units, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i apostrophe = _mm_set1_epi16('\'');
    const __m128i cr = _mm_set1_epi16('\r');
    const __m128i lf = _mm_set1_epi16('\n');
    const __m128i dollar = _mm_set1_epi16('$');
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, zero), _mm_cmpeq_epi16(v, apostrophe)),
                                           _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)),
                                                        _mm_cmpeq_epi16(v, dollar)));
        if (_mm_movemask_epi8(marks) != 0) return false;
    }
#endif
    for (; i < count; ++i) {
        const char16_t c = static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8));
        if (c == 0 || c == u'\'' || c == u'\r' || c == u'\n' || c == u'$') return false;
    }
    return true;
}

// UTF-16LE up to the first zero unit (a last odd byte is not read), as N'...'.
bool AppendUtf16Quoted(std::u16string& out, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* units = bytes.data();
    auto unit = [units](std::size_t i) { return static_cast<char16_t>(units[2 * i] | (units[2 * i + 1] << 8)); };
    QuotedScan scan;
    if (PlainUtf16Units(units, bytes.size() / 2)) {
        scan.count = bytes.size() / 2;
    } else {
        while (scan.count < bytes.size() / 2 && ScanCharacter(scan, unit(scan.count))) ++scan.count;
    }
    if (scan.mayCut) return false;
    char16_t* to = OpenQuoted(out, scan, true);
    if (scan.apostrophes == 0) {
        // The host is little-endian, as the stored units; an empty text may have no bytes at all.
        if (scan.count != 0) std::memcpy(to, units, 2 * scan.count);
        return true;
    }
    for (std::size_t i = 0; i < scan.count; ++i) {
        const char16_t c = unit(i);
        *to++ = c;
        if (c == u'\'') *to++ = c;
    }
    return true;
}

// Whether every byte is ASCII and none is an apostrophe, a line break or "$",
// tested sixteen at a time with SSE2, else eight: most text has none of them, and
// large texts are most of the bytes a save converts.
bool PlainAsciiBytes(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    // High bit of each byte of the word that equals c (exact as a whole: some bit is
    // set only when some byte equals c).
    auto equalBytes = [](std::uint64_t word, std::uint8_t c) {
        const std::uint64_t v = word ^ (kOnes * c);
        return (v - kOnes) & ~v;
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i dollar = _mm_set1_epi8('$');
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // A byte of 0x80 and above has its high bit set, as the marks of equal bytes have.
        const __m128i marks = _mm_or_si128(_mm_or_si128(v, _mm_cmpeq_epi8(v, apostrophe)),
                                           _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                                        _mm_cmpeq_epi8(v, dollar)));
        if (_mm_movemask_epi8(marks) != 0) return false;
    }
#endif
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        const std::uint64_t marks =
            word | equalBytes(word, '\'') | equalBytes(word, '\r') | equalBytes(word, '\n') | equalBytes(word, '$');
        if ((marks & kHighBits) != 0) return false;
    }
    for (; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x80 || b == '\'' || b == '\r' || b == '\n' || b == '$') return false;
    }
    return true;
}

// ASCII bytes as UTF-16 units, sixteen at a time where the processor has SSE2.
void WidenAscii(char16_t* to, const std::uint8_t* from, std::size_t count) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < count; ++i) to[i] = from[i];
}

// Windows-1252 bytes up to the first zero byte: '...', or N'...' when one is not ASCII.
bool AppendAnsiQuoted(std::u16string& out, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* from = bytes.data();
    QuotedScan scan;
    const void* zero = bytes.empty() ? nullptr : std::memchr(from, 0, bytes.size());
    const std::size_t length = zero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - from)
                                               : bytes.size();
    if (PlainAsciiBytes(from, length)) {
        scan.count = length;
    } else {
        // Every byte of 0x80 and above stands for a character of 0x80 and above.
        while (scan.count < length && ScanCharacter(scan, from[scan.count])) ++scan.count;
    }
    if (scan.mayCut) return false;
    char16_t* to = OpenQuoted(out, scan, !scan.ascii);
    if (scan.ascii && scan.apostrophes == 0) {
        WidenAscii(to, from, scan.count);
        return true;
    }
    for (std::size_t i = 0; i < scan.count; ++i) {
        const char16_t c = AnsiToUtf16(from[i]);
        *to++ = c;
        if (c == u'\'') *to++ = c;
    }
    return true;
}

// A date or time text between apostrophes; append says whether the bytes made one.
template <typename Append>
bool AppendQuotedText(std::u16string& out, Append append) {
    out.push_back(u'\'');
    if (!append()) {
        out.pop_back();
        return false;
    }
    out.push_back(u'\'');
    return true;
}

// The literal of the common kinds of stored value, made straight in out without
// the decoded value's own texts. False, with out as it was, leaves the value to
// DecodeValue: other types, bytes that make no value, texts that need cutting.
// What this writes is what the general path writes for the same bytes.
bool AppendDirectLiteral(std::u16string& out, std::span<const std::uint8_t> bytes, const ValueType& type) {
    using namespace conversion;
    switch (type.typeId) {
        case typeids::kTinyInt:
        case typeids::kSmallInt:
        case typeids::kInt:
        case typeids::kBigInt: return AppendIntegerText(out, bytes);
        case typeids::kBit: out.push_back(bytes[0] != 0 ? u'1' : u'0'); return true;
        case typeids::kMoney:
        case typeids::kSmallMoney: return AppendMoneyText(out, bytes);
        case typeids::kDecimal:
        case typeids::kNumeric: return AppendDecimalText(out, bytes, type.scale);
        case typeids::kReal: return AppendRealText(out, bytes);
        case typeids::kFloat: return AppendFloatText(out, bytes);
        case typeids::kDate: return AppendQuotedText(out, [&] { return AppendDateValueText(out, bytes); });
        case typeids::kTime: return AppendQuotedText(out, [&] { return AppendTimeText(out, bytes, type.scale); });
        case typeids::kDateTime2:
            return AppendQuotedText(out, [&] { return AppendDateTime2Text(out, bytes, type.scale, DateStyle::Iso); });
        case typeids::kSmallDateTime:
            return AppendQuotedText(out, [&] { return AppendSmallDateTimeText(out, bytes, DateStyle::Iso); });
        case typeids::kDateTime:
            return AppendQuotedText(out, [&] { return AppendDateTimeText(out, bytes, DateStyle::Iso); });
        case typeids::kUniqueIdentifier: return AppendQuotedText(out, [&] { return AppendGuidText(out, bytes); });
        case typeids::kImage:
        case typeids::kVarBinary:
        case typeids::kUnnamedBinary:
        case typeids::kBinary:
        case typeids::kTimestamp:
            out += u"0x";
            AppendFullHexText(out, bytes);
            return true;
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar:
        case typeids::kSysName: return AppendUtf16Quoted(out, bytes);
        case typeids::kVarChar:
        case typeids::kChar: {
            const std::uint32_t codePage = type.codePage != 0 ? type.codePage : CDataConversion::CharCodePage();
            return ReadsAsWindows1252(codePage) && AppendAnsiQuoted(out, bytes);
        }
        default: return false;
    }
}

// A large text, held in memory or in a scratch file, made straight in out like an in-row one.
// False, with out as it was, leaves the value to DecodeValue (other types, an odd
// UTF-16 length, a file that cannot be read, a text that needs cutting).
bool AppendDirectFileLiteral(std::u16string& out, const ITEM& value, const ValueType& type) {
    // Storage kept from value to value, given back when a value was larger than this.
    constexpr std::size_t kKeptBytes = 4u << 20;
    thread_local std::vector<std::uint8_t> bytes;
    bool eightBit = false;
    switch (type.typeId) {
        case typeids::kText:
        case typeids::kVarChar:
        case typeids::kChar: {
            const std::uint32_t codePage = type.codePage != 0 ? type.codePage : CDataConversion::CharCodePage();
            if (!ReadsAsWindows1252(codePage)) return false;
            eightBit = true;
            break;
        }
        case typeids::kNText:
        case typeids::kNVarChar:
        case typeids::kNChar:
        case typeids::kSysName: break;
        default: return false;
    }
    const std::optional<std::span<const std::uint8_t>> held = LargeValueBytes(value, bytes);
    bool written = held.has_value();
    if (written) {
        if (eightBit) {
            written = AppendAnsiQuoted(out, *held);
        } else {
            written = held->size() % 2 == 0 && AppendUtf16Quoted(out, *held);
        }
    }
    if (bytes.capacity() > kKeptBytes) std::vector<std::uint8_t>().swap(bytes);
    return written;
}

// Every literal past the stored-literal step, for a value that is not NULL: a
// placeholder, a large value, or a value that step left to the decoder.
std::u16string AppendRemainingLiteral(std::u16string& out, const ITEM& value, const ValueType& type) {
    if (value.placeholder != 0) {
        // A substitute text: the marker of a column that is not decoded is NULL; any
        // other (the computed-column marker) is written as the text itself, under the
        // column's own type for the string types.
        if (value.isNullMarker()) {
            out += kNullText;
            return {};
        }
        const std::u16string text = value.text();
        AppendQuotedLiteral(out, text, FormOf(type.typeId) == TypeForm::UnicodeQuoted || !IsAscii(text));
        return {};
    }
    if (value.inFile != 0 && AppendDirectFileLiteral(out, value, type)) return {};
    ValueText decoded = DecodeValue(value, type, ValueStyle::Exact);
    if (!decoded.decoded && decoded.form != LiteralForm::Expression) {
        out += kNullText;
        return decoded.problem + u"; written as NULL";
    }
    std::u16string problem = std::move(decoded.problem);
    AppendLiteral(out, std::move(decoded));
    return problem;
}

}  // namespace

bool AppendStoredLiteral(std::u16string& out, std::span<const std::uint8_t> bytes, const ValueType& type) {
    return !bytes.empty() && AppendDirectLiteral(out, bytes, type);
}

std::u16string AppendScriptLiteral(std::u16string& out, const ITEM& value, const ValueType& type) {
    if (value.isNull) {
        out += kNullText;
        return {};
    }
    if (value.placeholder == 0 && value.inFile == 0 && AppendStoredLiteral(out, value.data, type)) return {};
    return AppendRemainingLiteral(out, value, type);
}

std::u16string AppendLiteralPastStoredStep(std::u16string& out, std::span<const std::uint8_t> bytes,
                                           std::int32_t inFile, std::uint8_t placeholder, bool isNull,
                                           const ValueType& type, ITEM& spare) {
    if (isNull) {
        out += kNullText;
        return {};
    }
    spare.data.assign(bytes.begin(), bytes.end());
    spare.inFile = inFile;
    spare.placeholder = placeholder;
    spare.isNull = false;
    return AppendRemainingLiteral(out, spare, type);
}

ScriptValue ScriptLiteral(const ITEM& value, const ValueType& type) {
    ScriptValue script;
    script.problem = AppendScriptLiteral(script.literal, value, type);
    return script;
}

}  // namespace pendrel
