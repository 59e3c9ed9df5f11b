#pragma once
// Where the ODBC driver libraries of the tests live; tests that need one skip,
// saying so, when it is not installed.

#include <filesystem>
#include <string>
#include <system_error>

namespace pendrel::test {

inline constexpr const char* kFreeTdsLibrary = "libtdsodbc.so";     // Debian tdsodbc
inline constexpr const char* kSqliteLibrary = "libsqlite3odbc.so";  // Debian libsqliteodbc

// The driver library under /usr/lib/<multiarch>/odbc or /usr/lib/odbc; empty when absent.
inline std::filesystem::path OdbcDriverLibrary(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_regular_file(fs::path("/usr/lib/odbc") / name, error)) return fs::path("/usr/lib/odbc") / name;
    for (const auto& entry : fs::directory_iterator("/usr/lib", error)) {
        const fs::path candidate = entry.path() / "odbc" / name;
        if (fs::is_regular_file(candidate, error)) return candidate;
    }
    return {};
}

}  // namespace pendrel::test

// Skips the test when the driver library is not installed.
#define PENDREL_REQUIRE_ODBC_DRIVER(variable, name)                                                    \
    const std::filesystem::path variable = ::pendrel::test::OdbcDriverLibrary(name);                   \
    if (variable.empty()) GTEST_SKIP() << "ODBC driver " << (name) << " is not installed; skipping"
