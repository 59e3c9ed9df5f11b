#include "cli/export_server.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cli/terminal.h"
#include "convert/utf.h"
#include "export/connection_string.h"

namespace pendrel::cli {

const char* const kServerOptionsHelp =
    "Saving into a SQL Server database instead of a folder:\n"
    "  --server S           the server: host, host,port, host\\instance or (local)\n"
    "  --database D         the database that receives the objects (required with --server)\n"
    "  --user U             a SQL Server login\n"
    "  --password-file F    read the login's password from the file F (its first line)\n"
    "  --password-env VAR   read the login's password from the environment variable VAR\n"
    "  --windows-auth       log in with your Kerberos ticket (kinit) instead of a login\n"
    "  --odbc 'STRING'      connect with any ODBC connection string instead of --server;\n"
    "                       --password-file or --password-env adds its PWD\n"
    "A password is never taken from the command line, where other users can read it.\n"
    "The connection is opened before the file is recovered; when it fails, the\n"
    "command ends with the driver's description. Every statement is executed on its\n"
    "own; a statement the database refuses is logged with the database's description\n"
    "and the save goes on. With a database target, --out DIR is optional and only\n"
    "keeps ErrorLog.txt. Large binary values are loaded by the server from the\n"
    "temporary folder (--temp), so the server must be able to read that folder.\n"
    "\n";

namespace {

const std::string* TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string& error) {
    if (i + 1 >= args.size()) {
        error = args[i] + " needs a value";
        return nullptr;
    }
    return &args[++i];
}

// The password the options point at; empty when none is given.
std::optional<std::u16string> ReadPassword(const ServerOptions& options, std::string& error) {
    if (options.passwordFile) {
        std::ifstream in(*options.passwordFile, std::ios::binary);
        if (!in) {
            error = "cannot read the password file '" + *options.passwordFile + "'";
            return std::nullopt;
        }
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The first line is the password.
        if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return FromUtf8(text);
    }
    if (options.passwordEnv) {
        const char* value = std::getenv(options.passwordEnv->c_str());
        if (value == nullptr) {
            error = "the environment variable " + *options.passwordEnv + " that --password-env names is not set";
            return std::nullopt;
        }
        return FromUtf8(value);
    }
    return std::u16string();
}

}  // namespace

bool ParseServerOption(const std::vector<std::string>& args, std::size_t& i, ServerOptions& options,
                       std::string& error) {
    const std::string& arg = args[i];
    std::optional<std::string>* target = nullptr;
    if (arg == "--server") target = &options.server;
    else if (arg == "--database") target = &options.database;
    else if (arg == "--user") target = &options.user;
    else if (arg == "--password-file") target = &options.passwordFile;
    else if (arg == "--password-env") target = &options.passwordEnv;
    else if (arg == "--odbc") target = &options.odbc;
    if (target != nullptr) {
        if (const std::string* value = TakeValue(args, i, error)) *target = *value;
        return true;
    }
    if (arg == "--windows-auth") {
        options.windowsAuthentication = true;
        return true;
    }
    if (arg == "--password" || arg.starts_with("--password=")) {
        error = "a password is never taken from the command line, where other users can read it; use "
                "--password-file F or --password-env VAR";
        return true;
    }
    return false;
}

std::optional<std::string> ServerOptionsProblem(const ServerOptions& options) {
    const bool password = options.passwordFile || options.passwordEnv;
    if (options.server && options.odbc) return "--server and --odbc exclude each other";
    if (!options.SavesToDatabase() && (options.database || options.user || password || options.windowsAuthentication)) {
        return "--database, --user, --password-file, --password-env and --windows-auth go with --server";
    }
    if (options.passwordFile && options.passwordEnv) return "give the password once: --password-file or --password-env";
    if (options.odbc && (options.database || options.user || options.windowsAuthentication)) {
        return "--odbc takes the database and the login from its connection string; only --password-file or "
               "--password-env go with it";
    }
    if (!options.server) return std::nullopt;
    if (!options.database) return "--database D is required with --server";
    if (options.windowsAuthentication && (options.user || password)) {
        return "--windows-auth logs in with your Kerberos ticket and takes no --user or password";
    }
    if (!options.windowsAuthentication && !options.user) {
        return "--user U is required with --server, or --windows-auth for an integrated login";
    }
    return std::nullopt;
}

std::unique_ptr<CADODataBase> ConnectToDatabase(const ServerOptions& options) {
    std::string problem;
    const std::optional<std::u16string> password = ReadPassword(options, problem);
    if (!password) {
        PrintError("export: " + problem);
        return nullptr;
    }
    const bool passwordGiven = options.passwordFile || options.passwordEnv;
    std::u16string connectionString;
    if (options.odbc) {
        connectionString = FromUtf8(*options.odbc);
        if (!ConnectionStringPasswords(connectionString).empty() && !passwordGiven) {
            PrintError("warning: the connection string carries a password that other users of this machine can "
                       "read on the command line; use --password-file or --password-env");
        }
        if (passwordGiven) connectionString = WithPassword(connectionString, *password);
    } else {
        ServerLogin login;
        login.serverName = FromUtf8(options.server.value_or(""));
        login.databaseName = FromUtf8(options.database.value_or(""));
        login.windowsAuthentication = options.windowsAuthentication;
        login.userName = FromUtf8(options.user.value_or(""));
        login.password = *password;
        std::u16string error;
        const std::optional<std::u16string> built = BuildServerConnectionString(login, error);
        if (!built) {
            PrintError("export: " + ToUtf8(error));
            return nullptr;
        }
        connectionString = *built;
    }

    auto database = std::make_unique<CADODataBase>();
    database->SetConnectionTimeout(kServerLoginTimeoutSeconds);
    if (!database->Open(connectionString)) {
        PrintError("export: cannot connect to the database: " + ToUtf8(database->ErrorDescription()) +
                   "\n  (SQLSTATE " + ToUtf8(database->ErrorCode()) + "; connection string " +
                   ToUtf8(database->ConnectionString()) + ")");
        return nullptr;
    }
    return database;
}

}  // namespace pendrel::cli
