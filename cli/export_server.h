#pragma once
// The SQL Server target of pendrel-cli export: its options, the password kept off
// the command line, and the connection opened before anything is recovered.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/ado_database.h"

namespace pendrel::cli {

struct ServerOptions {
    std::optional<std::string> server;        // --server S
    std::optional<std::string> database;      // --database D
    std::optional<std::string> user;          // --user U
    std::optional<std::string> passwordFile;  // --password-file F
    std::optional<std::string> passwordEnv;   // --password-env VAR
    bool windowsAuthentication = false;       // --windows-auth
    std::optional<std::string> odbc;          // --odbc 'CONNECTION STRING'

    // True when the save goes to a database rather than into a folder.
    bool SavesToDatabase() const { return server.has_value() || odbc.has_value(); }
};

// Help text of the server options, for export --help.
extern const char* const kServerOptionsHelp;

// Takes a server option (and its value) at args[i]; false when args[i] is not one.
// A missing value, or a password given on the command line, sets error.
bool ParseServerOption(const std::vector<std::string>& args, std::size_t& i, ServerOptions& options,
                       std::string& error);

// Why the options do not go together; nothing when they do.
std::optional<std::string> ServerOptionsProblem(const ServerOptions& options);

// Opens the connection the options describe, as the saving-mode dialog tests it.
// On failure prints one message (the driver's description and the connection
// string with its password masked) and returns nothing.
std::unique_ptr<CADODataBase> ConnectToDatabase(const ServerOptions& options);

}  // namespace pendrel::cli
