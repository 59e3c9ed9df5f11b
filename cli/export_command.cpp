// pendrel-cli export: saves the recovered objects as batch files into a folder, or
// executes the same statements on a SQL Server database.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "cli/command.h"
#include "cli/export_server.h"
#include "cli/recovery.h"
#include "cli/terminal.h"
#include "convert/utf.h"
#include "engine/object_tree.h"
#include "export/save_format.h"
#include "export/save_run.h"
#include "export/save_run_folder.h"
#include "export/log_manager.h"
#include "export/save_run_report.h"
#include "platform/folder_lock.h"

namespace pendrel::cli {
namespace {

struct ExportOptions {
    RecoveryOptions recovery;
    const SaveFormat* format = &ScriptsFormat();
    std::optional<std::filesystem::path> out;
    std::vector<std::u16string> objects;
    bool withoutIdentity = false;
    bool deletedRows = false;
    ServerOptions server;
    std::vector<std::string> positional;
};

std::optional<int> ParseExportArgs(const std::vector<std::string>& args, ExportOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (ParseRecoveryOption(args, i, options.recovery, error)) {
            if (!error.empty()) {
                PrintError("export: " + error);
                return kExitUsage;
            }
            continue;
        }
        if (ParseServerOption(args, i, options.server, error)) {
            if (!error.empty()) {
                PrintError("export: " + error);
                return kExitUsage;
            }
            continue;
        }
        const std::string& arg = args[i];
        if (arg == "--out") {
            if (i + 1 >= args.size()) {
                PrintError("export: --out needs a folder");
                return kExitUsage;
            }
            options.out = args[++i];
        } else if (arg == "--objects") {
            // Every following argument up to the next option is an object name.
            const std::size_t before = options.objects.size();
            while (i + 1 < args.size() && !args[i + 1].starts_with("--")) options.objects.push_back(FromUtf8(args[++i]));
            if (options.objects.size() == before) {
                PrintError("export: --objects needs at least one object name");
                return kExitUsage;
            }
        } else if (arg == "--format") {
            const std::string value = i + 1 < args.size() ? args[++i] : std::string();
            options.format = FindSaveFormat(value);
            if (options.format == nullptr) {
                PrintError("export: --format takes " + SaveFormatNames(nullptr, "or") +
                           (value.empty() ? "" : ", not '" + value + "'"));
                return kExitUsage;
            }
        } else if (arg == "--without-identity") {
            options.withoutIdentity = true;
        } else if (arg == "--deleted") {
            options.deletedRows = true;
        } else if (arg.starts_with("-") && arg != "-") {
            PrintError("export: unknown option '" + arg + "'; see 'pendrel-cli export --help'");
            return kExitUsage;
        } else {
            options.positional.push_back(arg);
        }
    }
    if (options.positional.empty()) {
        PrintError("export: expects a FILE; see 'pendrel-cli export --help'");
        return kExitUsage;
    }
    if (const std::optional<std::string> problem = ServerOptionsProblem(options.server)) {
        PrintError("export: " + *problem + "; see 'pendrel-cli export --help'");
        return kExitUsage;
    }
    if (const auto refusal = SaveFormatRefusal(*options.format, options.server.SavesToDatabase(), options.deletedRows)) {
        PrintError("export: " + *refusal);
        return kExitUsage;
    }
    if (!options.out && !options.server.SavesToDatabase()) {
        PrintError("export: --out DIR is required: the folder that receives the scripts");
        return kExitUsage;
    }
    return std::nullopt;
}

// The folder as the scripts will name it (BULK INSERT reads the bulk files by full
// path), after the saving-folder checks; nothing when it cannot be used.
std::optional<std::filesystem::path> UsableFolder(const std::filesystem::path& out) {
    std::filesystem::path folder = out;
    std::error_code error;
    if (!out.empty()) folder = std::filesystem::absolute(out, error).lexically_normal();
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    // A missing folder is made, its last component only: a mistyped parent is reported,
    // not created.
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error)) &&
        std::filesystem::is_directory(folder.parent_path(), error)) {
        std::filesystem::create_directory(folder, error);
    }
    if (const auto problem = SavingFolderProblem(folder)) {
        PrintError("export: " + TerminalText(*problem) + "\n(--out '" + out.string() +
                   "' must name a folder, or a new folder inside an existing one, of at most " +
                   std::to_string(kSavingFolderMaxLength) + " characters)");
        return std::nullopt;
    }
    return folder;
}

// Holds the folder for the run, so that a second run into it is refused rather than
// writing every row a second time; then checks it holds no scripts of an earlier save.
bool LockFolder(const std::filesystem::path& folder, bool forScripts, FolderLock& lock) {
    std::string error;
    if (lock.Acquire(folder, error) != FolderLock::Result::Locked) {
        PrintError("export: " + error);
        return false;
    }
    if (!forScripts) return true;
    // A file-format save leaves its manifest; a new one would overwrite its files.
    const std::vector<std::filesystem::path> earlier = EarlierSaveFiles(folder);
    if (!earlier.empty()) {
        PrintError("export: " + folder.string() + " already holds " +
                   (earlier.front().filename() == "tables.json" ? "files" : "scripts") + " of an earlier save (" +
                   earlier.front().filename().string() + (earlier.size() > 1 ? ", ..." : "") +
                   "); a new save would append to them. Choose an empty folder.");
        return false;
    }
    return true;
}

// The SQLite database file: new, in an existing folder, which keeps the error log.
std::optional<std::filesystem::path> NewDatabaseFile(const std::filesystem::path& out) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(out, error).lexically_normal();
    if (error || !file.has_filename() || !std::filesystem::is_directory(file.parent_path(), error)) {
        PrintError("export: --out '" + out.string() + "' must name a new file in an existing folder");
        return std::nullopt;
    }
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        PrintError("export: " + file.string() + " already exists; a new save needs a new database file");
        return std::nullopt;
    }
    return file;
}

// With a database target the folder only keeps the error log: it must exist.
std::optional<std::filesystem::path> LogFolder(const std::filesystem::path& out) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(out, error).lexically_normal();
    if (error || !std::filesystem::is_directory(folder, error)) {
        PrintError("export: --out '" + out.string() + "' must name an existing folder");
        return std::nullopt;
    }
    return folder;
}

// One line on stderr, redrawn per object, when stderr is a terminal.
class SaveProgressBar {
public:
    SaveProgressBar() : draw_(::isatty(2) == 1) {}
    ~SaveProgressBar() { Finish(); }
    SaveProgressBar(const SaveProgressBar&) = delete;
    SaveProgressBar& operator=(const SaveProgressBar&) = delete;

    void Draw(std::size_t done, std::size_t total, const SaveItem& next) {
        if (!draw_) return;
        constexpr int kWidth = 30;
        const std::size_t percent = total == 0 ? 100 : done * 100 / total;
        const int filled = static_cast<int>(percent * kWidth / 100);
        std::string name = ToUtf8(next.name);
        if (name.size() > 40) name = name.substr(0, 37) + "...";
        std::fprintf(stderr, "\r\033[KSaving objects [%.*s%*s] %3zu%%  %s", filled, "##############################",
                     kWidth - filled, "", percent, name.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void Finish() {
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    bool draw_;
    bool drawn_ = false;
};

}  // namespace

int RunExport(const std::vector<std::string>& args) {
    ExportOptions options;
    if (const auto exit = ParseExportArgs(args, options)) return *exit;
    const std::string& file = options.positional[0];
    const bool toDatabase = options.server.SavesToDatabase();
    std::optional<std::filesystem::path> folder;
    FolderLock folderLock;
    std::optional<std::filesystem::path> databaseFile;
    if (options.format->target == SaveFormatTarget::NewFile) {
        databaseFile = NewDatabaseFile(*options.out);
        if (!databaseFile) return kExitFailure;
        folder = databaseFile->parent_path();
        if (!LockFolder(*folder, false, folderLock)) return kExitFailure;
    } else if (options.out) {
        folder = toDatabase ? LogFolder(*options.out) : UsableFolder(*options.out);
        if (!folder || !LockFolder(*folder, !toDatabase, folderLock)) return kExitFailure;
    }
    // The connection is tested before the recovery, as the saving-mode dialog tests it.
    std::unique_ptr<CADODataBase> connection;
    if (toDatabase) {
        connection = ConnectToDatabase(options.server);
        if (!connection) return kExitFailure;
    }

    RecoveryRun run(options.recovery);
    if (!run.Recover(options.positional)) return kExitFailure;
    CVantorSQLParser& session = run.Session();
    if (run.Stopped()) {
        PrintStoppedDuringRecovery(session, "nothing was saved");
        return 130;
    }
    if (session.Results().objects.empty()) {
        PrintError(TerminalText(kNoObjectsMessage));
        return kExitFailure;
    }
    const ObjectTree tree = BuildObjectTree(session.Results(), FromUtf8(session.SourcePath().string()));
    std::vector<SaveItem> items;
    std::unique_ptr<ISaveSink> sink;
    if (!options.format->IsScripts()) sink = options.format->makeSink(databaseFile ? *databaseFile : *folder);
    if (options.objects.empty()) {
        items = AllSaveItems(tree);
    } else {
        std::vector<std::u16string> unknown;
        items = NamedSaveItems(tree, options.objects, unknown);
        if (!unknown.empty()) {
            std::string names;
            for (const std::u16string& name : unknown) names += (names.empty() ? "'" : ", '") + ToUtf8(name) + "'";
            PrintError("export: no object named " + names + " in " + file + "; run 'pendrel-cli list " + file +
                       "' to see the names");
            return kExitFailure;
        }
    }
    // Showing the type catalog sets the code page of char and varchar values, as
    // the desktop program does after each recovery.
    session.ShowCatalogTable(session.IsSql2000() ? u"dbo.systypes" : u"sys.sysscalartypes", nullptr, nullptr, false);

    KeepItemsTheFormatSaves(*options.format, items);
    SaveTarget target;
    target.batchFileMode = !toDatabase;
    if (!toDatabase) target.savingFolder = *folder;
    target.connection = connection.get();
    target.withoutIdentity = options.withoutIdentity;
    target.deletedRows = options.deletedRows;
    target.sink = sink.get();
    SaveProgressBar bar;
    SaveReport report = RunSave(session, target, items, [&bar](std::size_t done, std::size_t total,
                                                               const SaveItem& next) { bar.Draw(done, total, next); });
    bar.Finish();
    // The temporary folder goes when the command ends: the error log stays beside the
    // scripts or, when it cannot be written there, beside the temporary folder, and the
    // report names the place where it really is.
    std::string logError;
    if (!report.errorLines.empty() && folder) {
        if (const auto kept = KeepErrorLog(report.errorLog, *folder, run.TemporaryParent(), logError)) {
            report.errorLog = *kept;
        }
    }
    std::fputs(TerminalText(CompletionReportText(report)).c_str(), stdout);
    PrintAbsentFiles(session);
    if (!logError.empty()) PrintError("the error log: " + logError);
    if (run.Stopped()) {
        PrintError(toDatabase ? "the save was stopped; the database holds what was sent before the stop"
                              : "the save was stopped; the scripts hold what was written before the stop");
        return 130;
    }
    if (report.stopped) {
        PrintError("the save ended early: " + (report.fileError.empty() ? std::string("stop requested") : report.fileError));
        return kExitFailure;
    }
    if (!report.outputErrors.empty()) {
        PrintError("the save is incomplete: " + report.outputErrors.front());
        return kExitFailure;
    }
    if (report.lostLogLines != 0) {
        PrintError("the save is incomplete: error lines could not be logged (" + report.logError + ")");
        return kExitFailure;
    }
    if (!logError.empty()) return kExitFailure;
    if (const AccountTotals losses = report.Losses(); losses.Lossy()) {
        PrintError("the save completed with losses: " + TerminalText(DamageNotice(losses)));
        return kExitLosses;
    }
    return kExitOk;
}

}  // namespace pendrel::cli
