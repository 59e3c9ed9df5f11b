#pragma once
// The error log of a save run: "ErrorLog.txt" in the column layout folder, one
// line per failure.

#include <filesystem>
#include <string_view>

namespace pendrel {

class CLogManager {
public:
    explicit CLogManager(std::filesystem::path logFile) : path_(std::move(logFile)) {}

    // Appends "object:  message" and CR LF.
    void Log(std::u16string_view objectName, std::u16string_view message) const;
    // Appends a line of its own ("Process aborted.").
    void LogLine(std::u16string_view line) const;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The log's 8-bit text: characters up to 255 as one byte of the same code, later
// characters (names in non-Latin scripts) as \uXXXX so that nothing is lost.
std::string LogLineBytes(std::u16string_view line);

}  // namespace pendrel
