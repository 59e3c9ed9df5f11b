#pragma once
// Saves generated databases: writes the file, recovers it, runs a save into a
// folder or through a recording connection, and reads the scripts back.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "convert/utf.h"
#include "engine/object_tree.h"
#include "engine/recovery_session.h"
#include "export/database_connection.h"
#include "export/save_run.h"
#include "platform/descriptor.h"
#include "scratch_dir.h"
#include "tests/support/database_builder.h"

namespace pendrel::test {

// Gives the temporary folder; a full disk (UM_ABORTPROCESS) sets the stop flag and
// logs "Process aborted.", as the main window does.
class ExportOwner : public ISessionOwner {
public:
    explicit ExportOwner(std::filesystem::path temp) : temp_(std::move(temp)) {}
    std::intptr_t SendMessage(UserMessage, std::uintptr_t, std::intptr_t) override { return 0; }
    void PostMessage(UserMessage message, std::uintptr_t, std::intptr_t) override {
        if (message != UM_ABORTPROCESS) return;
        ++abortRequests;
        stop = true;
        CLogManager(CFileManager(temp_).ColumnInfoFilePath("ErrorLog.txt")).LogLine(u"Process aborted.");
    }
    std::filesystem::path TemporaryFolder() override { return temp_; }

    bool stop = false;
    int abortRequests = 0;

private:
    std::filesystem::path temp_;
};

// A recovery of a file (or of a primary file with its secondary files) in the given
// layout and scan mode, its temporary folder in `temp`.
struct ScannedFile {
    ScannedFile(const std::filesystem::path& file, const std::filesystem::path& temp, SqlVersion version, ScanMode mode)
        : ScannedFile(std::vector<std::filesystem::path>{file}, temp, version, mode) {}
    ScannedFile(const std::vector<std::filesystem::path>& files, const std::filesystem::path& temp, SqlVersion version,
                ScanMode mode)
        : owner(temp) {
        session.version = version;
        session.scanMode = mode;
        session.owner = &owner;
        parsed = session.Parse(files);
    }
    ExportOwner owner;
    CVantorSQLParser session;
    bool parsed = false;
};

// Keeps the headings and rows the record preview shows.
class ListPage : public IRecordListSink {
public:
    void ShowRecords() override {}
    void AddColumn(std::u16string_view heading) override { columns.emplace_back(heading); }
    void AddRow(std::vector<std::u16string> cells) override { rows.push_back(std::move(cells)); }
    std::size_t RowCount() const override { return rows.size(); }
    std::vector<std::u16string> columns;
    std::vector<std::vector<std::u16string>> rows;
};

// Records every statement; rejects those the predicate picks.
class RecordingConnection : public IDatabaseConnection {
public:
    bool Execute(std::u16string_view statement) override {
        statements.emplace_back(statement);
        const bool accepted = !reject || !reject(statement);
        lastError = accepted ? u"" : u"Statement " + FromUtf8(std::to_string(statements.size())) + u" rejected";
        return accepted;
    }
    std::u16string ErrorDescription() const override { return lastError; }

    std::function<bool(std::u16string_view)> reject;
    std::vector<std::u16string> statements;
    std::u16string lastError;
};

// A recovered generated database with a saving folder beside it.
class ExportSession {
public:
    ExportSession(const ScratchDir& dir, testsupport::DatabaseBuilder& db, SqlVersion version,
                  ScanMode mode = ScanMode::Standard)
        : temp_(dir / "temp"), owner_(temp_), savingFolder_(dir / "out") {
        std::filesystem::create_directories(savingFolder_);
        db.mdf().writeTo(dir / "x.mdf");
        session_.version = version;
        session_.scanMode = mode;
        session_.owner = &owner_;
        session_.progressCallback = [this] { return owner_.stop || (stopWhen && stopWhen()); };
        parsed_ = session_.Parse(dir / "x.mdf");
    }

    bool parsed() const { return parsed_; }
    CVantorSQLParser& session() { return session_; }
    ExportOwner& owner() { return owner_; }
    const std::filesystem::path& savingFolder() const { return savingFolder_; }
    void setSavingFolder(std::filesystem::path folder) { savingFolder_ = std::move(folder); }

    SaveTarget BatchTarget(bool withoutIdentity = false) const {
        return SaveTarget{true, savingFolder_, nullptr, withoutIdentity};
    }

    // Saves every object the tree lists, or those named.
    SaveReport Save(const SaveTarget& target, const std::vector<std::u16string>& names = {}) {
        const ObjectTree tree = BuildObjectTree(session_.Results(), u"x.mdf");
        std::vector<std::u16string> unknown;
        const std::vector<SaveItem> items = names.empty() ? AllSaveItems(tree) : NamedSaveItems(tree, names, unknown);
        EXPECT_TRUE(unknown.empty());
        return RunSave(session_, target, items);
    }

    // The lines of the session's error log.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        const auto bytes = ReadAll(CFileManager(temp_).ColumnInfoFolder() / "ErrorLog.txt");
        std::string line;
        for (std::uint8_t b : bytes) {
            if (b == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
                line.clear();
            } else {
                line.push_back(static_cast<char>(b));
            }
        }
        return lines;
    }

    std::function<bool()> stopWhen;

private:
    std::filesystem::path temp_;
    ExportOwner owner_;
    std::filesystem::path savingFolder_;
    CVantorSQLParser session_;
    bool parsed_ = false;
};

// The text of a script after its FF FE 20 00 mark; fails the test when the mark is missing.
inline std::u16string ScriptText(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = ReadAll(path);
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xFE || bytes[2] != 0x20 || bytes[3] != 0x00) {
        ADD_FAILURE() << path << " does not begin with FF FE 20 00";
        return {};
    }
    std::u16string text;
    for (std::size_t i = 4; i + 1 < bytes.size(); i += 2) text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return text;
}

// The name of the file a descriptor is open on, for write-fault hooks that pick one file.
inline std::string FileNameOf(int fd) {
    char target[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    if (::readlink(link.c_str(), target, sizeof target - 1) < 0) return {};
    return std::filesystem::path(target).filename().string();
}

// While it lives, the n-th write into a file whose name ends with `suffix` fails as on a
// full disk (ENOSPC); every other write goes through.
class FullDiskAtWrite {
public:
    FullDiskAtWrite(std::string suffix, int n) {
        Suffix() = std::move(suffix);
        WritesLeft() = n;
        SetWriteFaultHook(&Fault);
    }
    ~FullDiskAtWrite() { SetWriteFaultHook(nullptr); }
    FullDiskAtWrite(const FullDiskAtWrite&) = delete;
    FullDiskAtWrite& operator=(const FullDiskAtWrite&) = delete;

private:
    static std::string& Suffix() {
        static std::string suffix;
        return suffix;
    }
    static int& WritesLeft() {
        static int left = 0;
        return left;
    }
    static int Fault(int fd, std::size_t) {
        if (!FileNameOf(fd).ends_with(Suffix())) return 0;
        return --WritesLeft() == 0 ? ENOSPC : 0;
    }
};

inline std::size_t Count(std::u16string_view text, std::u16string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::u16string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

}  // namespace pendrel::test
