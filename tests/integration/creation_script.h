#pragma once
// Reading the creation scripts that sit beside some corpus files: their text, their
// batches, the programmable objects and the named key, check and default
// constraints they create, and the loose forms in which expressions are compared.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pendrel::testing {

// A script file as UTF-8 text: UTF-16LE when it starts with FF FE, otherwise UTF-8
// (a leading byte order mark removed).
std::string DecodeScriptFile(const std::filesystem::path& path);

// The same text with the characters of comments and string literals replaced by
// blanks (line ends kept), so that positions in it are positions in the text.
std::string MaskCommentsAndStrings(std::string_view text);

// The batches of a script: the text between lines that hold only GO.
std::vector<std::string> SplitBatches(std::string_view script);

// The text without its leading and trailing blank lines (lines of white space only);
// line ends become LF.
std::string TrimBlankLines(std::string_view text);

// The text as module texts are compared: without leading and trailing blank lines,
// with LF line ends, and with the verb and the object name of its CREATE or ALTER
// header in one form ("create procedure name"), since script generators rewrite them
// (CREATE for ALTER, [dbo].[name] for name, PROCEDURE for PROC).
std::string ComparableModuleText(std::string_view text);

// A view, procedure, function or trigger created or altered by a batch: the batch's
// first statement. text is the whole batch, as the server keeps it.
struct ModuleDefinition {
    std::string name;  // the last part of the object name, without brackets
    std::string text;
};
std::vector<ModuleDefinition> ModuleDefinitions(std::string_view script);

// A named primary key, unique key, check or default constraint that a CREATE TABLE or
// ALTER TABLE ... ADD statement creates.
struct ConstraintDefinition {
    enum class Kind { PrimaryKey, UniqueKey, Check, Default };
    Kind kind = Kind::Check;
    std::string name;               // without brackets
    std::set<std::string> columns;  // keys: the key columns; default: the column; lower case
    std::string expression;         // check and default: the expression as written
};
std::vector<ConstraintDefinition> ConstraintDefinitions(std::string_view script);

// An expression in lower case without brackets, parentheses and white space.
std::string NormalizedExpression(std::string_view expression);
// The names, numbers and string literals of an expression, in lower case; the
// operators and the words the server rewrites (IN, BETWEEN, AND, OR, NOT) left out.
std::set<std::string> ExpressionTerms(std::string_view expression);

}  // namespace pendrel::testing
