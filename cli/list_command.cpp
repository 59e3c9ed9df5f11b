// pendrel-cli list: the object tree of a recovery.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/json.h"
#include "cli/recovery.h"
#include "cli/terminal.h"
#include "convert/utf.h"
#include "engine/deleted_rows.h"
#include "engine/dropped_objects.h"
#include "engine/object_tree.h"
#include "engine/table_fetch.h"

namespace pendrel::cli {
namespace {

// What the tree shows of each table: its catalog count, its account and, when asked
// for, its deleted rows.
struct TableFigures {
    const CatalogResults& results;
    const TableAccounts& accounts;
    const std::map<std::uint32_t, DeletedRowCounts>* deleted = nullptr;  // null: not searched

    std::uint64_t Rows(std::uint32_t id) const {
        const auto it = results.rowCounts.find(id);
        return it == results.rowCounts.end() ? 0 : it->second;
    }
    DeletedRowCounts Deleted(std::uint32_t id) const {
        const auto it = deleted->find(id);
        return it == deleted->end() ? DeletedRowCounts{} : it->second;
    }
};

// What the tree prints beside a table: its catalog count, what was lost of it and its deleted rows.
std::string RowsNote(const TableFigures& figures, const TreeItem& item) {
    if (item.itemData == 0) return {};
    const unsigned long long rows = figures.Rows(item.itemData);
    const auto account = figures.accounts.find(item.itemData);
    const std::string losses =
        account == figures.accounts.end() ? std::string() : TerminalText(AccountNote(account->second));
    const std::string deleted =
        figures.deleted == nullptr ? std::string() : TerminalText(DeletedRowsNote(figures.Deleted(item.itemData)));
    return "  (" + std::to_string(rows) + (rows == 1 ? " row" : " rows") + losses + deleted + ")";
}

void PrintText(const TableFigures& figures, const TreeItem& item, int depth) {
    std::printf("%*s%s%s\n", depth * 2, "", TerminalText(item.text).c_str(), RowsNote(figures, item).c_str());
    for (const TreeItem& child : item.children) PrintText(figures, child, depth + 1);
}

void PrintJsonAccount(const TableAccount& account) {
    const std::string catalogRows = account.catalogRows ? std::to_string(*account.catalogRows) : "null";
    std::printf(", \"catalogRows\": %s, \"rowsRecovered\": %llu, \"recordsNotDecodable\": %llu, "
                "\"pagesUnreadable\": %llu, \"incomplete\": %s",
                catalogRows.c_str(), static_cast<unsigned long long>(account.rowsRecovered),
                static_cast<unsigned long long>(account.recordsNotDecodable),
                static_cast<unsigned long long>(account.pagesUnreadable), account.Incomplete() ? "true" : "false");
}

void PrintJsonDeleted(const DeletedRowCounts& counts) {
    std::printf(", \"deletedRows\": {\"ghost\": %llu, \"unreferenced\": %llu, \"deallocatedPage\": %llu, "
                "\"unknownObject\": %llu, \"searched\": %s}",
                static_cast<unsigned long long>(counts.ghost), static_cast<unsigned long long>(counts.unreferenced),
                static_cast<unsigned long long>(counts.deallocatedPage),
                static_cast<unsigned long long>(counts.unknownObject), counts.searched ? "true" : "false");
}

void PrintJson(const TableFigures& figures, const TreeItem& item, int depth) {
    const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    std::printf("%s{\"text\": %s, \"image\": %d", pad.c_str(), JsonString(ToUtf8(item.text)).c_str(), item.image);
    if (item.itemData != 0) {
        std::printf(", \"objectId\": %u, \"bold\": %s, \"rows\": %llu", item.itemData, item.bold ? "true" : "false",
                    static_cast<unsigned long long>(figures.Rows(item.itemData)));
        const auto account = figures.accounts.find(item.itemData);
        if (account != figures.accounts.end()) {
            PrintJsonAccount(account->second);
            if (figures.deleted != nullptr) PrintJsonDeleted(figures.Deleted(item.itemData));
        }
    }
    if (item.children.empty()) {
        std::printf(", \"children\": []}");
        return;
    }
    std::printf(", \"children\": [\n");
    for (std::size_t i = 0; i < item.children.size(); ++i) {
        PrintJson(figures, item.children[i], depth + 1);
        std::printf(i + 1 < item.children.size() ? ",\n" : "\n");
    }
    std::printf("%s]}", pad.c_str());
}

std::string PagesNote(const DroppedObject& object) {
    std::string note = std::to_string(object.pages.size()) + (object.pages.size() == 1 ? " page" : " pages");
    if (object.deallocatedPages != 0) note += ", " + std::to_string(object.deallocatedPages) + " deallocated";
    return note;
}

void PrintDroppedText(const std::vector<DroppedObjectRows>& listing) {
    std::printf("  %s(%zu)\n", TerminalText(kDroppedObjectsNode).c_str(), listing.size());
    for (const DroppedObjectRows& entry : listing) {
        std::printf("    %s  (%s%s%s; %s, %s)\n", TerminalText(entry.object.name).c_str(),
                    std::to_string(entry.rows.Total()).c_str(), entry.rows.Total() == 1 ? " row" : " rows",
                    TerminalText(DeletedRowsNote(entry.rows)).c_str(), PagesNote(entry.object).c_str(),
                    entry.object.catalogObjectId == 0                ? "raw columns"
                    : entry.object.layoutFromDeletedCatalogRows ? "columns from deleted catalog rows"
                                                                 : "columns from the catalog");
    }
}

void PrintDroppedJson(const std::vector<DroppedObjectRows>& listing) {
    std::printf("\"droppedObjects\": [");
    for (std::size_t k = 0; k < listing.size(); ++k) {
        const DroppedObjectRows& entry = listing[k];
        const bool raw = entry.object.catalogObjectId == 0;
        const char* layout = raw                                          ? "raw"
                             : entry.object.layoutFromDeletedCatalogRows ? "deleted catalog rows"
                                                                         : "catalog";
        std::printf("%s\n  {\"name\": %s, \"headerObjectId\": %u, \"allocationUnit\": %llu, \"catalogObjectId\": %s, "
                    "\"layout\": \"%s\", \"pages\": %zu, \"deallocatedPages\": %zu",
                    k == 0 ? "" : ",", JsonString(ToUtf8(entry.object.name)).c_str(), entry.object.headerObjectId,
                    static_cast<unsigned long long>(entry.object.allocationUnit),
                    raw ? "null" : std::to_string(entry.object.catalogObjectId).c_str(), layout,
                    entry.object.pages.size(), entry.object.deallocatedPages);
        PrintJsonDeleted(entry.rows);
        std::printf("}");
    }
    std::printf("%s],\n", listing.empty() ? "" : "\n");
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
    RecoveryOptions options;
    bool json = false;
    bool deleted = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (ParseRecoveryOption(args, i, options, error)) {
            if (!error.empty()) {
                PrintError("list: " + error);
                return kExitUsage;
            }
            continue;
        }
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--deleted") {
            deleted = true;
        } else if (args[i].starts_with("-") && args[i] != "-") {
            PrintError("list: unknown option '" + args[i] + "'; see 'pendrel-cli list --help'");
            return kExitUsage;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty() && options.secondaryFiles.empty()) {
        PrintError("list: expects a FILE; see 'pendrel-cli list --help'");
        return kExitUsage;
    }

    RecoveryRun run(options);
    if (!run.Recover(files)) return kExitFailure;
    CVantorSQLParser& session = run.Session();
    const CatalogResults& results = session.Results();
    if (results.objects.empty() && !run.Stopped()) {
        PrintError(TerminalText(kNoObjectsMessage));
        return kExitFailure;
    }
    // Every table's pages are read for its account; a stop leaves the tables not reached without one.
    if (!run.Stopped()) AccountUserTables(session);
    PrintAbsentFiles(session);
    std::map<std::uint32_t, DeletedRowCounts> deletedRows;
    std::vector<DroppedObjectRows> dropped;
    if (deleted && !run.Stopped()) {
        deletedRows = CountDeletedRowsOfUserTables(session);
        dropped = CountDroppedObjectRows(session);
    }
    const TableAccounts& accounts = session.Accounts();
    const TableFigures figures{results, accounts, deleted ? &deletedRows : nullptr};
    const AccountTotals losses = TotalAccounts(accounts);
    const ObjectTree tree = BuildObjectTree(results, FromUtf8(session.SourcePath().string()));
    if (json) {
        std::printf("{\"file\": %s, \"version\": \"%s\", \"stopped\": %s, \"incompleteTables\": %zu,\n",
                    JsonString(session.SourcePath().string()).c_str(), std::string(VersionLabel(session.version)).c_str(),
                    run.Stopped() ? "true" : "false", losses.incompleteTables);
        if (deleted) PrintDroppedJson(dropped);
        std::printf("\"tree\":\n");
        PrintJson(figures, tree.root, 1);
        std::printf("\n}\n");
    } else {
        PrintText(figures, tree.root, 0);
        if (deleted) PrintDroppedText(dropped);
    }
    if (run.Stopped()) {
        PrintError("the run was stopped (Ctrl+C); the list shows what was found before the stop" +
                   std::string(results.objects.empty() ? ": no object yet" : ""));
        return 130;
    }
    if (losses.Lossy()) {
        PrintError("the file's damage cost data: " + TerminalText(DamageNotice(losses, false)));
        return kExitLosses;
    }
    return kExitOk;
}

}  // namespace pendrel::cli
