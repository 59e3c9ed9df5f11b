#pragma once
// Running a recovery from the command line: the options every recovering command
// shares, the temporary folder, the progress bar and Ctrl+C.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/recovery_session.h"

namespace pendrel::cli {

struct RecoveryOptions {
    SqlVersion version = SqlVersion::AutoDetect;
    ScanMode scanMode = ScanMode::Standard;
    bool strictPageIds = false;              // "Consider all pages as corrupted" off
    std::filesystem::path tempParent;        // --temp DIR; empty: a fresh folder under the system's
    std::vector<std::filesystem::path> secondaryFiles;  // --ndf FILE, repeatable
};

// Help text of the shared options, for the commands' --help.
extern const char* const kRecoveryOptionsHelp;

// Takes a shared option (and its value) at args[i]; returns false when args[i] is not
// one. A bad value sets error.
bool ParseRecoveryOption(const std::vector<std::string>& args, std::size_t& i, RecoveryOptions& options,
                         std::string& error);

// One recovery run: owns the temporary folder and the session.
class RecoveryRun {
public:
    explicit RecoveryRun(RecoveryOptions options);
    ~RecoveryRun();
    RecoveryRun(const RecoveryRun&) = delete;
    RecoveryRun& operator=(const RecoveryRun&) = delete;

    // Runs the session on the file. On failure prints the reason and returns false.
    // A run stopped by Ctrl+C returns true with what it found before the stop
    // (Stopped() tells), however early the stop came.
    bool Recover(const std::filesystem::path& file);
    // The same over the files of one database given on the command line, in any
    // order; the --ndf files of the options join them.
    bool Recover(const std::vector<std::string>& files);
    CVantorSQLParser& Session() { return *session_; }
    // True when Ctrl+C stopped the run part-way.
    bool Stopped() const;
    const std::filesystem::path& TemporaryFolder() const { return tempFolder_; }
    // The folder that holds the run's own folder and outlives the run: --temp DIR, or
    // the system's temporary folder.
    const std::filesystem::path& TemporaryParent() const { return tempParent_; }

private:
    class Owner;
    RecoveryOptions options_;
    std::filesystem::path tempParent_;
    std::filesystem::path runFolder_;   // fresh for this run inside tempParent_; removed at the end
    std::filesystem::path tempFolder_;  // the session's folder inside runFolder_
    bool removeTempParent_ = false;     // --temp DIR was created by this run
    std::unique_ptr<Owner> owner_;
    std::unique_ptr<CVantorSQLParser> session_;
};

// Engine text for the terminal: UTF-8, with CR LF line ends as plain LF.
std::string TerminalText(std::u16string_view text);

// Says on stderr which files the tables' pages lead into that were not given, with
// the tables that have pages there; nothing when there are none.
void PrintAbsentFiles(const CVantorSQLParser& session);

// Says on stderr that the user stopped the run during the recovery, with the
// categories of the objects found before the stop (or that none was found).
void PrintStoppedDuringRecovery(const CVantorSQLParser& session, std::string_view outcome);

}  // namespace pendrel::cli
