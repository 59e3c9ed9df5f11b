/*
 * Reads SQL creation scripts and extracts their modules and named constraints in forms that
 * compare equal across differences of spelling. Script text is split into batches to find modules,
 * and scanned whole to find constraints. Searches run on a mask, a copy of equal length with
 * comments and literal contents blanked, and the offsets found there cut names and expressions out
 * of the original text. Anything that changes the masking must therefore keep every offset in
 * place. Constraints written inside a column definition get their column from the spans of the
 * CREATE TABLE bodies. The only state kept between calls is patterns and word lists built once.
 */
#include "creation_script.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>

#include "convert/utf.h"

namespace pendrel::testing {
namespace {

// A name part: [bracketed] or bare (any bytes but separators, so UTF-8 names pass).
const std::string kNamePart = R"((?:\[[^\]]+\]|"[^"]+"|[^\s\[\]\.\(\),;'"]+))";
// One or more parts joined by dots, with optional space around each dot, as in dbo . [Order
// Items]. Both name patterns hold only non-capturing groups, so the larger patterns built from
// them can rely on their own group numbers.
const std::string kName = kNamePart + R"((?:\s*\.\s*)" + kNamePart + ")*";

// The lambda takes unsigned char because tolower is undefined for negative values, which the bytes
// of UTF-8 names would give where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips the delimiters only when both ends match, and leaves a bare word as it is. Case is kept,
// so callers that compare names fold it themselves.
std::string Unbracketed(const std::string& part) {
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"') return part.substr(1, part.size() - 2);
    if (part.size() >= 2 && part.front() == '[' && part.back() == ']') {
        std::string inner = part.substr(1, part.size() - 2);
        for (std::size_t at = inner.find("]]"); at != std::string::npos; at = inner.find("]]", at + 1))
            inner.erase(at, 1);
        return inner;
    }
    return part;
}

// Walks over all parts and keeps the last, so [dbo].[Orders] gives Orders. Text without a name
// part gives an empty string.
std::string LastNamePart(const std::string& qualified) {
    static const std::regex part(kNamePart);
    std::string last;
    for (auto it = std::sregex_iterator(qualified.begin(), qualified.end(), part); it != std::sregex_iterator(); ++it) {
        last = it->str();
    }
    return Unbracketed(last);
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::size_t SkipSpace(std::string_view mask, std::size_t at) {
    while (at < mask.size() && IsSpace(mask[at])) ++at;
    return at;
}

// The position after the parenthesis that closes the one at `open`.
std::size_t AfterGroup(std::string_view mask, std::size_t open) {
    int depth = 0;
    for (std::size_t at = open; at < mask.size(); ++at) {
        if (mask[at] == '(') ++depth;
        if (mask[at] == ')' && --depth == 0) return at + 1;
    }
    // An unclosed group runs to the end of the text, so callers always get a position they can cut
    // at.
    return mask.size();
}

// One operand of a DEFAULT: a parenthesised group, a string literal, or a word with
// its argument list (getdate()). Returns its end.
std::size_t AfterOperand(std::string_view mask, std::size_t at) {
    if (at >= mask.size()) return at;
    if (mask[at] == '(') return AfterGroup(mask, at);
    // Steps over the N prefix so that the literal is recognised by its quote. The caller keeps its
    // own start position, so the N stays in the expression it cuts out.
    if ((mask[at] == 'N' || mask[at] == 'n') && at + 1 < mask.size() && mask[at + 1] == '\'') ++at;
    if (mask[at] == '\'') {
        // The mask has blanked doubled quotes inside the literal, so the next quote is the closing
        // one: for 'it''s' the search passes straight to the last quote.
        const auto close = mask.find('\'', at + 1);
        return close == std::string_view::npos ? mask.size() : close + 1;
    }
    // A bare word ends at space, comma or parenthesis, so 0 in "DEFAULT 0, Name" stops before the
    // comma, while getdate() goes on through its argument list.
    std::size_t end = at;
    while (end < mask.size() && !IsSpace(mask[end]) && mask[end] != '(' && mask[end] != ',' && mask[end] != ')') ++end;
    if (end < mask.size() && mask[end] == '(') end = AfterGroup(mask, end);
    return end;
}

// Takes the text between the parentheses of a key. The result is a set of lower-case names, so
// column order and sort direction do not take part in a comparison.
std::set<std::string> ColumnList(const std::string& list) {
    static const std::regex part(kNamePart);
    static const std::regex order(R"(^(asc|desc)$)", std::regex::icase);
    std::set<std::string> columns;
    for (auto it = std::sregex_iterator(list.begin(), list.end(), part); it != std::sregex_iterator(); ++it) {
        // Matched before the brackets are removed, so a column named [desc] is kept and only the
        // bare keyword is dropped.
        if (std::regex_match(it->str(), order)) continue;
        columns.insert(Lower(Unbracketed(it->str())));
    }
    return columns;
}

// Column definitions of the CREATE TABLE bodies: where each lies and the column it defines.
struct ColumnSpan {
    // Offsets into the script, valid for text and mask alike; end is exclusive and lies on the
    // comma or closing parenthesis after the definition.
    std::size_t begin = 0;
    std::size_t end = 0;
    // Lower case and without brackets, ready to go into a set of constraint columns.
    std::string column;
};

std::vector<ColumnSpan> ColumnSpans(std::string_view text, std::string_view mask) {
    static const std::regex createTable(R"(\bcreate\s+table\s+)" + kName + R"(\s*\()", std::regex::icase);
    static const std::regex tableItem(R"(^\s*(constraint|primary|unique|check|foreign|index)\b)", std::regex::icase);
    static const std::regex columnName(R"(^\s*()" + kNamePart + ")");
    std::vector<ColumnSpan> spans;
    // The regex iterators point into this string, so it must outlive the loop.
    const std::string maskText(mask);
    for (auto it = std::sregex_iterator(maskText.begin(), maskText.end(), createTable); it != std::sregex_iterator();
         ++it) {
        // The pattern ends with the opening parenthesis, so the last matched character is where
        // the table body starts.
        const std::size_t open = static_cast<std::size_t>(it->position() + it->length() - 1);
        const std::size_t close = AfterGroup(mask, open) - 1;
        std::size_t itemBegin = open + 1;
        int depth = 0;
        for (std::size_t at = open + 1; at <= close; ++at) {
            if (at < close && mask[at] == '(') ++depth;
            if (at < close && mask[at] == ')') --depth;
            // An item ends at a comma outside nested parentheses or at the end of the body. In
            // "(Id int, Price decimal(10,2))" the comma within (10,2) is at depth 1 and is passed
            // over, which leaves two items.
            if (at != close && !(depth == 0 && mask[at] == ',')) continue;
            const std::string item(mask.substr(itemBegin, at - itemBegin));
            std::smatch name;
            // Items that begin with a table-level keyword define no column and get no span. A
            // column named [index] still counts, because its bracket keeps the keyword from
            // matching.
            if (!std::regex_search(item, tableItem) && std::regex_search(item, name, columnName)) {
                const std::string original(text.substr(itemBegin + static_cast<std::size_t>(name.position(1)),
                                                       static_cast<std::size_t>(name.length(1))));
                spans.push_back({itemBegin, at, Lower(Unbracketed(original))});
            }
            itemBegin = at + 1;
        }
    }
    return spans;
}

// Empty means that the position lies in no column definition, as for a table-level constraint or
// one added by ALTER TABLE.
std::string ColumnAt(const std::vector<ColumnSpan>& spans, std::size_t position) {
    for (const ColumnSpan& span : spans) {
        if (position >= span.begin && position < span.end) return span.column;
    }
    return {};
}

}  // namespace

// The byte order mark decides the encoding: FF FE means UTF-16LE, which is converted; a UTF-8 mark
// is removed; bytes without either mark are returned unchanged.
std::string DecodeScriptFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.starts_with("\xFF\xFE")) {
        std::u16string wide;
        // Starts after the two-byte mark and joins each pair with the low byte first; an odd last
        // byte is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        }
        return ToUtf8(wide);
    }
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

// The scan reads the original text and writes blanks only to the copy, so a quote inside a comment
// opens no literal and a comment marker inside a literal opens no comment.
std::string MaskCommentsAndStrings(std::string_view text) {
    std::string mask(text);
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to && i < mask.size(); ++i) {
            // Line breaks survive so that the mask has the same lines as the script, which the
            // batch split depends on.
            if (mask[i] != '\r' && mask[i] != '\n') mask[i] = ' ';
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "--") == 0) {
            const auto end = text.find('\n', i);
            blank(i, end == std::string_view::npos ? text.size() : end);
            i = end == std::string_view::npos ? text.size() : end;
        } else if (text.compare(i, 2, "/*") == 0) {
            std::size_t at = i + 2;
            // Block comments nest in T-SQL, so the comment ends only when each inner opening has
            // been closed, or at the end of the text.
            for (int depth = 1; depth > 0 && at < text.size();) {
                if (text.compare(at, 2, "/*") == 0) {
                    ++depth, at += 2;
                } else if (text.compare(at, 2, "*/") == 0) {
                    --depth, at += 2;
                } else {
                    ++at;
                }
            }
            blank(i, at);
            i = at;
        } else if (text[i] == '\'') {
            std::size_t at = i + 1;
            // Only a quote not followed by another one closes the literal; a doubled quote is
            // passed as a pair. In '''' the second and third characters form the pair and the
            // fourth closes.
            while (at < text.size() && !(text[at] == '\'' && (at + 1 >= text.size() || text[at + 1] != '\''))) {
                at += text[at] == '\'' ? 2 : 1;
            }
            blank(i + 1, at);  // the quotes stay, so that literals keep their place
            i = at + 1;
        } else {
            ++i;
        }
    }
    return mask;
}

// Cuts the original script at lines that hold only GO. The lines are tested on the mask, so GO
// inside a block comment or a multi-line literal does not split, while GO followed by a line
// comment does.
std::vector<std::string> SplitBatches(std::string_view script) {
    // A repeat count after GO is accepted, but the batch is still returned once.
    static const std::regex go(R"(^[ \t]*go[ \t]*(\d+[ \t]*)?\r?$)", std::regex::icase);
    const std::string mask = MaskCommentsAndStrings(script);
    std::vector<std::string> batches;
    std::size_t batchBegin = 0;
    for (std::size_t lineBegin = 0; lineBegin <= mask.size();) {
        const auto newline = mask.find('\n', lineBegin);
        const std::size_t lineEnd = newline == std::string::npos ? mask.size() : newline;
        if (std::regex_match(mask.substr(lineBegin, lineEnd - lineBegin), go)) {
            batches.emplace_back(script.substr(batchBegin, lineBegin - batchBegin));
            batchBegin = newline == std::string::npos ? mask.size() : newline + 1;
        }
        if (newline == std::string::npos) break;
        lineBegin = newline + 1;
    }
    // Text after the last GO forms a batch of its own; a script that ends with its GO line adds
    // none.
    if (batchBegin < script.size()) batches.emplace_back(script.substr(batchBegin));
    return batches;
}

// Also turns CRLF into LF and leaves no final line break, so texts that differ only in these ways
// compare equal. Blank lines in the middle stay.
std::string TrimBlankLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= text.size();) {
        const auto newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string line(text.substr(at, end - at));
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(std::move(line));
        if (newline == std::string_view::npos) break;
        at = newline + 1;
    }
    auto blank = [](const std::string& line) { return std::all_of(line.begin(), line.end(), IsSpace); };
    while (!lines.empty() && blank(lines.front())) lines.erase(lines.begin());
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i == 0 ? "" : "\n") + lines[i];
    return joined;
}

// Group 1 is the whole header from CREATE or ALTER to the name, group 3 the kind and group 4 the
// qualified name; callers use these numbers.
const std::regex& ModuleHeader() {
    static const std::regex header(R"(^\s*((create|alter)\s+(proc|procedure|view|function|trigger)\s+()" + kName + "))",
                                   std::regex::icase);
    return header;
}

// Rewrites just the header to one spelling: "ALTER PROC [dbo].[GetAll]" becomes "create procedure
// getall". The body and comments before the header stay as written, and text that does not start
// with a module header is only trimmed.
std::string ComparableModuleText(std::string_view text) {
    std::string trimmed = TrimBlankLines(text);
    const std::string mask = MaskCommentsAndStrings(trimmed);
    std::smatch match;
    if (!std::regex_search(mask, match, ModuleHeader(), std::regex_constants::match_continuous)) return trimmed;
    std::string kind = Lower(match[3].str());
    if (kind == "proc") kind = "procedure";
    const std::string name =
        trimmed.substr(static_cast<std::size_t>(match.position(4)), static_cast<std::size_t>(match.length(4)));
    return trimmed.replace(static_cast<std::size_t>(match.position(1)), static_cast<std::size_t>(match.length(1)),
                           "create " + kind + " " + Lower(LastNamePart(name)));
}

std::vector<ModuleDefinition> ModuleDefinitions(std::string_view script) {
    const std::regex& create = ModuleHeader();
    std::vector<ModuleDefinition> modules;
    for (const std::string& batch : SplitBatches(script)) {
        const std::string mask = MaskCommentsAndStrings(batch);
        std::smatch match;
        // The header must open the batch, though comments may come before it since the mask turns
        // them into spaces. Other batches are skipped.
        if (!std::regex_search(mask, match, create, std::regex_constants::match_continuous)) continue;
        const std::string name =
            batch.substr(static_cast<std::size_t>(match.position(4)), static_cast<std::size_t>(match.length(4)));
        modules.push_back({LastNamePart(name), TrimBlankLines(batch)});
    }
    return modules;
}

// Finds each named constraint on the mask and reads on from its keyword to the key columns or the
// expression. A key or default whose column cannot be found is left out.
std::vector<ConstraintDefinition> ConstraintDefinitions(std::string_view script) {
    static const std::regex constraint(
        R"(\bconstraint\s+()" + kNamePart + R"()\s+(primary\s+key|unique|check|default)\b)", std::regex::icase);
    static const std::regex keyOptions(R"(^\s*(clustered|nonclustered)?\s*)", std::regex::icase);
    static const std::regex notForReplication(R"(^\s*not\s+for\s+replication\s*)", std::regex::icase);
    static const std::regex forColumn(R"(^\s*for\s+()" + kNamePart + ")", std::regex::icase);
    const std::string text(script);
    const std::string mask = MaskCommentsAndStrings(text);
    const std::vector<ColumnSpan> columns = ColumnSpans(text, mask);
    std::vector<ConstraintDefinition> definitions;
    for (auto it = std::sregex_iterator(mask.begin(), mask.end(), constraint); it != std::sregex_iterator(); ++it) {
        ConstraintDefinition d;
        d.name = Unbracketed(
            text.substr(static_cast<std::size_t>(it->position(1)), static_cast<std::size_t>(it->length(1))));
        const std::string kind = Lower((*it)[2].str());
        std::size_t at = static_cast<std::size_t>(it->position() + it->length());
        // The column that encloses the constraint, used below when the constraint does not name
        // its columns itself.
        const std::string column = ColumnAt(columns, static_cast<std::size_t>(it->position()));
        std::smatch skip;
        if (kind == "check" || kind == "default") {
            // The remainder is copied so that the anchored pattern can match only right at the
            // current position.
            const std::string rest = mask.substr(at);
            if (std::regex_search(rest, skip, notForReplication, std::regex_constants::match_continuous)) {
                at += static_cast<std::size_t>(skip.length());
            }
            at = SkipSpace(mask, at);
            const std::size_t end = kind == "check" ? AfterGroup(mask, at) : AfterOperand(mask, at);
            d.kind = kind == "check" ? ConstraintDefinition::Kind::Check : ConstraintDefinition::Kind::Default;
            // Cut from the original text, because the mask has lost the contents of string
            // literals.
            d.expression = text.substr(at, end - at);
            const std::string after = mask.substr(end);
            std::smatch target;
            // An explicit FOR clause, as in "DEFAULT (0) FOR [Status]", takes precedence; a
            // default inside a column definition falls back to that column.
            if (kind == "default" &&
                std::regex_search(after, target, forColumn, std::regex_constants::match_continuous)) {
                d.columns.insert(Lower(Unbracketed(text.substr(end + static_cast<std::size_t>(target.position(1)),
                                                               static_cast<std::size_t>(target.length(1))))));
            } else if (kind == "default" && !column.empty()) {
                d.columns.insert(column);
            }
            if (kind == "default" && d.columns.empty()) continue;
        } else {
            // Only "unique" is compared, since the captured words of PRIMARY KEY may have any
            // white space between them.
            d.kind = kind == "unique" ? ConstraintDefinition::Kind::UniqueKey : ConstraintDefinition::Kind::PrimaryKey;
            const std::string rest = mask.substr(at);
            // Both parts of this pattern are optional, so it matches even with nothing to skip and
            // the result needs no check.
            std::regex_search(rest, skip, keyOptions, std::regex_constants::match_continuous);
            at += static_cast<std::size_t>(skip.length());
            if (at < mask.size() && mask[at] == '(') {
                // The 2 takes off both parentheses: for "(a, b)" at 10 the group ends at 16, and
                // 16 - 10 - 2 gives the 4 characters "a, b".
                d.columns = ColumnList(text.substr(at + 1, AfterGroup(mask, at) - at - 2));
            } else if (!column.empty()) {
                d.columns.insert(column);
            } else {
                continue;
            }
        }
        definitions.push_back(std::move(d));
    }
    return definitions;
}

// Removes differences in spacing, brackets, parentheses and case, so "([Status]=(1))" and "Status
// = 1" both become "status=1".
std::string NormalizedExpression(std::string_view expression) {
    std::string out;
    for (const char c : expression) {
        if (IsSpace(c) || c == '[' || c == ']' || c == '(' || c == ')') continue;
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

// Reduces an expression to its set of names, numbers and literals, for conditions the server
// stores in another form. "Status IN (1,2)" and "([Status]=(2) OR [Status]=(1))" both give status,
// 1 and 2; operators, order and repeats are not recorded.
std::set<std::string> ExpressionTerms(std::string_view expression) {
    // Literals come first among the alternatives so that words inside them are not taken as
    // separate terms.
    static const std::regex term(R"(N?'(?:[^']|'')*'|\[[^\]]+\]|[A-Za-z_@#][\w@#$]*|\d+(?:\.\d+)?)");
    // The words that can appear or vanish when a condition is rewritten. The "n" covers a
    // lower-case n before a literal, which the pattern matches as a word of its own.
    static const std::set<std::string> rewritten = {"in", "between", "and", "or", "not", "n"};
    const std::string text(expression);
    std::set<std::string> terms;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), term); it != std::sregex_iterator(); ++it) {
        std::string t = it->str();
        if (t.starts_with("N'")) t.erase(0, 1);
        t = Lower(Unbracketed(t));
        if (!rewritten.contains(t)) terms.insert(t);
    }
    return terms;
}

}  // namespace pendrel::testing
