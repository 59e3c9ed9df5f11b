#pragma once
// The script file a save run appends to, kept open from one append to the next.
// A save run appends one statement per row; opening and closing the file around
// each of them cost more than writing the statement.

#include <filesystem>
#include <memory>
#include <sys/stat.h>

#include "platform/descriptor.h"

namespace pendrel {

// A failed open or close: the file and the errno.
struct FileFailure {
    std::filesystem::path path;
    int error = 0;
};

class ScriptFileCache {
public:
    // A descriptor that appends to path (created when missing, content kept), with
    // the file's status in st; -1 when it cannot be opened, or when closing the
    // previous file failed (a write the file system completes only at close), with
    // the file and the reason in failure. The file of the previous call is reused
    // while it is the same path and still linked (a folder removed in between makes
    // the next append create the file anew, as a fresh open would).
    int Open(const std::filesystem::path& path, struct stat& st, FileFailure& failure);
    // Closes the open file; a failed close is returned, nothing otherwise.
    FileFailure Close();

private:
    std::filesystem::path path_;
    std::unique_ptr<Descriptor> file_;
};

}  // namespace pendrel
