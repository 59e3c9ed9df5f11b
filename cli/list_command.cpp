// pendrel-cli list: the object tree of a recovery.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/json.h"
#include "cli/recovery.h"
#include "cli/terminal.h"
#include "convert/utf.h"
#include "engine/object_tree.h"

namespace pendrel::cli {
namespace {

std::string RowsNote(const CatalogResults& results, const TreeItem& item) {
    if (item.itemData == 0) return {};
    auto it = results.rowCounts.find(item.itemData);
    const unsigned long long rows = it == results.rowCounts.end() ? 0 : it->second;
    return "  (" + std::to_string(rows) + (rows == 1 ? " row)" : " rows)");
}

void PrintText(const CatalogResults& results, const TreeItem& item, int depth) {
    std::printf("%*s%s%s\n", depth * 2, "", TerminalText(item.text).c_str(), RowsNote(results, item).c_str());
    for (const TreeItem& child : item.children) PrintText(results, child, depth + 1);
}

void PrintJson(const CatalogResults& results, const TreeItem& item, int depth) {
    const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    std::printf("%s{\"text\": %s, \"image\": %d", pad.c_str(), JsonString(ToUtf8(item.text)).c_str(), item.image);
    if (item.itemData != 0) {
        auto it = results.rowCounts.find(item.itemData);
        std::printf(", \"objectId\": %u, \"bold\": %s, \"rows\": %llu", item.itemData, item.bold ? "true" : "false",
                    static_cast<unsigned long long>(it == results.rowCounts.end() ? 0 : it->second));
    }
    if (item.children.empty()) {
        std::printf(", \"children\": []}");
        return;
    }
    std::printf(", \"children\": [\n");
    for (std::size_t i = 0; i < item.children.size(); ++i) {
        PrintJson(results, item.children[i], depth + 1);
        std::printf(i + 1 < item.children.size() ? ",\n" : "\n");
    }
    std::printf("%s]}", pad.c_str());
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
    RecoveryOptions options;
    bool json = false;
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
        } else if (args[i].starts_with("-") && args[i] != "-") {
            PrintError("list: unknown option '" + args[i] + "'; see 'pendrel-cli list --help'");
            return kExitUsage;
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 1) {
        PrintError("list: expects exactly one FILE; see 'pendrel-cli list --help'");
        return kExitUsage;
    }

    RecoveryRun run(options);
    if (!run.Recover(files.front())) return kExitFailure;
    CVantorSQLParser& session = run.Session();
    const CatalogResults& results = session.Results();
    if (results.objects.empty() && !run.Stopped()) {
        PrintError(TerminalText(kNoObjectsMessage));
        return kExitFailure;
    }
    const ObjectTree tree = BuildObjectTree(results, FromUtf8(session.SourcePath().string()));
    if (json) {
        std::printf("{\"file\": %s, \"version\": \"%s\", \"stopped\": %s, \"tree\":\n",
                    JsonString(session.SourcePath().string()).c_str(), std::string(VersionLabel(session.version)).c_str(),
                    run.Stopped() ? "true" : "false");
        PrintJson(results, tree.root, 1);
        std::printf("\n}\n");
    } else {
        PrintText(results, tree.root, 0);
    }
    if (run.Stopped()) {
        PrintError("the run was stopped (Ctrl+C); the list shows what was found before the stop" +
                   std::string(results.objects.empty() ? ": no object yet" : ""));
        return 130;
    }
    return kExitOk;
}

}  // namespace pendrel::cli
