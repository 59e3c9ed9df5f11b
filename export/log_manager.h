#pragma once
// The error log of a save run: "ErrorLog.txt" in the column layout folder, one
// line per failure.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pendrel {

// Lines the log could not take, so that a run never reports fewer errors than it had.
struct LogWriteFailures {
    std::size_t lostLines = 0;
    std::string lastError;  // "path: reason" of the last lost line
};

class CLogManager {
public:
    explicit CLogManager(std::filesystem::path logFile, LogWriteFailures* failures = nullptr)
        : path_(std::move(logFile)), failures_(failures) {}

    // Appends "object:  message" and CR LF; false when the line could not be written.
    bool Log(std::u16string_view objectName, std::u16string_view message) const;
    // Appends a line of its own ("Process aborted."); false when it could not be written.
    // A lost line is counted in the failures given at construction.
    bool LogLine(std::u16string_view line) const;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    LogWriteFailures* failures_;
};

// The log's 8-bit text: characters up to 255 as one byte of the same code, later
// characters (names in non-Latin scripts) as \uXXXX so that nothing is lost.
std::string LogLineBytes(std::u16string_view line);

// Keeps a run's error log beyond its temporary folder: copies it to folder/ErrorLog.txt;
// when that fails (a full disk), removes the partial copy and moves the log into
// fallbackFolder instead, which needs no space when both are on one file system.
// Returns where the log now is, or nothing with the reasons in error.
std::optional<std::filesystem::path> KeepErrorLog(const std::filesystem::path& log, const std::filesystem::path& folder,
                                                  const std::filesystem::path& fallbackFolder, std::string& error);

}  // namespace pendrel
