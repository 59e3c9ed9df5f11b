#include "export/ado_database_report.h"

#include <algorithm>
#include <string>

namespace pendrel {
namespace {

struct StateMeaning {
    std::u16string_view state;
    std::u16string_view meaning;
};

// Exact states first; two-character entries are the meanings of whole classes.
constexpr StateMeaning kMeanings[] = {
    {u"01000", u"General warning"},
    {u"01004", u"String data, right truncated"},
    {u"08001", u"Client unable to establish connection"},
    {u"08003", u"Connection not open"},
    {u"08004", u"Server rejected the connection"},
    {u"08S01", u"Communication link failure"},
    {u"22001", u"String data, right truncated"},
    {u"22003", u"Numeric value out of range"},
    {u"22007", u"Invalid datetime format"},
    {u"22008", u"Datetime field overflow"},
    {u"23000", u"Integrity constraint violation"},
    {u"28000", u"Invalid authorization: the login was refused"},
    {u"37000", u"Syntax error or access violation"},
    {u"42000", u"Syntax error or access violation"},
    {u"42S01", u"Base table or view already exists"},
    {u"42S02", u"Base table or view not found"},
    {u"42S22", u"Column not found"},
    {u"HY000", u"General error"},
    {u"HY001", u"Memory allocation error"},
    {u"HYT00", u"Timeout expired"},
    {u"HYT01", u"Connection timeout expired"},
    {u"IM002", u"Data source name not found and no default driver specified"},
    {u"IM003", u"Specified driver could not be loaded"},
    {u"S1000", u"General error"},
    {u"S1T00", u"Timeout expired"},
    {u"01", u"Warning"},
    {u"07", u"Dynamic SQL error"},
    {u"08", u"Connection exception"},
    {u"21", u"Cardinality violation"},
    {u"22", u"Data exception"},
    {u"23", u"Integrity constraint violation"},
    {u"24", u"Invalid cursor state"},
    {u"25", u"Invalid transaction state"},
    {u"28", u"Invalid authorization: the login was refused"},
    {u"3D", u"Invalid catalog name"},
    {u"3F", u"Invalid schema name"},
    {u"40", u"Transaction rollback"},
    {u"42", u"Syntax error or access violation"},
    {u"HY", u"Driver error"},
    {u"IM", u"Driver manager error"},
    {u"S1", u"Driver error"},
};

std::u16string Decimal(std::int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string CodeText(const OdbcDiagnostic& record) {
    return u"SQLSTATE " + record.state + u", native error " + Decimal(record.nativeError);
}

bool IsWarning(const OdbcDiagnostic& record) { return record.state.starts_with(u"01"); }

bool EndsSentence(std::u16string_view text) {
    return !text.empty() && (text.back() == u'.' || text.back() == u'!' || text.back() == u'?');
}

}  // namespace

std::vector<OdbcDiagnostic> ErrorsFirst(const std::vector<OdbcDiagnostic>& records) {
    std::vector<OdbcDiagnostic> ordered;
    auto take = [&](bool warnings) {
        for (const OdbcDiagnostic& record : records) {
            if (IsWarning(record) != warnings) continue;
            const bool seen = std::any_of(ordered.begin(), ordered.end(), [&](const OdbcDiagnostic& kept) {
                return kept.state == record.state && kept.nativeError == record.nativeError &&
                       kept.message == record.message;
            });
            if (!seen) ordered.push_back(record);
        }
    };
    take(false);
    take(true);
    return ordered;
}

std::u16string DescriptionText(const std::vector<OdbcDiagnostic>& records) {
    std::vector<std::u16string> parts;
    for (const OdbcDiagnostic& record : ErrorsFirst(records)) {
        std::u16string part = SplitDiagnosticMessage(record.message).description;
        while (!part.empty() && (part.back() == u' ' || part.back() == u'\n' || part.back() == u'\r')) part.pop_back();
        if (part.empty() || std::find(parts.begin(), parts.end(), part) != parts.end()) continue;
        parts.push_back(std::move(part));
    }
    std::u16string text;
    for (const std::u16string& part : parts) {
        if (!text.empty()) text += EndsSentence(text) ? u" " : u". ";
        text += part;
    }
    return text;
}

DiagnosticText SplitDiagnosticMessage(std::u16string_view message) {
    std::size_t end = 0;
    while (end < message.size() && message[end] == u'[') {
        const std::size_t close = message.find(u']', end);
        if (close == message.npos) break;
        end = close + 1;
    }
    return {std::u16string(message.substr(0, end)), std::u16string(message.substr(end))};
}

std::u16string SqlStateMeaning(std::u16string_view state) {
    for (const StateMeaning& entry : kMeanings) {
        if (entry.state == state) return std::u16string(entry.meaning);
    }
    for (const StateMeaning& entry : kMeanings) {
        if (entry.state.size() == 2 && state.starts_with(entry.state)) return std::u16string(entry.meaning);
    }
    return u"Unknown state";
}

std::u16string ErrorReportText(std::u16string_view maskedConnectionString, const std::vector<OdbcDiagnostic>& records) {
    std::u16string report = u"Connection String = " + std::u16string(maskedConnectionString) + u"\n";
    report += u"CADODataBase Error\n";
    if (records.empty()) {
        report += u"\tCode = none\n\tCode meaning = \n\tSource = \n\tDescription = \n";
        return report;
    }
    const OdbcDiagnostic& first = records.front();
    const DiagnosticText text = SplitDiagnosticMessage(first.message);
    report += u"\tCode = " + CodeText(first) + u"\n";
    report += u"\tCode meaning = " + SqlStateMeaning(first.state) + u"\n";
    report += u"\tSource = " + text.source + u"\n";
    report += u"\tDescription = " + DescriptionText(records) + u"\n";
    for (std::size_t i = 1; i < records.size(); ++i) {
        report += u"\tAlso = " + CodeText(records[i]) + u": " + records[i].message + u"\n";
    }
    return report;
}

}  // namespace pendrel
