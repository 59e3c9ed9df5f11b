#pragma once
// The deleted rows of a table, saved apart from its live rows: into a table of their
// own named after it ("Orders_deleted"), whose first columns say where each row was
// found (see engine/deleted_rows.h).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/recovery_session.h"
#include "export/save_run.h"

namespace pendrel {

// Writes the definition of "<table>_deleted" and one INSERT per deleted row of the
// session's current object (Save().objectName and objectId) to the data scripts, or
// sends them through the connection. Nothing is written for a table without deleted
// rows. The new table has the origin columns first, then the table's stored columns
// (computed ones are left out), without identity and without keys, so that every
// deleted row finds room whatever it repeats. Returns the rows written.
std::uint64_t ExportDeletedRows(CVantorSQLParser& session, const CSysTableReader& layout);

// Saves the deleted rows of the named table (owner "." name) on their own, as the
// table's export does after its live rows: the session's current object becomes the
// table and Save().deletedRowsWritten their count. False when the table or its
// columns are unknown.
bool ExportDeletedRowsOf(CVantorSQLParser& session, std::u16string_view tableName);

// The owner a dropped or unknown object is saved under.
inline constexpr std::u16string_view kDroppedObjectOwner = u"dbo.";

// Writes every dropped or unknown object (engine/dropped_objects.h) that has records
// into "dbo.Dropped_<id>_deleted" the same way, with the layout its records were
// decoded with; only those named ("Dropped_<id>") when names are given. Stops after
// an output failure or a stop request.
std::vector<DroppedObjectSaved> ExportDroppedObjects(CVantorSQLParser& session,
                                                     std::span<const std::u16string> only = {});

}  // namespace pendrel
