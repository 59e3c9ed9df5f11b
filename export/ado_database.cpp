#include "export/ado_database.h"

#include <cstring>

#include "export/ado_database_odbc.h"

namespace pendrel {

struct CADODataBase::Handles {
    odbc::Handle environment;
    odbc::Handle connection;
    bool connected = false;
};

namespace {

// A command of the export holds at most three statements; this only bounds a
// driver that would never report its last result.
constexpr int kMostResults = 100000;

}  // namespace

CADODataBase::CADODataBase() : handles_(std::make_unique<Handles>()) {}

CADODataBase::~CADODataBase() {
    Close();
}

bool CADODataBase::IsOpen() const { return handles_->connected; }

void CADODataBase::Close() {
    if (handles_->connected) SQLDisconnect(handles_->connection.get());
    handles_->connected = false;
    handles_->connection.Reset();
}

void CADODataBase::ClearError() {
    errorReport_.clear();
    errorDescription_.clear();
    errorCode_.clear();
    nativeError_ = 0;
}

void CADODataBase::CaptureError(const std::vector<OdbcDiagnostic>& records, std::u16string_view fallbackState,
                                std::u16string_view fallback, const std::vector<std::u16string>& passwords) {
    std::vector<OdbcDiagnostic> kept = ErrorsFirst(records);
    if (kept.empty()) kept.push_back({std::u16string(fallbackState), 0, std::u16string(fallback)});
    for (OdbcDiagnostic& record : kept) record.message = RedactPasswords(std::move(record.message), passwords);

    errorCode_ = kept.front().state;
    nativeError_ = kept.front().nativeError;
    errorDescription_ = DescriptionText(kept);
    errorReport_ = ErrorReportText(connectionString_, kept);
}

bool CADODataBase::Open(std::u16string_view connectionString) {
    Close();
    ClearError();
    connectionString_ = MaskConnectionString(connectionString);
    const std::vector<std::u16string> passwords = ConnectionStringPasswords(connectionString);
    Handles& handles = *handles_;

    if (!handles.environment) {
        if (!SQL_SUCCEEDED(handles.environment.Allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE))) {
            CaptureError({}, u"HY001", u"The ODBC driver manager could not allocate an environment.");
            return false;
        }
        const SQLRETURN version = SQLSetEnvAttr(handles.environment.get(), SQL_ATTR_ODBC_VERSION,
                                                reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(version)) {
            CaptureError(odbc::ReadDiagnostics(handles.environment), u"HY000",
                         u"The ODBC driver manager refused ODBC version 3.");
            handles.environment.Reset();
            return false;
        }
    }
    if (!SQL_SUCCEEDED(handles.connection.Allocate(SQL_HANDLE_DBC, handles.environment.get()))) {
        CaptureError(odbc::ReadDiagnostics(handles.environment), u"HY001",
                     u"The ODBC driver manager could not allocate a connection.");
        return false;
    }
    if (connectionTimeout_ != 0) {
        SQLSetConnectAttrW(handles.connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(connectionTimeout_)), 0);
    }

    std::vector<SQLWCHAR> text = odbc::Wide(connectionString);
    const SQLRETURN result = SQLDriverConnectW(handles.connection.get(), nullptr, text.data(), SQL_NTS, nullptr, 0,
                                               nullptr, SQL_DRIVER_NOPROMPT);
    // The copy holds the password; it goes before the memory is given back.
    explicit_bzero(text.data(), text.size() * sizeof(SQLWCHAR));
    if (!SQL_SUCCEEDED(result)) {
        CaptureError(odbc::ReadDiagnostics(handles.connection), u"08001",
                     u"The driver could not open the connection and gave no reason.", passwords);
        handles.connection.Reset();
        return false;
    }
    handles.connected = true;
    return true;
}

bool CADODataBase::Execute(std::u16string_view statement) {
    ClearError();
    recordsAffected_ = -1;
    if (!IsOpen()) {
        CaptureError({}, u"08003", u"The connection to the database is not open.");
        return false;
    }
    odbc::Handle command;
    if (!SQL_SUCCEEDED(command.Allocate(SQL_HANDLE_STMT, handles_->connection.get()))) {
        CaptureError(odbc::ReadDiagnostics(handles_->connection), u"HY001",
                     u"The driver could not allocate a statement.");
        return false;
    }

    // The length is passed, so that a character 0 inside a recovered text stays in it.
    std::vector<SQLWCHAR> text = odbc::Wide(statement);
    SQLRETURN result =
        SQLExecDirectW(command.get(), text.data(), static_cast<SQLINTEGER>(text.size() - 1));
    if (result != SQL_ERROR && result != SQL_NO_DATA && !SQL_SUCCEEDED(result)) {
        CaptureError(odbc::ReadDiagnostics(command), u"HY000",
                     u"The driver neither ran nor refused the statement.");
        return false;
    }

    // A command may hold several statements; each has its result, and a later one
    // may be the one that fails.
    std::vector<OdbcDiagnostic> failure;
    bool failed = false;
    for (int results = 0; results < kMostResults; ++results) {
        if (result == SQL_ERROR) {
            if (!failed) failure = odbc::ReadDiagnostics(command);
            failed = true;
        } else if (SQL_SUCCEEDED(result)) {
            SQLLEN rows = -1;
            if (SQL_SUCCEEDED(SQLRowCount(command.get(), &rows)) && rows >= 0) recordsAffected_ = rows;
        } else {
            break;
        }
        result = SQLMoreResults(command.get());
    }
    if (failed) CaptureError(failure, u"HY000", u"The database refused the statement and gave no reason.");
    return !failed;
}

std::unique_ptr<CADODataBase> OpenOdbcConnection(std::u16string_view connectionString, std::u16string& error) {
    auto database = std::make_unique<CADODataBase>();
    database->SetConnectionTimeout(kServerLoginTimeoutSeconds);
    if (!database->Open(connectionString)) {
        error = database->ErrorDescription();
        return nullptr;
    }
    error.clear();
    return database;
}

std::unique_ptr<CADODataBase> OpenServerConnection(const ServerLogin& login, std::u16string& error) {
    const std::optional<std::u16string> connectionString = BuildServerConnectionString(login, error);
    if (!connectionString) return nullptr;
    return OpenOdbcConnection(*connectionString, error);
}

}  // namespace pendrel
