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
    bool Recover(const std::filesystem::path& file);
    CVantorSQLParser& Session() { return *session_; }
    // True when Ctrl+C stopped the run part-way.
    bool Stopped() const;
    const std::filesystem::path& TemporaryFolder() const { return tempFolder_; }

private:
    class Owner;
    RecoveryOptions options_;
    std::filesystem::path tempFolder_;
    bool removeTempParent_ = false;
    std::unique_ptr<Owner> owner_;
    std::unique_ptr<CVantorSQLParser> session_;
};

// Engine text for the terminal: UTF-8, with CR LF line ends as plain LF.
std::string TerminalText(std::u16string_view text);

}  // namespace pendrel::cli
