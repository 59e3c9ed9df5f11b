#include "cli/recovery.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "cli/source_file.h"
#include "cli/terminal.h"
#include "convert/utf.h"
#include "engine/data_file_check.h"
#include "engine/object_tree.h"
#include "engine/table_fetch.h"
#include "platform/folders.h"

namespace pendrel::cli {
namespace {

volatile std::sig_atomic_t gStopRequested = 0;

extern "C" void OnInterrupt(int) { gStopRequested = 1; }

void InstallInterruptHandler() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

const char* const kRecoveryOptionsHelp =
    "Recovery options:\n"
    "  --sql-version auto|2000|2005|2008\n"
    "                       catalog layout of the file (default: auto, from the boot page's\n"
    "                       version or, where that says too little, from the catalog pages;\n"
    "                       2008 also serves 2008 R2, 2012 to 2019, 2022 and later files)\n"
    "  --scan standard|advanced\n"
    "                       keep catalog rows in memory (standard, default) or in row\n"
    "                       files in the temporary folder (advanced, for very large catalogs)\n"
    "  --temp DIR           folder for temporary files (default: the system's). Each run\n"
    "                       works in a fresh folder of its own inside it, removed when the\n"
    "                       run ends; DIR itself is created when missing, but not its parent\n"
    "  --strict-page-ids    refuse pages that do not carry their own page number\n"
    "  --ndf FILE           a secondary data file of the database (repeatable); the\n"
    "                       files may also be given as further FILEs, in any order\n";

bool ParseRecoveryOption(const std::vector<std::string>& args, std::size_t& i, RecoveryOptions& options,
                         std::string& error) {
    const std::string& arg = args[i];
    auto value = [&](std::string_view name) -> const std::string* {
        if (i + 1 >= args.size()) {
            error = std::string(name) + " needs a value";
            return nullptr;
        }
        return &args[++i];
    };
    if (arg == "--sql-version") {
        const std::string* v = value(arg);
        if (v == nullptr) return true;
        if (*v == "auto") options.version = SqlVersion::AutoDetect;
        else if (*v == "2000") options.version = SqlVersion::Sql2000;
        else if (*v == "2005") options.version = SqlVersion::Sql2005;
        else if (*v == "2008") options.version = SqlVersion::Sql2008;
        else error = "--sql-version must be auto, 2000, 2005 or 2008, not '" + *v + "'";
        return true;
    }
    if (arg == "--scan") {
        const std::string* v = value(arg);
        if (v == nullptr) return true;
        if (*v == "standard") options.scanMode = ScanMode::Standard;
        else if (*v == "advanced") options.scanMode = ScanMode::Advanced;
        else error = "--scan must be standard or advanced, not '" + *v + "'";
        return true;
    }
    if (arg == "--temp") {
        const std::string* v = value(arg);
        if (v != nullptr) options.tempParent = *v;
        return true;
    }
    if (arg == "--ndf") {
        const std::string* v = value(arg);
        if (v != nullptr) options.secondaryFiles.emplace_back(*v);
        return true;
    }
    if (arg == "--strict-page-ids") {
        options.strictPageIds = true;
        return true;
    }
    return false;
}

void PrintAbsentFiles(const CVantorSQLParser& session) {
    for (const std::u16string& line : AbsentFileLines(session)) PrintError("warning: " + TerminalText(line));
}

void PrintStoppedDuringRecovery(const CVantorSQLParser& session, std::string_view outcome) {
    const ObjectTree tree = BuildObjectTree(session.Results(), FromUtf8(session.SourcePath().string()));
    std::string found;
    for (const TreeItem& category : tree.root.children) {
        if (!category.children.empty()) found += "\n  " + TerminalText(category.text);
    }
    PrintError("the run was stopped (Ctrl+C) while the file was being read; " + std::string(outcome) +
               (found.empty() ? "\nNo object was found before the stop." : "\nFound before the stop:" + found));
}

std::string TerminalText(std::u16string_view text) {
    std::string out = ToUtf8(text);
    std::string cleaned;
    cleaned.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
        cleaned.push_back(out[i]);
    }
    return cleaned;
}

// Draws the progress bar on stderr when it is a terminal.
class RecoveryRun::Owner : public ISessionOwner {
public:
    explicit Owner(std::filesystem::path temp) : temp_(std::move(temp)), draw_(::isatty(2) == 1) {}
    ~Owner() override { Finish(); }

    std::intptr_t SendMessage(UserMessage message, std::uintptr_t, std::intptr_t lParam) override {
        if (message == UM_PROGRESSPHASE) {
            total_ = lParam > 0 ? static_cast<std::uint64_t>(lParam) : 1;
            done_ = 0;
            ++phase_;
            Draw();
        } else if (message == UM_PROGRESSSTEP) {
            ++done_;
            Draw();
        }
        return 0;
    }
    // A full disk during an export asks to stop the run, as the Stop button does.
    void PostMessage(UserMessage message, std::uintptr_t, std::intptr_t) override {
        if (message != UM_ABORTPROCESS) return;
        aborted_ = true;
        CLogManager(CFileManager(temp_).ColumnInfoFilePath("ErrorLog.txt")).LogLine(u"Process aborted.");
    }
    std::filesystem::path TemporaryFolder() override { return temp_; }
    bool Aborted() const { return aborted_; }

    void Finish() {
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    void Draw() {
        if (!draw_) return;
        const std::uint64_t percent = total_ == 0 ? 0 : std::min<std::uint64_t>(100, done_ * 100 / total_);
        if (percent == lastPercent_ && phase_ == lastPhase_) return;
        lastPercent_ = percent;
        lastPhase_ = phase_;
        constexpr int kWidth = 40;
        const int filled = static_cast<int>(percent * kWidth / 100);
        std::fprintf(stderr, "\r%s [%.*s%*s] %3llu%%", phase_ <= 1 ? "Retrieving database objects" : "Retrieving columns information",
                     filled, "########################################", kWidth - filled, "",
                     static_cast<unsigned long long>(percent));
        std::fflush(stderr);
        drawn_ = true;
    }

    std::filesystem::path temp_;
    bool aborted_ = false;
    bool draw_;
    bool drawn_ = false;
    std::uint64_t total_ = 1;
    std::uint64_t done_ = 0;
    int phase_ = 0;
    std::uint64_t lastPercent_ = 101;
    int lastPhase_ = -1;
};

RecoveryRun::RecoveryRun(RecoveryOptions options) : options_(std::move(options)) {}

RecoveryRun::~RecoveryRun() {
    session_.reset();
    owner_.reset();
    if (!runFolder_.empty()) DeleteFolderTree(runFolder_);
    // Only an empty folder goes: whatever else was put there meanwhile stays.
    if (removeTempParent_) ::rmdir(tempParent_.c_str());
}

bool RecoveryRun::Stopped() const { return gStopRequested != 0; }

bool RecoveryRun::Recover(const std::filesystem::path& file) {
    return Recover(std::vector<std::string>{file.string()});
}

bool RecoveryRun::Recover(const std::vector<std::string>& given) {
    std::vector<std::filesystem::path> files(given.begin(), given.end());
    files.insert(files.end(), options_.secondaryFiles.begin(), options_.secondaryFiles.end());
    for (const std::filesystem::path& one : files) {
        // The same checks as 'info', so that bad input gets a precise message.
        CFile64 probe;
        std::string error;
        if (!OpenSourceFile(one, probe, error)) {
            PrintError(error);
            return false;
        }
    }
    // Ctrl+C from here on stops the run and keeps what it found.
    InstallInterruptHandler();
    std::string error;
    std::error_code ec;
    tempParent_ = options_.tempParent.empty() ? std::filesystem::temp_directory_path(ec) : options_.tempParent;
    if (!options_.tempParent.empty() && !CreateFolder(tempParent_, removeTempParent_, error)) {
        PrintError("--temp: " + error);
        return false;
    }
    // A folder of its own, so that runs sharing --temp never meet each other's files.
    runFolder_ = MakeFreshFolder(tempParent_, "pendrel-", error);
    if (runFolder_.empty()) {
        PrintError(error);
        return false;
    }
    tempFolder_ = runFolder_ / "VantorTempData";
    if (!CreateFolderPath(tempFolder_)) {
        PrintError("cannot create the temporary folder " + tempFolder_.string());
        return false;
    }

    owner_ = std::make_unique<Owner>(tempFolder_);
    session_ = std::make_unique<CVantorSQLParser>();
    session_->version = options_.version;
    session_->scanMode = options_.scanMode;
    session_->considerAllPagesCorrupted = !options_.strictPageIds;
    session_->owner = owner_.get();
    session_->progressCallback = [owner = owner_.get()] { return gStopRequested != 0 || owner->Aborted(); };

    const bool parsed = session_->Parse(files);
    // The primary file, wherever it was given.
    const std::filesystem::path file = session_->SourcePath().empty() ? files.front() : session_->SourcePath();
    owner_->Finish();
    // A layout told from the catalog or guessed from an unfamiliar number is said
    // here as well as in the error log, which goes with the temporary folder.
    const std::optional<LayoutDecision>& layout = session_->Layout();
    if (layout && layout->Noteworthy()) {
        PrintError(std::string(layout->IsWarning() ? "warning: " : "note: ") + "catalog layout: " + layout->Explanation());
    }
    // The user's stop is no failure: the command shows what was found before it.
    if (Stopped()) return true;
    if (!parsed) {
        if (!session_->ErrorText().empty()) {
            std::string text = TerminalText(session_->ErrorText());
            if (session_->ErrorText() == kAutoDetectError) {
                // Another layout cannot help a file that has nothing of a data file.
                if (!LooksLikeDataFile(file)) {
                    text = TerminalText(kNotADataFileMessage);
                } else {
                    text += "\n(choose the layout with --sql-version 2000, 2005 or 2008)";
                }
            }
            PrintError(text);
        } else {
            PrintError("stopped before the recovery began");
        }
        return false;
    }
    if (session_->Results().objects.empty() && !LooksLikeDataFile(file)) {
        PrintError(TerminalText(kNotADataFileMessage));
        return false;
    }
    return true;
}

}  // namespace pendrel::cli
