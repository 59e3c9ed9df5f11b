#pragma once
// The ODBC side of CADODataBase: owned handles, wide texts and diagnostic records.
// Only the wrapper's own sources include this header, so that the driver
// manager's declarations stay out of the rest of the program.

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string_view>
#include <utility>
#include <vector>

#include "export/ado_database_report.h"

namespace pendrel::odbc {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters must be UTF-16 units");

// One ODBC handle, freed with its owner.
class Handle {
public:
    Handle() = default;
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept
        : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            type_ = other.type_;
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // Allocates a handle of the type under the parent (SQL_NULL_HANDLE for an environment).
    SQLRETURN Allocate(SQLSMALLINT type, SQLHANDLE parent) {
        Reset();
        type_ = type;
        const SQLRETURN result = SQLAllocHandle(type, parent, &handle_);
        if (!SQL_SUCCEEDED(result)) handle_ = nullptr;
        return result;
    }
    void Reset() {
        if (handle_ != nullptr) SQLFreeHandle(type_, handle_);
        handle_ = nullptr;
    }

    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SQLSMALLINT type_ = SQL_HANDLE_ENV;
    SQLHANDLE handle_ = nullptr;
};

// The text as the driver manager's wide characters, with a terminating zero.
std::vector<SQLWCHAR> Wide(std::u16string_view text);

// The records the last call left on the handle, in order.
std::vector<OdbcDiagnostic> ReadDiagnostics(const Handle& handle);

}  // namespace pendrel::odbc
