#include "ui/path_checks.h"

#include <QFile>
#include <sys/vfs.h>

namespace pendrel::ui {
namespace {

// f_type values of statfs (linux/magic.h and the file systems' own headers).
constexpr unsigned long kNfs = 0x6969;
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kAfs = 0x5346414F;
constexpr unsigned long kCoda = 0x73757245;
constexpr unsigned long kNcp = 0x564C;
constexpr unsigned long kV9fs = 0x01021997;
constexpr unsigned long kCeph = 0x00C36400;
constexpr unsigned long kIso9660 = 0x9660;
constexpr unsigned long kUdf = 0x15013346;

bool FileSystemType(const QString& path, unsigned long& type) {
    if (path.isEmpty()) return false;
    struct statfs info {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return false;
    type = static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFUL;
    return true;
}

}  // namespace

bool IsNetworkFileSystemType(unsigned long type) {
    switch (type) {
        case kNfs: case kSmb: case kCifs: case kSmb2: case kAfs: case kCoda: case kNcp: case kV9fs: case kCeph:
            return true;
        default:
            return false;
    }
}

bool IsOpticalFileSystemType(unsigned long type) { return type == kIso9660 || type == kUdf; }

bool IsNetworkPath(const QString& path) {
    if (path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("//"))) return true;
    unsigned long type = 0;
    return FileSystemType(path, type) && IsNetworkFileSystemType(type);
}

bool IsOpticalDiscPath(const QString& path) {
    unsigned long type = 0;
    return FileSystemType(path, type) && IsOpticalFileSystemType(type);
}

}  // namespace pendrel::ui
