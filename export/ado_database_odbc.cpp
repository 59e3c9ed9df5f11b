#include "export/ado_database_odbc.h"

#include <algorithm>

namespace pendrel::odbc {
namespace {

std::u16string Narrow(const SQLWCHAR* text, std::size_t length) {
    std::u16string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length && text[i] != 0; ++i) out.push_back(static_cast<char16_t>(text[i]));
    return out;
}

}  // namespace

std::vector<SQLWCHAR> Wide(std::u16string_view text) {
    std::vector<SQLWCHAR> wide;
    wide.reserve(text.size() + 1);
    for (char16_t c : text) wide.push_back(static_cast<SQLWCHAR>(c));
    wide.push_back(0);
    return wide;
}

std::vector<OdbcDiagnostic> ReadDiagnostics(const Handle& handle) {
    // A driver that keeps adding records must not hold the program.
    constexpr SQLSMALLINT kMostRecords = 64;
    std::vector<OdbcDiagnostic> records;
    if (!handle) return records;
    for (SQLSMALLINT number = 1; number <= kMostRecords; ++number) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> message(1024);
        SQLSMALLINT length = 0;
        SQLRETURN result = SQLGetDiagRecW(handle.type(), handle.get(), number, state, &native, message.data(),
                                          static_cast<SQLSMALLINT>(message.size()), &length);
        if (result == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(message.size())) {
            message.assign(static_cast<std::size_t>(length) + 1, 0);
            result = SQLGetDiagRecW(handle.type(), handle.get(), number, state, &native, message.data(),
                                    static_cast<SQLSMALLINT>(message.size()), &length);
        }
        if (!SQL_SUCCEEDED(result)) break;
        const std::size_t written = static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0));
        const std::size_t kept = std::min(written, message.size() - 1);
        records.push_back({Narrow(state, 5), static_cast<std::int32_t>(native), Narrow(message.data(), kept)});
    }
    return records;
}

}  // namespace pendrel::odbc
