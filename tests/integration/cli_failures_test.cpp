// pendrel-cli runs that fail, or that meet another run, must say so: a folder that
// cannot be written, two runs sharing --out or --temp, a FIFO or device as input, a
// file of zeros given to info, a mistyped --temp and Ctrl+C during the scan.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli_runner.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "pendrel-cli-failures-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        // Readable by every user: one test runs the program as an ordinary user.
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::permissions(path_, fs::perms::owner_all, ignored);
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// pendrel-cli started in the background, its output going to files; the test acts on
// it while it runs (a signal) and then waits for it.
class Child {
public:
    Child(const std::vector<std::string>& args, const fs::path& outputFolder,
          const std::vector<std::string>& prefix = {})
        : out_(outputFolder / "stdout.txt"), err_(outputFolder / "stderr.txt") {
        std::vector<std::string> argv = prefix;
        argv.push_back(PENDREL_CLI);
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = ::fork();
        if (pid_ == 0) {
            const int in = ::open("/dev/null", O_RDONLY);
            const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(err, 2);
            std::vector<char*> pointers;
            for (std::string& arg : argv) pointers.push_back(arg.data());
            pointers.push_back(nullptr);
            ::alarm(300);  // a hung run ends on SIGALRM
            ::execvp(pointers[0], pointers.data());
            ::_exit(127);
        }
    }
    pid_t pid() const { return pid_; }
    CliResult Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        CliResult result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = ReadText(out_);
        result.err = ReadText(err_);
        return result;
    }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
};

// Bytes the process has read so far (rchar of /proc/PID/io); -1 when not readable.
long long BytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return -1;
}

// The sample followed by gigabytes of zeros that take no disk space: the scan
// meets the catalog at once and then reads on for a long while.
fs::path SampleWithALongTail(const Folder& folder) {
    const fs::path file = folder / "long.mdf";
    fs::copy_file(PENDREL_SAMPLE, file);
    fs::resize_file(file, 64ull << 30);
    return file;
}

// The exit statuses are one table in the help (and so in the manual page made from it),
// and the commands keep to it; 3 and 130 are met by the damage and Ctrl+C tests.
TEST(CliFailures, TheExitStatusesAreDocumentedInOneTable) {
    const CliResult help = RunCli({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const std::size_t table = help.out.find("Exit status:\n");
    ASSERT_NE(table, std::string::npos) << help.out;
    for (const char* line : {"\n  0    complete", "\n  1    the file cannot be used", "\n  2    usage error",
                             "\n  3    completed with losses", "\n  130  stopped with Ctrl+C"}) {
        EXPECT_NE(help.out.find(line, table), std::string::npos) << line;
    }
    EXPECT_EQ(RunCli({"info", PENDREL_SAMPLE}).exitCode, 0);
    EXPECT_EQ(RunCli({"info", "/nonexistent/file.mdf"}).exitCode, 1);
    EXPECT_EQ(RunCli({"info", "--no-such-option", PENDREL_SAMPLE}).exitCode, 2);
}

TEST(CliFailures, AFolderThatCannotBeWrittenIsRefusedAndExitsOne) {
    Folder root;
    const fs::path out = root / "read-only";
    fs::create_directory(out);
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Root writes into any folder: the run then goes as an ordinary user.
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root without setpriv to drop privileges";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    Folder logs;
    fs::permissions(logs.path(), fs::perms::all);
    Child child({"export", PENDREL_SAMPLE, "--out", out.string()}, logs.path(), prefix);
    const CliResult run = child.Wait();
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("cannot write into " + out.string() + " (Permission denied)"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find("Process Completed"), std::string::npos) << run.out;
    EXPECT_TRUE(fs::is_empty(out));
}

TEST(CliFailures, ASecondRunIntoTheSameOutputFolderIsRefused) {
    Folder out;
    const fs::path lockFile = out / ".pendrel.lock";
    {
        // Another run holds the folder.
        const int held = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const CliResult refused = RunCli({"export", PENDREL_SAMPLE, "--out", out.path().string()});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find(out.path().string() + " is in use by another run"), std::string::npos)
            << refused.err;
        EXPECT_EQ(Listing(out.path()), std::vector<std::string>{lockFile.string()});
        ::close(held);
    }
    // Once it is let go, the folder is used, and the lock goes with the run.
    const CliResult saved = RunCli({"export", PENDREL_SAMPLE, "--out", out.path().string()});
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(fs::exists(out / "Schema.sql"));
    EXPECT_FALSE(fs::exists(lockFile));
}

// Two runs sharing --temp used to work in the same folder and delete or overwrite each
// other's column layout files. A run now works in a fresh folder of its own inside
// --temp, and leaves --temp as it found it.
TEST(CliFailures, RunsSharingTheTemporaryFolderNeverMeet) {
    Folder temp;
    // What another live run keeps there.
    fs::create_directories(temp / "VantorTempData" / "COLUMNINFO");
    std::ofstream(temp / "VantorTempData" / "COLUMNINFO" / "ColumnInfo_101_Temp") << "another run's layout";
    const std::vector<std::string> before = Listing(temp.path());
    Folder alone;
    Folder shared;
    const CliResult reference = RunCli({"export", PENDREL_SAMPLE, "--out", alone.path().string()});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const CliResult run =
        RunCli({"export", PENDREL_SAMPLE, "--out", shared.path().string(), "--temp", temp.path().string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Listing(temp.path()), before);
    EXPECT_EQ(ReadText(temp / "VantorTempData" / "COLUMNINFO" / "ColumnInfo_101_Temp"), "another run's layout");
    EXPECT_EQ(ReadText(shared / "Schema.sql"), ReadText(alone / "Schema.sql"));
    EXPECT_EQ(ReadText(shared / "Object.sql"), ReadText(alone / "Object.sql"));
}

TEST(CliFailures, TheTemporaryFolderIsCreatedButNeverItsParents) {
    Folder root;
    const fs::path deep = root / "missing" / "x";
    const CliResult refused = RunCli({"list", PENDREL_SAMPLE, "--temp", deep.string()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("its parent folder " + (root / "missing").string() + " does not exist"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(root / "missing"));

    const fs::path fresh = root / "fresh";
    const CliResult made = RunCli({"list", PENDREL_SAMPLE, "--temp", fresh.string()});
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_FALSE(fs::exists(fresh)) << "the folder the run created goes with it";
}

// A FIFO without a writer used to block the open for good; devices and sockets are no
// data files either. Each is refused at once (the time limit only guards against a hang).
TEST(CliFailures, AFifoSocketOrCharacterDeviceIsRefusedWithoutBlocking) {
    Folder dir;
    const fs::path fifo = dir / "pipe.mdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const fs::path socketPath = dir / "socket.mdf";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        fs::path path;
        std::string said;
    } cases[] = {{fifo, "is a FIFO"}, {socketPath, "is a socket"}, {"/dev/zero", "is a character device"}};
    for (const auto& c : cases) {
        for (const std::string command : {"info", "list", "export"}) {
            std::vector<std::string> args = {command, c.path.string()};
            if (command == "export") args = {command, c.path.string(), "--out", dir.path().string()};
            const CliResult result = RunCli(args, {}, 60);
            EXPECT_EQ(result.exitCode, 1) << command << " " << c.path;
            EXPECT_NE(result.err.find(c.path.string() + ": " + c.said + ", not a data file"), std::string::npos)
                << result.err;
        }
    }
    ::close(listening);
}

// info decides from the first pages and the boot page: a file of a terabyte of zeros
// (a hole, no disk space) is refused at once instead of being read to its end; the
// time limit only guards against that read. Page statistics come only with --pages.
TEST(CliFailures, InfoReadsThePagesOnlyWhenAsked) {
    Folder dir;
    const fs::path zeros = dir / "zeros.mdf";
    { std::ofstream(zeros) << ""; }
    fs::resize_file(zeros, 1ull << 40);
    const CliResult refused = RunCli({"info", zeros.string()}, {}, 120);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not a SQL Server data file"), std::string::npos) << refused.err;

    const CliResult brief = RunCli({"info", PENDREL_SAMPLE});
    EXPECT_EQ(brief.exitCode, 0) << brief.err;
    EXPECT_NE(brief.out.find("Boot version:"), std::string::npos) << brief.out;
    EXPECT_EQ(brief.out.find("Pages by type"), std::string::npos) << brief.out;
    const CliResult full = RunCli({"info", "--pages", PENDREL_SAMPLE});
    EXPECT_EQ(full.exitCode, 0) << full.err;
    EXPECT_NE(full.out.find("Pages by type:\n"), std::string::npos) << full.out;
    EXPECT_NE(full.out.find("  1  data"), std::string::npos) << full.out;
}

// Files that are no database at all: another version chosen by hand cannot help them,
// so the run says what they are instead of sending the user to --sql-version.
TEST(CliFailures, AFileThatIsNoDatabaseIsToldSo) {
    Folder dir;
    const fs::path zeros = dir / "zeros.mdf";
    { std::ofstream(zeros) << ""; }
    fs::resize_file(zeros, 1ull << 30);
    const fs::path text = dir / "text.mdf";
    {
        std::ofstream out(text);
        for (int i = 0; i < 20000; ++i) out << "line " << i << " of a text that was renamed\n";
    }
    const fs::path program = dir / "program.mdf";
    fs::copy_file("/proc/self/exe", program);
    for (const fs::path& file : {zeros, text, program}) {
        for (const std::string command : {"list", "export"}) {
            std::vector<std::string> args = {command, file.string()};
            if (command == "export") {
                const fs::path out = dir / ("out-" + file.stem().string());
                fs::create_directory(out);
                args.insert(args.end(), {"--out", out.string()});
            }
            const CliResult run = RunCli(args, {}, 120);
            EXPECT_EQ(run.exitCode, 1) << command << ' ' << file;
            EXPECT_NE(run.err.find("not a SQL Server data file, or it is damaged beyond its catalog"),
                      std::string::npos)
                << command << ' ' << file << ": " << run.err;
            EXPECT_EQ(run.err.find("--sql-version"), std::string::npos) << run.err;
        }
    }
    // A data file whose boot version no layout reads, and whose catalog pages are gone so
    // that they cannot decide the layout either, still gets the advice.
    const fs::path unknown = dir / "unknown-version.mdf";
    fs::copy_file(PENDREL_SAMPLE, unknown);
    {
        std::fstream patch(unknown, std::ios::in | std::ios::out | std::ios::binary);
        std::string bootPage(8192, '\0');
        patch.seekg(9 * 8192);
        patch.read(bootPage.data(), static_cast<std::streamsize>(bootPage.size()));
        const std::string blank(8192, '\0');
        patch.seekp(0);
        for (std::uintmax_t at = 0; at < fs::file_size(unknown); at += blank.size()) patch.write(blank.data(), 8192);
        patch.seekp(9 * 8192);
        patch.write(bootPage.data(), static_cast<std::streamsize>(bootPage.size()));
        patch.seekp(9 * 8192 + 100);
        patch.write("\x64\x00", 2);  // boot version 100
    }
    const CliResult advised = RunCli({"list", unknown.string()});
    EXPECT_EQ(advised.exitCode, 1);
    EXPECT_NE(advised.err.find("--sql-version"), std::string::npos) << advised.err;
}

// Ctrl+C while the file is read: the run says the user stopped it and shows what it
// had found (it used to print "No object(s) is found ... wrong SQL version"), exit 130.
TEST(CliFailures, CtrlCDuringTheScanSaysSoAndShowsWhatWasFound) {
    Folder dir;
    const fs::path file = SampleWithALongTail(dir);
    for (const std::string command : {"list", "export"}) {
        SCOPED_TRACE(command);
        Folder out;
        std::vector<std::string> args = {command, file.string()};
        if (command == "export") args = {command, file.string(), "--out", out.path().string()};
        Child child(args, dir.path());
        // The stop comes once the scan has read well past the sample's own pages (the
        // catalog), and long before the end of the file.
        long long read = 0;
        while ((read = BytesRead(child.pid())) >= 0 && read < (256ll << 20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (read < 0) {
            ::kill(child.pid(), SIGKILL);
            child.Wait();
            GTEST_SKIP() << "/proc/PID/io cannot be read here";
        }
        ::kill(child.pid(), SIGINT);
        const CliResult run = child.Wait();
        EXPECT_EQ(run.exitCode, 130) << run.err;
        EXPECT_EQ(run.err.find("No object(s) is found"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("stopped (Ctrl+C)"), std::string::npos) << run.err;
        const std::string& shown = command == "list" ? run.out : run.err;
        EXPECT_NE(shown.find("Tables(3)"), std::string::npos) << shown;
        if (command == "export") {
            EXPECT_NE(run.err.find("nothing was saved"), std::string::npos) << run.err;
            EXPECT_TRUE(fs::is_empty(out.path()));
        }
    }
}

}  // namespace
}  // namespace pendrel::testing
