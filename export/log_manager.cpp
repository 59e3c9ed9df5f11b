#include "export/log_manager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/descriptor.h"

namespace pendrel {
namespace {

// Appends the bytes to the file (created when missing); 0, or the errno of the failure.
int AppendBytes(const std::filesystem::path& path, const std::string& bytes) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (file.get() < 0) return errno;
    if (const int error = WriteAll(file.get(), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        return error;
    }
    return file.Close();
}

// Copies the whole file into a new one; 0, or the errno of the failure.
int CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return errno;
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0) return errno;
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        if (const int error = WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n))) return error;
    }
    return out.Close();
}

}  // namespace

std::string LogLineBytes(std::u16string_view line) {
    std::string bytes;
    bytes.reserve(line.size() + 2);
    for (char16_t c : line) {
        if (c <= 0xFF) {
            bytes.push_back(static_cast<char>(c));
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
            bytes += escape;
        }
    }
    bytes += "\r\n";
    return bytes;
}

bool CLogManager::LogLine(std::u16string_view line) const {
    const int error = AppendBytes(path_, LogLineBytes(line));
    if (error == 0) return true;
    if (failures_ != nullptr) {
        ++failures_->lostLines;
        failures_->lastError = path_.string() + ": " + std::strerror(error);
    }
    return false;
}

bool CLogManager::Log(std::u16string_view objectName, std::u16string_view message) const {
    std::u16string line(objectName);
    line += u":  ";
    line += message;
    return LogLine(line);
}

std::optional<std::filesystem::path> KeepErrorLog(const std::filesystem::path& log, const std::filesystem::path& folder,
                                                  const std::filesystem::path& fallbackFolder, std::string& error) {
    const std::filesystem::path kept = folder / "ErrorLog.txt";
    std::error_code ec;
    const bool existedBefore = std::filesystem::exists(std::filesystem::symlink_status(kept, ec));
    const int copyError = CopyFile(log, kept);
    if (copyError == 0) return kept;
    error = "cannot write " + kept.string() + ": " + std::strerror(copyError);
    // A partial copy would pass for the log; an earlier run's file is left alone.
    if (!existedBefore) std::filesystem::remove(kept, ec);

    std::string name = (fallbackFolder / "pendrel-ErrorLog-XXXXXX").string();
    const int placeholder = ::mkstemp(name.data());
    if (placeholder < 0) {
        error += "; cannot keep it in " + fallbackFolder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    ::close(placeholder);
    if (::rename(log.c_str(), name.c_str()) == 0) return std::filesystem::path(name);
    const int renameError = errno;
    if (CopyFile(log, name) == 0) return std::filesystem::path(name);
    std::filesystem::remove(name, ec);
    error += "; cannot keep it in " + fallbackFolder.string() + ": " + std::strerror(renameError);
    return std::nullopt;
}

}  // namespace pendrel
