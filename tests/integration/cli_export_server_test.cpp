// pendrel-cli export into a database: the server options, a server that is not
// there (the real FreeTDS driver), and a save through a real ODBC driver that runs
// statements (SQLite), recorded by the driver manager's trace.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli_runner.h"
#include "convert/utf.h"
#include "tests/unit/odbc_drivers.h"
#include "tsql_text.h"

namespace pendrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "pendrel-cli-server-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A port on 127.0.0.1 that is bound but not listening while the object lives.
class ClosedPort {
public:
    ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~ClosedPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST(CliExportServer, RefusedServerOptions) {
    Folder folder;
    const std::string sample = PENDREL_SAMPLE;
    const std::vector<std::string> server = {"export", sample, "--server", "sqlhost", "--database", "Restored"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = server;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {with({"--user", "sa", "--password", "x"}), 2, "a password is never taken from the command line"},
        {with({"--user", "sa", "--password=x"}), 2, "a password is never taken from the command line"},
        {{"export", sample, "--server", "sqlhost", "--user", "sa"}, 2, "--database D is required with --server"},
        {with({}), 2, "--user U is required with --server, or --windows-auth"},
        {with({"--windows-auth", "--user", "sa"}), 2, "--windows-auth logs in with your Kerberos ticket"},
        {with({"--user", "sa", "--odbc", "DSN=x"}), 2, "--server and --odbc exclude each other"},
        {{"export", sample, "--out", folder.str(), "--database", "Restored"}, 2, "go with --server"},
        {{"export", sample, "--odbc", "DSN=x", "--user", "sa"}, 2, "--odbc takes the database and the login"},
        {with({"--user", "sa", "--password-env", "A", "--password-file", "B"}), 2, "give the password once"},
        {with({"--user", "sa", "--password-env", "PENDREL_TEST_NEVER_SET_7Q"}), 1,
         "PENDREL_TEST_NEVER_SET_7Q that --password-env names is not set"},
        {with({"--user", "sa", "--password-file", (folder / "missing").string()}), 1, "cannot read the password file"},
        {{"export", sample, "--server", "sqlhost,99999", "--database", "D", "--user", "sa"}, 1, "not a TCP port"},
        {with({"--user", "sa", "--out", (folder / "missing").string()}), 1, "must name an existing folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CliResult run = RunCli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(CountOf(run.err, "pendrel-cli: "), 1u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
}

TEST(CliExportServer, AServerThatIsNotThereEndsTheCommandWithTheDriversDescription) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kFreeTdsLibrary);
    // The driver is registered under its usual name for this run only.
    Folder config;
    Write(config / "odbcinst.ini", "[FreeTDS]\nDriver = " + driver.string() + "\n");
    const std::string password = "Se;cr}et=42";
    Write(config / "password", password + "\n");
    const ClosedPort closed;
    ASSERT_NE(closed.port(), 0);
    const std::vector<std::string> login = {"export",     PENDREL_SAMPLE, "--server",
                                            "127.0.0.1," + std::to_string(closed.port()),
                                            "--database", "Restored",     "--user",
                                            "sa"};

    for (const std::vector<std::string>& source :
         {std::vector<std::string>{"--password-file", (config / "password").string()},
          std::vector<std::string>{"--password-env", "PENDREL_TEST_PASSWORD"}}) {
        SCOPED_TRACE(source[0]);
        std::vector<std::string> args = login;
        args.insert(args.end(), source.begin(), source.end());
        const auto start = std::chrono::steady_clock::now();
        const CliResult run =
            RunCli(args, {"ODBCSYSINI=" + config.str(), "PENDREL_TEST_PASSWORD=" + password});
        // A guard against hanging, not a measurement.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);

        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("pendrel-cli: export: cannot connect to the database: Unable to connect"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("UID={sa};PWD={***};"), std::string::npos) << run.err;
        EXPECT_EQ(CountOf(run.err, "pendrel-cli: "), 1u) << run.err;
        // Tested before the recovery: nothing was recovered, nothing saved.
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ((run.out + run.err).find("Se;cr"), std::string::npos);
    }
}

// One SQLExecDirectW call as unixODBC's trace records it.
struct TracedStatement {
    std::string text;          // the first characters of the statement
    bool shortened = false;    // the trace cut the text and wrote "..."
    std::size_t length = 0;    // the statement's full length in UTF-16 units
    std::string exit;          // SQL_SUCCESS, SQL_ERROR, ...
    std::string diagnostic;    // the first diagnostic after an error, without its state
};

std::vector<TracedStatement> TracedStatements(const std::string& trace) {
    std::vector<TracedStatement> statements;
    constexpr std::string_view kCall = "[SQLExecDirectW.c]";
    for (std::size_t at = trace.find(kCall); at != std::string::npos; at = trace.find(kCall, at + 1)) {
        const std::size_t line = trace.find('\n', at) + 1;
        if (trace.compare(line, 8, "\t\tEntry:") == 0) {
            const std::size_t begin = trace.find("SQL = [", line) + 7;
            const std::size_t end = trace.find("][length = ", begin);
            TracedStatement statement;
            statement.text = trace.substr(begin, end - begin);
            if (statement.text.ends_with("...")) {
                statement.shortened = true;
                statement.text.resize(statement.text.size() - 3);
            }
            statement.length = std::stoul(trace.substr(end + 11));
            statements.push_back(statement);
        } else if (trace.compare(line, 8, "\t\tExit:[") == 0 && !statements.empty()) {
            const std::size_t begin = line + 8;
            statements.back().exit = trace.substr(begin, trace.find(']', begin) - begin);
            const std::size_t next = trace.find('\n', begin) + 1;
            if (trace.compare(next, 8, "\t\tDIAG [") == 0) {
                const std::size_t text = trace.find("] ", next) + 2;
                statements.back().diagnostic = trace.substr(text, trace.find('\n', text) - text);
            }
        }
    }
    return statements;
}

struct ScriptStatement {
    std::string text;
    bool logged;  // a refusal of it is logged: a CREATE TABLE or an object's main text
};

// The statements of Schema.sql and then of Object.sql, as the save run sends them
// when no table is created (the run order puts every table first).
std::vector<ScriptStatement> ScriptStatements(const fs::path& folder) {
    std::vector<ScriptStatement> statements;
    const std::optional<std::string> schema = ReadScript(folder / "Schema.sql");
    const std::optional<std::string> objects = ReadScript(folder / "Object.sql");
    EXPECT_TRUE(schema && objects);
    if (!schema || !objects) return statements;
    for (std::size_t at = 0, end; (end = schema->find("\r\nGO\r\n\r\n", at)) != std::string::npos; at = end + 8) {
        statements.push_back({schema->substr(at, end + 2 - at), true});
    }
    for (std::size_t at = 0, end; (end = objects->find("\r\nGO\r\n", at)) != std::string::npos; at = end + 6) {
        std::string text = objects->substr(at, end - at);
        const bool main = text.ends_with("\r\n--'");
        if (main) text.resize(text.size() - 5);
        statements.push_back({text, main});
    }
    return statements;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(CliExportServer, AnOdbcTargetGetsTheSaveRunsStatementsOneByOneInOrder) {
    PENDREL_REQUIRE_ODBC_DRIVER(driver, test::kSqliteLibrary);
    Folder work;
    fs::create_directories(work / "scripts");
    fs::create_directories(work / "log");
    const CliResult batch = RunCli({"export", PENDREL_SAMPLE, "--out", (work / "scripts").string()});
    ASSERT_EQ(batch.exitCode, 0) << batch.err;
    const std::vector<ScriptStatement> expected = ScriptStatements(work / "scripts");
    ASSERT_FALSE(expected.empty());

    // The driver manager records every statement handed to the driver.
    Write(work / "odbcinst.ini", "[ODBC]\nTrace = Yes\nTraceFile = " + (work / "trace.log").string() + "\n");
    const std::string target = "DRIVER=" + driver.string() + ";Database=" + (work / "target.db").string();
    const CliResult run = RunCli({"export", PENDREL_SAMPLE, "--odbc", target, "--out", (work / "log").string()},
                                 {"ODBCSYSINI=" + work.str()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("to the SQL Server database"), std::string::npos) << run.out;

    // SQLite refuses every CREATE TABLE of the sample ("[dbo]." names a database it
    // does not have), so no table's rows are sent: the statements are those of the
    // schema and object scripts, each on its own, in the save run's order.
    const std::vector<TracedStatement> sent = TracedStatements(ReadFile(work / "trace.log"));
    ASSERT_EQ(sent.size(), expected.size());
    std::vector<std::string> refusals;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_TRUE(expected[i].text.starts_with(sent[i].text));
        if (!sent[i].shortened) {
            EXPECT_EQ(sent[i].text, expected[i].text);
        }
        EXPECT_GE(sent[i].text.size(), std::min<std::size_t>(expected[i].text.size(), 100));
        EXPECT_EQ(sent[i].length, FromUtf8(expected[i].text).size());
        if (sent[i].exit == "SQL_ERROR" && expected[i].logged) {
            EXPECT_TRUE(sent[i].diagnostic.starts_with("[SQLite]")) << sent[i].diagnostic;
            refusals.push_back(sent[i].diagnostic.substr(8));
        }
    }
    EXPECT_EQ(sent.front().exit, "SQL_ERROR");
    EXPECT_EQ(sent.front().diagnostic, "[SQLite]unknown database [dbo] (1)");

    // Every logged refusal is one line of the error log, kept beside --out, with
    // the target's own description after the object's name.
    const std::vector<std::string> log = Lines(ReadFile(work / "log" / "ErrorLog.txt"));
    ASSERT_EQ(log.size(), refusals.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        const std::size_t colon = log[i].find(":  ");
        ASSERT_NE(colon, std::string::npos) << log[i];
        EXPECT_EQ(log[i].substr(colon + 3), refusals[i]);
    }
    for (const std::string table : {"dbo.Customers", "dbo.Orders", "dbo.Documents"}) {
        EXPECT_NE(std::find(log.begin(), log.end(), table + ":  unknown database [dbo] (1)"), log.end()) << table;
    }
}

}  // namespace
}  // namespace pendrel::testing
