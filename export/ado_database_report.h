#pragma once
// The error texts of CADODataBase, built from ODBC diagnostic records.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pendrel {

// One diagnostic record as the driver manager gives it.
struct OdbcDiagnostic {
    std::u16string state;          // SQLSTATE, five characters
    std::int32_t nativeError = 0;  // the driver's or server's own error number
    std::u16string message;        // with the components in brackets in front
};

// A message split into the components that raised it ("[FreeTDS][SQL Server]")
// and the description that follows them.
struct DiagnosticText {
    std::u16string source;
    std::u16string description;
};
DiagnosticText SplitDiagnosticMessage(std::u16string_view message);

// The descriptions of the records, each once, as one line: errors first, then the
// warnings that may say why (FreeTDS gives "Unknown host machine name." as one).
std::u16string DescriptionText(const std::vector<OdbcDiagnostic>& records);

// The records with repeats dropped and errors ahead of warnings, order kept otherwise.
std::vector<OdbcDiagnostic> ErrorsFirst(const std::vector<OdbcDiagnostic>& records);

// A short meaning of a SQLSTATE: the state's own when known, else its class's.
std::u16string SqlStateMeaning(std::u16string_view state);

// "Connection String = " masked string, LF, then
// "CADODataBase Error\n\tCode = ...\n\tCode meaning = ...\n\tSource = ...\n\tDescription = ...\n"
// for the first record, and one "\tAlso = " line for each further record.
std::u16string ErrorReportText(std::u16string_view maskedConnectionString, const std::vector<OdbcDiagnostic>& records);

}  // namespace pendrel
