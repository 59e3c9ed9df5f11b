#pragma once
// The outputs of a save behind one interface: the T-SQL scripts (or the SQL Server
// target they are sent to), CSV files and the other file formats. The save run, its
// progress, stop requests, full-disk handling and completion report are the same for
// every output; only what a table's rows and an object's text become differs.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/recovery_session.h"
#include "export/save_run_items.h"

namespace pendrel {

// The rows of one table, page by page. OnRow returning false ends the page (a stop
// request, a full disk, a row the target rejects).
class ITableRowSink : public IPageRowConsumer {
public:
    // Rows the output has taken so far.
    virtual std::uint64_t RowsWritten() const = 0;
    // After the table's last page, before the script files are flushed: writes the
    // rows the output still holds back, in their order.
    virtual void Drain() {}
    // After the table's last page: logs what could not be written exactly and
    // completes the table's output.
    virtual void Finish() = 0;
};

class ISaveSink {
public:
    virtual ~ISaveSink() = default;

    // Starts the session's current table (Save().objectName and objectId) with its
    // column layout: writes what precedes its rows. Nothing when the table cannot be
    // saved; the reason is logged.
    virtual std::unique_ptr<ITableRowSink> OpenTable(CVantorSQLParser& session, const CSysTableReader& layout) = 0;
    // Saves an object that is not a table; true when it was written.
    virtual bool ExportObject(CVantorSQLParser& session, const SaveItem& item) = 0;
    // After the run's last object: completes and closes every file. A failure is
    // recorded among the session's output errors.
    virtual void Close(CVantorSQLParser& session) = 0;
    // How the completion report names the output: "as scripts in /folder".
    virtual std::u16string Description() const = 0;
    // Whether the output declares the tables in Schema.sql, as the scripts do.
    virtual bool WritesSchema() const { return false; }
};

}  // namespace pendrel
