#pragma once
// The save run: the settings of a save, one export call per selected object in
// run order, and what the run did. The desktop Save command and pendrel-cli export
// both drive it; nothing here knows about windows or terminals.
//
// Every save restarts the data scripts at Data0.sql, so that the data scripts of a
// save are always Data0.sql up to the last number it reached, whichever saves came
// before in the same session. Scripts are run in this order: Schema.sql, the data
// scripts by number, then Object.sql. The object script holds the triggers, keys,
// checks and defaults, which must not meet the recovered rows before they are in:
// a trigger would fire on them and a check could refuse them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/table_account.h"
#include "export/save_run_items.h"

namespace pendrel {

class CVantorSQLParser;
class IDatabaseConnection;
class ISaveSink;

// Where a save goes.
struct SaveTarget {
    bool batchFileMode = true;
    std::filesystem::path savingFolder;         // batch-file mode: an existing folder
    IDatabaseConnection* connection = nullptr;  // SQL Server mode: an open connection
    bool withoutIdentity = false;               // "Save the tables without identity property"
    bool deletedRows = false;                   // also save each table's deleted rows, apart
    ISaveSink* sink = nullptr;                  // another output than the scripts (CSV, ...); batch-file mode
};

// Exports one object; true when its statements were written or sent.
class ISaveObjectExport {
public:
    virtual ~ISaveObjectExport() = default;
    virtual bool Export(CVantorSQLParser& session, const SaveItem& item) = 0;
};

// The session's export entry: ShowObject with the export flag and the item's kind;
// an object that is not a table goes to the run's output (Save().sink) when it has one.
class SessionObjectExport : public ISaveObjectExport {
public:
    bool Export(CVantorSQLParser& session, const SaveItem& item) override;
};

struct SavedObject {
    SaveItem item;
    bool saved = false;  // false too when an output failed during the object's export
    std::uint64_t rows = 0;  // tables: rows written or sent
    std::optional<TableAccount> account{};  // tables: what the fetch got back and lost
    std::optional<std::uint64_t> deletedRows{};  // tables, when searched: deleted rows written apart
};

// A dropped or unknown object's records, saved apart: the table's owner-qualified name and the rows written.
struct DroppedObjectSaved {
    std::u16string table;
    std::uint64_t rows = 0;
};

struct SaveReport {
    bool batchFileMode = true;
    std::filesystem::path savingFolder;
    std::size_t selected = 0;            // objects the run was asked to save
    std::vector<SavedObject> objects;    // those it reached, in run order
    std::vector<std::u16string> errorLines;  // lines the run added to the error log
    std::filesystem::path errorLog;
    bool stopped = false;                // a stop request ended the run early
    std::string fileError;               // the last failed script write of the run
    std::vector<std::string> outputErrors;  // every output the run could not open, write or close
    std::size_t lostLogLines = 0;        // error lines the log could not take
    std::string logError;                // why the last of them was lost
    std::vector<std::filesystem::path> scripts;  // batch-file mode: the scripts, in the order to run them
    std::size_t bulkFiles = 0;           // "_Bulk" files in the saving folder
    // Programmable objects whose source texts name each other in a circle: no creation
    // order could be found for them, and they were saved in tree order.
    std::vector<std::u16string> unordered;
    std::u16string outputDescription;    // how the output names itself; empty for the scripts
    // Deleted rows asked for: the dropped or unknown objects whose records were saved apart.
    std::vector<DroppedObjectSaved> droppedObjects;

    // The losses over the tables saved; Lossy() when any of them is incomplete.
    AccountTotals Losses() const;
};

// Called before each object with the count of objects done and the total.
using SaveProgress = std::function<void(std::size_t done, std::size_t total, const SaveItem& next)>;

// Sets the session's save settings (the data script number restarts at 0), adds an
// item for each table whose computed columns call functions (InsertAddedColumnItems;
// for the scripts, the bulk set and a server), orders the programmable objects among
// themselves by their dependencies (OrderByDependencies), then exports the items in
// that order until they are done or a stop is requested.
// A failed output asks for that stop; the scripts are closed at the end and a
// failed close counts as an output error too.
SaveReport RunSave(CVantorSQLParser& session, const SaveTarget& target, std::span<const SaveItem> items,
                   ISaveObjectExport& exporter, const SaveProgress& progress = {});
SaveReport RunSave(CVantorSQLParser& session, const SaveTarget& target, std::span<const SaveItem> items,
                   const SaveProgress& progress = {});

// The scripts of a batch-file save in the folder, in the order to run them:
// Schema.sql, Data0.sql ... Data<last>.sql, Object.sql; missing ones left out.
std::vector<std::filesystem::path> ScriptsInRunOrder(const std::filesystem::path& folder, std::int32_t lastDataFile);

}  // namespace pendrel
