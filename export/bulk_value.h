#pragma once
// Large binary values in a data export: the value, from memory or its scratch file,
// becomes a native bulk file ("_Bulk"), which a temporary table loads with BULK INSERT so that the
// row's INSERT can select the value from there.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/item.h"

namespace pendrel {

class CVantorSQLParser;

enum class BulkFileResult {
    Written,
    NoSource,  // the scratch file could not be opened; nothing was written
    Failed,    // the bulk file could not be written whole
    DiskFull,  // the same on a full disk; the owner has been asked to stop
};

struct BulkFile {
    BulkFileResult result = BulkFileResult::NoSource;
    std::filesystem::path path;  // where the bulk file is (or was to be) written
};

// Removes bulk files that no script will load (their rows were not written); a file
// already gone is passed over.
void RemoveBulkFiles(std::span<const std::filesystem::path> files);

// Writes the bulk file of the value held in `source`: the value's length as 4 bytes
// little-endian, then the value, copied in 1 MiB chunks. Batch-file mode puts it in
// the saving folder under the scratch file's name followed by "_Bulk"; SQL Server
// mode beside the scratch file, where the server reads it. A failed write is
// removed again and its text kept as the session's last file error.
BulkFile WriteBulkFile(CVantorSQLParser& session, const std::filesystem::path& source);
// The bulk file of a complex value in either form (see ITEM::inFile): from its scratch
// file as above, or from its bytes held in memory, named as a fresh scratch file's
// would be. Nothing when the value names no scratch file.
std::optional<BulkFile> WriteBulkFile(CVantorSQLParser& session, const ITEM& value);

// The bulk file of a value held in memory, written into a save's folder under a fresh
// name, as above but without the session (a worker thread of the save writes it); the
// failure's text (strerror) when it was not written.
struct BulkFileWrite {
    BulkFile file;
    std::string error;
};
BulkFileWrite WriteBulkFileIn(const std::filesystem::path& folder, std::span<const std::uint8_t> value);

// "_" + column name + "_BulkTemp", unescaped.
std::u16string BulkTempTableName(std::u16string_view columnName);
// CR LF "CREATE TABLE [dbo].[name]( BulkData image )" CR LF
std::u16string BulkCreateText(std::u16string_view tempTable);
// "BULK INSERT [name] FROM 'path' WITH (DATAFILETYPE  = 'native')"
std::u16string BulkLoadText(std::u16string_view tempTable, const std::filesystem::path& bulkFile);

struct BulkLoad {
    std::u16string tempTable;  // empty when the temporary table could not be created
    bool diskFull = false;     // batch-file mode: the data script could not take the texts
};

// Creates and fills the temporary table of one value: batch-file mode appends the
// create and load texts to the current data script; SQL Server mode executes the
// create and, when it succeeds, the load (whose result is not checked).
BulkLoad LoadBulkValue(CVantorSQLParser& session, const std::filesystem::path& bulkFile, std::u16string_view columnName);

}  // namespace pendrel
