#pragma once
// CADODataBase: the connection of SQL Server mode. It holds one ODBC connection,
// runs statements one at a time and turns every failure into an error text; no
// failure is thrown to the caller.
//
// The error report names the ODBC diagnostic (SQLSTATE and native error) where a
// COM error would name its HRESULT, and shows the connection string with the
// password masked. No text this class returns carries the password.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "export/ado_database_report.h"
#include "export/connection_string.h"
#include "export/database_connection.h"

namespace pendrel {

// How long opening a connection waits for the server, as SQL Server's client
// libraries wait by default.
inline constexpr std::uint32_t kServerLoginTimeoutSeconds = 15;

class CADODataBase : public IDatabaseConnection {
public:
    CADODataBase();
    ~CADODataBase() override;
    CADODataBase(const CADODataBase&) = delete;
    CADODataBase& operator=(const CADODataBase&) = delete;

    // Opens a connection with an ODBC connection string, closing an open one first.
    bool Open(std::u16string_view connectionString);
    // Executes one command and reads all its results; false when the target rejected it.
    bool Execute(std::u16string_view statement) override;
    void Close();
    bool IsOpen() const;

    // The target's description of the last failure: what the error log and the message box show.
    std::u16string ErrorDescription() const override { return errorDescription_; }
    // The last failure in full: the masked connection string and every diagnostic.
    const std::u16string& ErrorReport() const { return errorReport_; }
    // SQLSTATE of the last failure ("08001"), empty when there was none.
    const std::u16string& ErrorCode() const { return errorCode_; }
    std::int32_t NativeError() const { return nativeError_; }
    // Rows the last statement affected, -1 when the target did not say.
    std::int64_t RecordsAffected() const { return recordsAffected_; }
    // The last connection string given to Open, password masked.
    const std::u16string& ConnectionString() const { return connectionString_; }

    // Seconds Open waits for the server; 0 leaves the driver's default.
    void SetConnectionTimeout(std::uint32_t seconds) { connectionTimeout_ = seconds; }
    std::uint32_t ConnectionTimeout() const { return connectionTimeout_; }

private:
    struct Handles;
    void ClearError();
    // Fills the error fields from the records, or from the fallback text when the
    // driver gave none; the passwords are taken out of every driver text.
    void CaptureError(const std::vector<OdbcDiagnostic>& records, std::u16string_view fallbackState,
                      std::u16string_view fallback, const std::vector<std::u16string>& passwords = {});

    std::unique_ptr<Handles> handles_;
    std::u16string connectionString_;
    std::u16string errorReport_;
    std::u16string errorDescription_;
    std::u16string errorCode_;
    std::int32_t nativeError_ = 0;
    std::int64_t recordsAffected_ = -1;
    std::uint32_t connectionTimeout_ = 0;
};

// Builds the FreeTDS connection string from the saving-mode fields and opens a
// connection with it, waiting at most kServerLoginTimeoutSeconds. Nothing, with
// the text to show the user in error, when the fields or the connection fail.
std::unique_ptr<CADODataBase> OpenServerConnection(const ServerLogin& login, std::u16string& error);

// Opens a connection with any ODBC connection string; as above.
std::unique_ptr<CADODataBase> OpenOdbcConnection(std::u16string_view connectionString, std::u16string& error);

}  // namespace pendrel
