#pragma once
// A recovery over the files of a database, as the tests of databases of several files
// run it: the files given in any order, a saving folder, and the data scripts' rows.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export_harness.h"

namespace pendrel::test {

// A recovery over the given files, with a saving folder.
struct MultiFileRecovery {
    MultiFileRecovery(const ScratchDir& dir, const std::vector<std::filesystem::path>& files, SqlVersion version,
                      ScanMode mode)
        : MultiFileRecovery(dir / "", files, version, mode) {}
    // The temporary and saving folders made in `folder`.
    MultiFileRecovery(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files,
                      SqlVersion version, ScanMode mode)
        : owner(folder / "temp"), out(folder / "out") {
        std::filesystem::create_directories(out);
        session.version = version;
        session.scanMode = mode;
        session.owner = &owner;
        parsed = session.Parse(files);
    }
    // Every INSERT statement of the data scripts, sorted: the rows whatever their page order.
    // A bulk file a statement loads (large binary values) is named by its bytes, since
    // its name is new in every save. Where the scripts are cut into files differs with
    // the length of those names: the table switches (SET IDENTITY_INSERT) and blank lines
    // between a table's last row and the next are left out.
    std::vector<std::u16string> SavedRows() {
        report = Save(SaveTarget{true, out, nullptr, false});
        std::vector<std::u16string> rows;
        for (int n = 0; std::filesystem::exists(out / ("Data" + std::to_string(n) + ".sql")); ++n) {
            const std::u16string script = ScriptText(out / ("Data" + std::to_string(n) + ".sql"));
            for (std::size_t at = script.find(u"INSERT INTO "); at != std::u16string::npos;) {
                const std::size_t next = script.find(u"INSERT INTO ", at + 1);
                std::u16string row = script.substr(at, next == std::u16string::npos ? std::u16string::npos : next - at);
                for (std::size_t line = row.find(u"\nSET IDENTITY_INSERT "); line != std::u16string::npos;
                     line = row.find(u"\nSET IDENTITY_INSERT ", line)) {
                    const std::size_t lineEnd = row.find(u'\n', line + 1);
                    row.erase(line, lineEnd == std::u16string::npos ? std::u16string::npos : lineEnd - line);
                }
                row.erase(row.find_last_not_of(u"\r\n") + 1);
                rows.push_back(NameBulkFilesByContent(std::move(row)));
                at = next;
            }
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Saves every object the session found to the target.
    SaveReport Save(const SaveTarget& target) {
        return RunSave(session, target, AllSaveItems(BuildObjectTree(session.Results(), u"x.mdf")));
    }

    static std::u16string NameBulkFilesByContent(std::u16string statement) {
        constexpr std::u16string_view kFrom = u" FROM '";
        for (std::size_t at = statement.find(kFrom); at != std::u16string::npos; at = statement.find(kFrom, at + 1)) {
            const std::size_t start = at + kFrom.size();
            const std::size_t end = statement.find(u'\'', start);
            if (end == std::u16string::npos) break;
            const std::filesystem::path file(ToUtf8(statement.substr(start, end - start)));
            if (!file.filename().string().ends_with("_Bulk")) continue;
            const std::vector<std::uint8_t> bytes = ReadAll(file);
            const std::string named = "bulk file of " + std::to_string(bytes.size()) + " bytes, hash " +
                                      std::to_string(std::hash<std::string_view>{}(std::string_view(
                                          reinterpret_cast<const char*>(bytes.data()), bytes.size())));
            statement.replace(start, end - start, FromUtf8(named));
        }
        return statement;
    }

    ExportOwner owner;
    std::filesystem::path out;
    CVantorSQLParser session;
    SaveReport report;
    bool parsed = false;
};

// The same rows in the same order; a difference is shown around its first character.
inline void ExpectSameRows(const std::vector<std::u16string>& rows, const std::vector<std::u16string>& expected) {
    EXPECT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
        if (rows[i] == expected[i]) continue;
        const auto differ = std::mismatch(rows[i].begin(), rows[i].end(), expected[i].begin(), expected[i].end());
        const std::size_t at = static_cast<std::size_t>(differ.first - rows[i].begin());
        const std::size_t from = at > 120 ? at - 120 : 0;
        ADD_FAILURE() << "row " << i << " differs at " << at << ":\n" << ToUtf8(rows[i].substr(from, 240))
                      << "\nexpected:\n" << ToUtf8(expected[i].substr(from, 240));
        return;
    }
}

inline SqlVersion VersionOf(testsupport::CatalogLayout layout) {
    return layout == testsupport::CatalogLayout::Sql2000 ? SqlVersion::Sql2000 : SqlVersion::Sql2008;
}

}  // namespace pendrel::test
