#pragma once
// What a save run sets before its first export call, and the counters the
// export writers share while it runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/table_account.h"

namespace pendrel {

class IDatabaseConnection;
class ISaveSink;

// A data script grows into the next one once it is longer than this.
inline constexpr std::int64_t kDataFileRollover = 2097152;

struct SaveSettings {
    bool batchFileMode = true;                  // false: statements go through the connection
    std::filesystem::path savingFolder;         // batch-file mode
    IDatabaseConnection* connection = nullptr;  // SQL Server mode; nothing is sent without one
    ISaveSink* sink = nullptr;                  // the run's output; nothing: the scripts
    bool withoutIdentity = false;               // no IDENTITY clauses, no SET IDENTITY_INSERT
    std::int32_t dataFileNumber = 0;            // N of the current "Data%d.sql"; only grows
    std::u16string objectName;                  // owner "." name of the object being exported
    std::uint32_t objectId = 0;
    std::string lastFileError;                  // text of the last failed script write
    std::vector<std::string> outputErrors;      // every failed open, write or close of an output, in order
    std::uint64_t rowsWritten = 0;              // rows the table export wrote or sent so far
    std::optional<TableAccount> account;        // what the last table export's fetch got back and lost
    bool deletedRows = false;                   // also save each table's deleted rows, in "<table>_deleted"
    std::optional<std::uint64_t> deletedRowsWritten;  // the last table export's deleted rows, when searched
    // Threads beside the save's that format the data scripts' rows; nothing: as many as
    // the machine's cores suit (RowFormatWorkers::DefaultCount), 0: none.
    std::optional<unsigned> formatWorkers;

    std::filesystem::path DataScriptPath() const {
        return savingFolder / ("Data" + std::to_string(dataFileNumber) + ".sql");
    }
};

}  // namespace pendrel
