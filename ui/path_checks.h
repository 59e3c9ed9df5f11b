#pragma once
// What kind of file system a folder lies on: the temporary and saving folders
// may not be on a network share, nor on a read-only optical disc.

#include <QString>

namespace pendrel::ui {

// True for a path written as a network share ("\\server\share" or "//server/share")
// and for a path on a network file system (NFS, SMB/CIFS, SMB2, AFS, Coda, NCP, 9P, Ceph).
bool IsNetworkPath(const QString& path);

// True for a path on an optical disc file system (ISO 9660, UDF).
bool IsOpticalDiscPath(const QString& path);

// Classification of a statfs f_type value.
bool IsNetworkFileSystemType(unsigned long type);
bool IsOpticalFileSystemType(unsigned long type);

}  // namespace pendrel::ui
