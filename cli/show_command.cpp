// pendrel-cli show: a table's rows as the record list shows them, or any other
// object's script as the script pane shows it.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/record_output.h"
#include "cli/recovery.h"
#include "cli/show_target.h"
#include "cli/terminal.h"
#include "convert/utf.h"
#include "engine/dropped_objects.h"
#include "engine/deleted_large_values.h"
#include "export/deleted_rows_list.h"
#include "engine/object_tree.h"
#include "export/record_cells.h"

namespace pendrel::cli {
namespace {

struct ShowOptions {
    RecoveryOptions recovery;
    RecordFormat format = RecordFormat::Table;
    int page = 1;
    bool all = false;
    bool wide = false;  // table cells whole even on a terminal
    bool deleted = false;  // the table's deleted rows instead of its live rows
    bool listOptionGiven = false;  // --page, --all, --format, --wide or --deleted, which only tables take
    std::vector<std::string> positional;
};

// Parses the arguments; returns an exit code when they are unusable.
std::optional<int> ParseShowArgs(const std::vector<std::string>& args, ShowOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (ParseRecoveryOption(args, i, options.recovery, error)) {
            if (!error.empty()) {
                PrintError("show: " + error);
                return kExitUsage;
            }
            continue;
        }
        const std::string& arg = args[i];
        if (arg == "--all") {
            options.all = true;
            options.listOptionGiven = true;
        } else if (arg == "--deleted") {
            options.deleted = true;
            options.listOptionGiven = true;
        } else if (arg == "--wide") {
            options.wide = true;
            options.listOptionGiven = true;
        } else if (arg == "--page" || arg == "--format") {
            options.listOptionGiven = true;
            if (i + 1 >= args.size()) {
                PrintError("show: " + arg + " needs a value");
                return kExitUsage;
            }
            const std::string& value = args[++i];
            if (arg == "--page") {
                char* end = nullptr;
                const long page = std::strtol(value.c_str(), &end, 10);
                if (end == value.c_str() || *end != '\0' || page < 1 || page > 1000000000) {
                    PrintError("show: --page must be a page number from 1, not '" + value + "'");
                    return kExitUsage;
                }
                options.page = static_cast<int>(page);
            } else if (value == "table") {
                options.format = RecordFormat::Table;
            } else if (value == "tsv") {
                options.format = RecordFormat::Tsv;
            } else if (value == "csv") {
                options.format = RecordFormat::Csv;
            } else if (value == "json") {
                options.format = RecordFormat::Json;
            } else {
                PrintError("show: --format must be table, tsv, csv or json, not '" + value + "'");
                return kExitUsage;
            }
        } else if (arg.starts_with("-") && arg != "-") {
            PrintError("show: unknown option '" + arg + "'; see 'pendrel-cli show --help'");
            return kExitUsage;
        } else {
            options.positional.push_back(arg);
        }
    }
    if (options.positional.size() < 2) {
        PrintError("show: expects FILE and an object name; see 'pendrel-cli show --help'");
        return kExitUsage;
    }
    if (options.all && options.page != 1) {
        PrintError("show: --all and --page cannot be combined");
        return kExitUsage;
    }
    if (options.deleted && options.page != 1) {
        PrintError("show: --deleted prints every deleted row; it takes no --page");
        return kExitUsage;
    }
    return std::nullopt;
}

// The script pane of the command line: keeps the text it is given.
class ScriptCollector : public IScriptPaneSink {
public:
    void ShowScript(std::u16string_view text) override { text_ = text; }
    const std::u16string& Text() const { return text_; }

private:
    std::u16string text_;
};

std::string TargetList(const std::vector<ShowTarget>& targets) {
    std::string text;
    for (const ShowTarget& target : targets) text += "\n  " + TerminalText(target.where);
    return text;
}

// The one object the name means; prints why not and gives nothing otherwise.
std::optional<ShowTarget> ResolveTarget(const CVantorSQLParser& session, const ShowOptions& options) {
    const std::string& file = options.positional[0];
    const std::string& given = options.positional.back();
    const ObjectTree tree = BuildObjectTree(session.Results(), FromUtf8(session.SourcePath().string()));
    const std::vector<ShowTarget> targets = FindShowTargets(tree, FromUtf8(given));
    if (targets.empty()) {
        PrintError("show: no object named '" + given + "' in " + file + "; run 'pendrel-cli list " + file +
                   "' to see the names (a key, check or default as TABLE/NAME, such as dbo.Orders/PK_Orders)");
        return std::nullopt;
    }
    if (targets.size() > 1) {
        PrintError("show: '" + given + "' names more than one object in " + file + ":" + TargetList(targets) +
                   "\nrun 'pendrel-cli list " + file + "' and give one of them as TABLE/NAME or by its full name");
        return std::nullopt;
    }
    return targets.front();
}

// The object's script as the script pane shows it.
int PrintScript(CVantorSQLParser& session, const ShowTarget& target) {
    ScriptCollector pane;
    session.ShowObject(target.name, nullptr, &pane, target.kind, target.table, false);
    std::string text = TerminalText(pane.Text());
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

// Shows the type catalog without rows, as the desktop program does after each
// recovery: it sets the code page of char and varchar values.
void ApplyTypeCatalog(CVantorSQLParser& session) {
    session.ShowCatalogTable(session.IsSql2000() ? u"dbo.systypes" : u"sys.sysscalartypes", nullptr, nullptr, false);
}

// Prints the deleted rows the list holds, with their origin before their values, and
// the large values that had to be NULL: under the rows, or on stderr when the rows are data.
int PrintRowsWithOrigin(const RecordCollector& records, const DeletedRowCounts& counts, const ShowOptions& options) {
    const std::size_t lineWidth = options.format == RecordFormat::Table && !options.wide ? TerminalColumns() : 0;
    PrintRecords(stdout, options.format, records.Columns(), records.Rows(), true, lineWidth);
    if (options.format == RecordFormat::Table) std::printf("\n%zu Deleted Records\n", records.RowCount());
    for (const auto& [column, count] : counts.nullLargeValues) {
        const std::string line = TerminalText(LostLargeValuesLine(column, count));
        if (options.format == RecordFormat::Table) {
            std::printf("%s\n", line.c_str());
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    return kExitOk;
}

// The table's deleted rows, every one.
int PrintDeletedRows(CVantorSQLParser& session, const ShowTarget& target, const ShowOptions& options) {
    RecordCollector records(options.format);
    const DeletedRowCounts counts = ListDeletedRows(session, target.name, records);
    return PrintRowsWithOrigin(records, counts, options);
}

// The name of the dropped or unknown object the user gave, with or without "dbo.".
std::u16string DroppedObjectName(const std::string& given) {
    return FromUtf8(given.starts_with("dbo.") ? given.substr(4) : given);
}

int PrintDroppedObjectRows(CVantorSQLParser& session, const DroppedObject& object, const ShowOptions& options) {
    RecordCollector records(options.format);
    const DeletedRowCounts counts = ListDroppedObjectRows(session, object, records);
    return PrintRowsWithOrigin(records, counts, options);
}

}  // namespace

int RunShow(const std::vector<std::string>& args) {
    ShowOptions options;
    if (const auto exit = ParseShowArgs(args, options)) return *exit;
    // Every argument before the object's name is a file of the database.
    const std::vector<std::string> files(options.positional.begin(), options.positional.end() - 1);

    RecoveryRun run(options.recovery);
    if (!run.Recover(files)) return kExitFailure;
    CVantorSQLParser& session = run.Session();
    if (run.Stopped()) {
        PrintStoppedDuringRecovery(session, "nothing is shown");
        return 130;
    }
    if (session.Results().objects.empty()) {
        PrintError(TerminalText(kNoObjectsMessage));
        return kExitFailure;
    }
    // A dropped or unknown object has deleted rows only, and no place in the tree.
    if (options.deleted) {
        const std::u16string droppedName = DroppedObjectName(options.positional[1]);
        if (const std::optional<DroppedObject> dropped = FindDroppedObject(session, droppedName)) {
            ApplyTypeCatalog(session);
            const int exit = PrintDroppedObjectRows(session, *dropped, options);
            if (!run.Stopped()) return exit;
            PrintError("the run was stopped; the rows shown are those read before the stop");
            return 130;
        }
    }
    const std::optional<ShowTarget> target = ResolveTarget(session, options);
    if (!target) return kExitFailure;
    if (target->kind != ObjectKind::Table) {
        if (options.listOptionGiven) {
            PrintError("show: --page, --all, --format, --wide and --deleted apply to tables; '" + options.positional[1] + "' is not one");
            return kExitUsage;
        }
        return PrintScript(session, *target);
    }
    ApplyTypeCatalog(session);
    if (options.deleted) {
        const int exit = PrintDeletedRows(session, *target, options);
        if (!run.Stopped()) return exit;
        PrintError("the run was stopped; the rows shown are those read before the stop");
        return 130;
    }

    RecordCollector records(options.format);
    session.ShowObject(target->name, &records, nullptr, ObjectKind::Table, u"", false);
    int pageNumber = 1;
    bool headerPrinted = false;
    std::size_t total = 0;
    const std::size_t lineWidth = options.format == RecordFormat::Table && !options.wide ? TerminalColumns() : 0;
    auto emit = [&] {
        PrintRecords(stdout, options.format, records.Columns(), records.Rows(), !headerPrinted, lineWidth);
        headerPrinted = true;
        total += records.RowCount();
    };
    if (options.all) {
        emit();
        while (!run.Stopped() && session.Preview().hasMore && session.SelectPreviewPage(CVantorSQLParser::PageMove::Next)) {
            records.ClearRows();
            session.LoadPage(&records, true);
            emit();
        }
    } else {
        while (pageNumber < options.page && session.Preview().hasMore &&
               session.SelectPreviewPage(CVantorSQLParser::PageMove::Next)) {
            records.ClearRows();
            session.LoadPage(&records, true);
            ++pageNumber;
            if (run.Stopped()) break;
        }
        if (pageNumber < options.page) {
            PrintError("show: the table has " + std::to_string(pageNumber) + " list page" + (pageNumber == 1 ? "" : "s") +
                       " of 500 rows; there is no page " + std::to_string(options.page));
            return kExitFailure;
        }
        emit();
    }
    if (options.format == RecordFormat::Table) {
        if (options.all) {
            std::printf("\n%zu Records\n", total);
        } else {
            const std::string more =
                session.Preview().hasMore ? "    (more: --page " + std::to_string(pageNumber + 1) + ")" : "";
            std::printf("\n%s    Page %d%s\n", RecordRangeText(records.RowCount(), pageNumber).c_str(), pageNumber,
                        more.c_str());
        }
    }
    if (run.Stopped()) {
        PrintError("the run was stopped; the rows shown are those read before the stop");
        return 130;
    }
    return kExitOk;
}

}  // namespace pendrel::cli
