// The object tree of every corpus file: the same in both scan modes, and holding
// every object that the file's creation scripts make and the file still names.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "cli_runner.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Script text as 8-bit text: UTF-16LE files keep their low bytes, which is enough
// for the ASCII names the scripts create.
std::string ScriptText(const fs::path& path) {
    const std::string bytes = ReadBytes(path);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i + 1] == 0 ? bytes[i] : '?');
        return text;
    }
    return bytes;
}

// Comments and string literals removed, so that only statements remain.
std::string StripCommentsAndStrings(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "--") == 0) {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            const auto end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 1;
        } else if (text[i] == '\'') {
            ++i;
            while (i < text.size() && !(text[i] == '\'' && (i + 1 >= text.size() || text[i + 1] != '\''))) {
                i += text[i] == '\'' ? 2 : 1;
            }
            out += "''";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string LastNamePart(const std::string& qualified) {
    static const std::regex part(R"(\[([^\]]+)\]|([\w#@$]+))");
    std::string last;
    for (auto it = std::sregex_iterator(qualified.begin(), qualified.end(), part); it != std::sregex_iterator(); ++it) {
        last = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    }
    return last;
}

// Names of the tables, views, procedures, functions, triggers and the primary key,
// unique, check and default constraints that a script creates.
std::set<std::string> CreatedNames(const std::string& script) {
    static const std::regex create(
        R"((GRANT\s+)?\bCREATE\s+(TABLE|VIEW|PROC|PROCEDURE|FUNCTION|TRIGGER)\s+((?:\[[^\]]+\]|[\w#@$]+)(?:\s*\.\s*(?:\[[^\]]+\]|[\w#@$]+))*))",
        std::regex::icase);
    // "CHECK CONSTRAINT name" and "NOCHECK CONSTRAINT name" switch an existing constraint.
    static const std::regex constraint(R"((\bCHECK\s+)?\bCONSTRAINT\s+(\[[^\]]+\]|[\w$]+)\s*(\w*))", std::regex::icase);
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), create); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched) continue;  // GRANT CREATE TABLE TO ...
        names.insert(LastNamePart((*it)[3].str()));
    }
    for (auto it = std::sregex_iterator(script.begin(), script.end(), constraint); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].matched) continue;
        const std::string next = Lower((*it)[3].str());
        if (next == "foreign" || next == "references") continue;  // foreign keys have no place in the tree
        names.insert(LastNamePart((*it)[2].str()));
    }
    std::erase_if(names, [](const std::string& n) { return n.empty() || n[0] == '#' || n[0] == '@'; });
    return names;
}

// Whether the file's bytes hold the name as UTF-16 text, in any letter case.
bool FileNames(const std::string& lowerFileBytes, const std::string& name) {
    std::string wide;
    for (char c : Lower(name)) {
        wide.push_back(c);
        wide.push_back('\0');
    }
    return lowerFileBytes.find(wide) != std::string::npos;
}

// The texts of the listed items, owner prefix and row note removed, in lower case.
std::set<std::string> ListedNames(const std::string& listing) {
    std::set<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    static const std::regex rowsNote(R"(  \(\d+ rows?\)$)");
    while (std::getline(lines, line)) {
        line = std::regex_replace(line, rowsNote, "");
        line.erase(0, line.find_first_not_of(' '));
        const auto dot = line.find('.');
        names.insert(Lower(dot == std::string::npos ? line : line.substr(dot + 1)));
    }
    return names;
}

std::vector<fs::path> ScriptsOf(const std::string& mdfName) {
    std::vector<fs::path> scripts;
    const std::string stem = mdfName.substr(0, mdfName.size() - 4);
    for (const auto& entry : fs::directory_iterator(CorpusDir())) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".sql") && (name == stem + ".sql" || std::regex_match(name, std::regex(stem + R"(\.\d+\.sql)")))) {
            scripts.push_back(entry.path());
        }
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}


class CorpusList : public ::testing::TestWithParam<CorpusEntry> {};

TEST_P(CorpusList, StandardAndAdvancedAgreeAndScriptObjectsAreListed) {
    const CorpusEntry& entry = GetParam();
    const fs::path file = CorpusDir() / entry.fileName;
    const std::string version = ManualVersionOption(entry.versionNumber);
    const CliResult standard = RunCli({"list", "--sql-version", version, file.string()});
    const CliResult advanced = RunCli({"list", "--sql-version", version, "--scan", "advanced", file.string()});
    if (standard.exitCode == 1 && standard.err.find("No object(s) is found.") != std::string::npos) {
        EXPECT_EQ(advanced.exitCode, 1);
        return;
    }
    ASSERT_EQ(standard.exitCode, 0) << standard.err;
    ASSERT_EQ(advanced.exitCode, 0) << advanced.err;
    EXPECT_EQ(standard.out, advanced.out);

    const std::set<std::string> listed = ListedNames(standard.out);
    const std::string fileBytes = Lower(ReadBytes(file));
    for (const fs::path& script : ScriptsOf(entry.fileName)) {
        for (const std::string& name : CreatedNames(StripCommentsAndStrings(ScriptText(script)))) {
            // Scripts of later states of a database create objects the file never held.
            if (!FileNames(fileBytes, name)) continue;
            EXPECT_TRUE(listed.contains(Lower(name))) << name << " (created by " << script.filename().string() << ")";
        }
    }
}

std::string EntryName(const ::testing::TestParamInfo<CorpusEntry>& info) {
    std::string name = info.param.fileName.substr(0, info.param.fileName.size() - 4);
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusList, ::testing::ValuesIn(CorpusManifest()), EntryName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusList);

TEST(CorpusListPresence, CorpusFolder) {
    if (CorpusManifest().empty()) GTEST_SKIP() << "corpus folder absent (" << PENDREL_CORPUS_DIR << "); corpus listings not checked";
    SUCCEED();
}

TEST(CorpusListScripts, NamesAreTakenFromStatementsOnly) {
    const std::string script = StripCommentsAndStrings(
        "-- CREATE TABLE Commented\n/* CREATE VIEW Hidden */\nraiserror('create table section',0,1)\n"
        "GRANT CREATE TABLE TO someone\nALTER TABLE t CHECK CONSTRAINT [FK_Y]\nCREATE TABLE [dbo].[Order Details] (a int CONSTRAINT [PK_OD] PRIMARY KEY,\n"
        " b int CONSTRAINT FK_X FOREIGN KEY REFERENCES t(a), c int CONSTRAINT DF_C DEFAULT 0)\ncreate proc dbo.usp_A as select 1");
    EXPECT_EQ(CreatedNames(script), (std::set<std::string>{"Order Details", "PK_OD", "DF_C", "usp_A"}));
}

}  // namespace
}  // namespace pendrel::testing
