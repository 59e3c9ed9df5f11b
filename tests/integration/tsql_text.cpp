#include "tsql_text.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <regex>

#include "convert/utf.h"

namespace pendrel::testing {
namespace {

// The position after the (nested) block comment that starts at `at`; npos when unclosed.
std::size_t CommentEnd(const std::string& text, std::size_t at) {
    int nesting = 0;
    while (at < text.size()) {
        if (text.compare(at, 2, "/*") == 0) {
            ++nesting;
            at += 2;
        } else if (text.compare(at, 2, "*/") == 0) {
            at += 2;
            if (--nesting == 0) return at;
        } else {
            ++at;
        }
    }
    return std::string::npos;
}

// Scans T-SQL text, handing every string literal to onLiteral; returns a problem.
template <typename OnLiteral>
std::optional<std::string> Scan(const std::string& text, OnLiteral onLiteral) {
    int depth = 0;
    std::size_t i = 0;
    auto closing = [&](char quote, std::string* body) -> bool {
        for (++i; i < text.size(); ++i) {
            if (text[i] != quote) {
                if (body != nullptr) body->push_back(text[i]);
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == quote) {
                if (body != nullptr) body->push_back(quote);
                ++i;
                continue;
            }
            return true;
        }
        return false;
    };
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (text.compare(i, 2, "--") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t end = CommentEnd(text, i);
            if (end == std::string::npos) return "unclosed comment";
            i = end - 1;
        } else if (c == '\'') {
            std::string body;
            if (!closing('\'', &body)) return "unclosed string literal";
            onLiteral(std::move(body));
        } else if (c == '[') {
            if (!closing(']', nullptr)) return "unclosed bracketed name";
        } else if (c == '"') {
            if (!closing('"', nullptr)) return "unclosed quoted name";
        } else if (c == ']') {
            return "stray ]";
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth < 0) return "unbalanced )";
        }
    }
    if (depth != 0) return "unbalanced (";
    return std::nullopt;
}

// Where the first statement of a batch begins, after blanks and comments.
std::size_t StatementStart(const std::string& batch) {
    std::size_t i = 0;
    for (;;) {
        while (i < batch.size() && std::isspace(static_cast<unsigned char>(batch[i]))) ++i;
        if (batch.compare(i, 2, "--") == 0) {
            i = std::min(batch.find('\n', i), batch.size());
        } else if (batch.compare(i, 2, "/*") == 0) {
            i = std::min(CommentEnd(batch, i), batch.size());
        } else {
            return i;
        }
    }
}

std::string WordAt(const std::string& text, std::size_t i) {
    std::string word;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        word.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++]))));
    }
    return word;
}

}  // namespace

std::optional<std::string> ReadScript(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() < 4 || bytes.compare(0, 4, std::string("\xFF\xFE\x20\x00", 4)) != 0) return std::nullopt;
    std::u16string text;
    for (std::size_t i = 4; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return ToUtf8(text);
}

std::vector<std::string> GoBatches(const std::string& script) {
    std::vector<std::string> batches(1);
    std::size_t begin = 0;
    while (begin <= script.size()) {
        std::size_t end = script.find('\n', begin);
        if (end == std::string::npos) end = script.size();
        // As a script runner reads it: GO in any case, alone on its line or with a count.
        static const std::regex separator(R"(^\s*[Gg][Oo](\s+\d+)?\s*$)");
        if (std::regex_match(script.substr(begin, end - begin), separator)) {
            batches.emplace_back();
        } else {
            batches.back() += script.substr(begin, end - begin) + "\n";
        }
        begin = end + 1;
    }
    std::erase_if(batches, [](const std::string& b) { return b.find_first_not_of(" \t\r\n") == std::string::npos; });
    return batches;
}

std::optional<std::string> BatchProblem(const std::string& batch) {
    static constexpr std::array<std::string_view, 14> kStatements = {
        "CREATE", "INSERT", "SET", "IF", "ALTER", "EXEC", "EXECUTE", "DROP", "BULK", "GRANT", "SELECT", "DECLARE",
        "UPDATE", "PRINT"};
    const std::size_t start = StatementStart(batch);
    if (start < batch.size()) {
        const std::string word = WordAt(batch, start);
        if (std::find(kStatements.begin(), kStatements.end(), word) == kStatements.end()) {
            return "batch begins with '" + batch.substr(start, 20) + "'";
        }
    }
    return Scan(batch, [](std::string) {});
}

std::string WithoutComments(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (text.compare(i, 2, "--") == 0) {
            i = std::min(text.find('\n', i), text.size()) - 1;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = std::min(CommentEnd(text, i), text.size()) - 1;
            out.push_back(' ');
        } else if (c == '\'' || c == '[' || c == '"') {
            // Copied whole, so that "--" inside them stays text.
            const char close = c == '[' ? ']' : c;
            std::size_t end = i + 1;
            while (end < text.size() && !(text[end] == close && (end + 1 >= text.size() || text[end + 1] != close))) {
                end += text[end] == close ? 2 : 1;
            }
            out.append(text, i, end + 1 - i);
            i = end;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TsqlParts SplitTsql(const std::string& text) {
    TsqlParts parts;
    const std::string code = WithoutComments(text);
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c != '\'' && c != '[') {
            parts.code.push_back(c);
            continue;
        }
        const char close = c == '[' ? ']' : '\'';
        std::string body;
        std::size_t end = i + 1;
        for (; end < code.size(); ++end) {
            if (code[end] != close) {
                body.push_back(code[end]);
            } else if (end + 1 < code.size() && code[end + 1] == close) {
                body.push_back(close);
                ++end;
            } else {
                break;
            }
        }
        (c == '[' ? parts.names : parts.literals).push_back(std::move(body));
        parts.code += c == '[' ? "[]" : "''";
        i = end;
    }
    return parts;
}

std::vector<std::string> StringLiterals(const std::string& text) {
    std::vector<std::string> literals;
    Scan(text, [&](std::string literal) { literals.push_back(std::move(literal)); });
    return literals;
}

}  // namespace pendrel::testing
