// Reading generated scripts back: UTF-16LE script files, GO batches, and a light
// T-SQL scan that checks quotes, brackets and parentheses outside comments.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pendrel::testing {

// The file's bytes after the FF FE 20 00 mark as UTF-8; nothing when the mark is missing.
std::optional<std::string> ReadScript(const std::filesystem::path& path);

// The batches between the lines a script runner ends a batch at (GO, in any case, with an optional count).
std::vector<std::string> GoBatches(const std::string& script);

// Why a batch is not well-formed T-SQL text (an unclosed literal, bracketed name or
// comment, unbalanced parentheses, a stray "]", an unknown first word), or nothing.
std::optional<std::string> BatchProblem(const std::string& batch);

// The text with its comments removed; string literals and names kept.
std::string WithoutComments(const std::string& text);

// A piece of T-SQL taken apart: the code with comments removed, every string
// literal written as '' and every bracketed name as []; the literals and names
// themselves, in order, with their doubled quotes undone.
struct TsqlParts {
    std::string code;
    std::vector<std::string> names;
    std::vector<std::string> literals;
};
TsqlParts SplitTsql(const std::string& text);

// The string literals ('...' or N'...', quotes undoubled) of a piece of T-SQL,
// comments skipped.
std::vector<std::string> StringLiterals(const std::string& text);

}  // namespace pendrel::testing
