#include "export/save_run.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "convert/utf.h"
#include "engine/recovery_session.h"
#include "export/added_columns.h"
#include "export/deleted_rows_export.h"
#include "export/object_order.h"
#include "export/row_sink.h"
#include "export/script_file.h"

namespace pendrel {
namespace {

std::uint64_t FileSize(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// The lines appended to the error log after `from` bytes; each byte is the
// character of the same code, as the log writes them.
std::vector<std::u16string> LogLinesAfter(const std::filesystem::path& log, std::uint64_t from) {
    std::ifstream in(log, std::ios::binary);
    if (!in) return {};
    in.seekg(static_cast<std::streamoff>(from));
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            ++i;
        } else {
            line.push_back(static_cast<unsigned char>(bytes[i]));
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::size_t CountBulkFiles(const std::filesystem::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().filename().string().ends_with("_Bulk")) ++count;
    }
    return count;
}

}  // namespace

bool SessionObjectExport::Export(CVantorSQLParser& session, const SaveItem& item) {
    if (item.deletedRows) return ExportDeletedRowsOf(session, item.name);
    if (item.addedColumns) return ExportAddedColumns(session, item);
    if (item.kind != ObjectKind::Table && session.Save().sink != nullptr) {
        if (session.ShouldStop()) return false;
        return session.Save().sink->ExportObject(session, item);
    }
    return session.ShowObject(item.name, nullptr, nullptr, item.kind, item.tableName, true);
}

std::vector<std::filesystem::path> ScriptsInRunOrder(const std::filesystem::path& folder, std::int32_t lastDataFile) {
    std::vector<std::filesystem::path> candidates = {folder / "Schema.sql"};
    for (std::int32_t n = 0; n <= lastDataFile; ++n) candidates.push_back(folder / ("Data" + std::to_string(n) + ".sql"));
    candidates.push_back(folder / "Object.sql");
    std::vector<std::filesystem::path> scripts;
    for (std::filesystem::path& path : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) scripts.push_back(std::move(path));
    }
    return scripts;
}

AccountTotals SaveReport::Losses() const {
    AccountTotals totals;
    for (const SavedObject& object : objects) {
        if (object.account) totals.Add(*object.account);
    }
    return totals;
}

SaveReport RunSave(CVantorSQLParser& session, const SaveTarget& target, std::span<const SaveItem> items,
                   ISaveObjectExport& exporter, const SaveProgress& progress) {
    SaveSettings& save = session.Save();
    save.batchFileMode = target.batchFileMode;
    save.savingFolder = target.savingFolder;
    save.connection = target.connection;
    save.withoutIdentity = target.withoutIdentity;
    save.deletedRows = target.deletedRows;
    save.sink = target.sink;
    save.dataFileNumber = 0;
    save.lastFileError.clear();
    save.outputErrors.clear();

    SaveReport report;
    report.batchFileMode = target.batchFileMode;
    report.savingFolder = target.savingFolder;
    report.selected = items.size();
    report.errorLog = session.Log().Path();
    const std::uint64_t logStart = FileSize(report.errorLog);
    const std::size_t lostLinesBefore = session.LogFailures().lostLines;

    std::vector<SaveItem> ordered(items.begin(), items.end());
    // Dropped or unknown objects have no place in the catalog's order: they come last.
    const auto firstDropped =
        std::stable_partition(ordered.begin(), ordered.end(), [](const SaveItem& item) { return !item.droppedObject; });
    const std::vector<SaveItem> dropped(firstDropped, ordered.end());
    ordered.erase(firstDropped, ordered.end());
    if (target.sink == nullptr || target.sink->WritesSchema()) InsertAddedColumnItems(session, ordered);
    report.unordered = OrderByDependencies(session, ordered);
    items = ordered;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (session.ShouldStop()) break;
        if (progress) progress(k, items.size(), items[k]);
        save.rowsWritten = 0;
        save.account.reset();
        save.deletedRowsWritten.reset();
        const std::size_t failuresBefore = save.outputErrors.size();
        SavedObject saved{items[k], exporter.Export(session, items[k]), 0, std::nullopt};
        // An object whose statements could not all be written is not saved.
        if (save.outputErrors.size() != failuresBefore) saved.saved = false;
        if (items[k].kind == ObjectKind::Table) {
            saved.rows = save.rowsWritten;
            saved.account = save.account;
            saved.deletedRows = save.deletedRowsWritten;
        }
        report.objects.push_back(std::move(saved));
    }
    // The records of dropped or unknown objects follow the other objects: all of them
    // when deleted rows were asked for, else those chosen.
    if ((target.deletedRows || !dropped.empty()) && !session.ShouldStop() && save.outputErrors.empty()) {
        std::vector<std::u16string> chosen;  // empty: all of them
        if (!target.deletedRows) {
            for (const SaveItem& item : dropped) chosen.push_back(item.name);
        }
        report.droppedObjects = ExportDroppedObjects(session, chosen);
        for (const SaveItem& item : dropped) {
            const std::u16string table = std::u16string(kDroppedObjectOwner) + item.name + u"_deleted";
            const bool written = std::ranges::any_of(
                report.droppedObjects, [&](const DroppedObjectSaved& saved) { return saved.table == table; });
            report.objects.push_back({item, written, 0, std::nullopt});
        }
    }
    // The scripts are complete: nothing stays open once the run is over.
    if (const FileFailure closing = session.ScriptFiles().Close(); closing.error != 0) {
        const std::string text = RecordOutputError(session, "cannot close", closing.path, closing.error);
        session.Log().LogLine(FromUtf8(text));
    }
    if (target.sink != nullptr) {
        const std::size_t failuresBefore = save.outputErrors.size();
        target.sink->Close(session);
        for (std::size_t k = failuresBefore; k < save.outputErrors.size(); ++k)
            session.Log().LogLine(FromUtf8(save.outputErrors[k]));
        report.outputDescription = target.sink->Description();
    }
    save.sink = nullptr;
    report.stopped = session.ShouldStop();
    report.fileError = save.lastFileError;
    report.outputErrors = save.outputErrors;
    report.lostLogLines = session.LogFailures().lostLines - lostLinesBefore;
    report.logError = session.LogFailures().lastError;
    report.errorLines = LogLinesAfter(report.errorLog, logStart);
    // Another output writes no scripts; the folder may hold those of an earlier save.
    if (target.batchFileMode && target.sink == nullptr) {
        report.scripts = ScriptsInRunOrder(target.savingFolder, save.dataFileNumber);
        report.bulkFiles = CountBulkFiles(target.savingFolder);
    }
    return report;
}

SaveReport RunSave(CVantorSQLParser& session, const SaveTarget& target, std::span<const SaveItem> items,
                   const SaveProgress& progress) {
    SessionObjectExport exporter;
    return RunSave(session, target, items, exporter, progress);
}

}  // namespace pendrel
