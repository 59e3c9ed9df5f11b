#include "cli/record_output.h"

#include <algorithm>

#include "cli/json.h"
#include "convert/utf.h"

namespace pendrel::cli {
namespace {

// Terminal columns a UTF-8 text takes, counting one per code point.
std::size_t DisplayWidth(const std::string& text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Line breaks and tabs would break the table's rows apart.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else out.push_back(c);
    }
    return out;
}

std::string TsvField(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out.push_back(c);
    }
    return out;
}

std::string TableCell(const RecordCell& cell) { return cell ? *cell : std::string("NULL"); }

void PrintTable(std::FILE* out, const std::vector<std::string>& columns, const std::vector<RecordRow>& cellRows,
                bool withHeader) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(cellRows.size());
    for (const RecordRow& cells : cellRows) {
        std::vector<std::string>& row = rows.emplace_back();
        for (const RecordCell& cell : cells) row.push_back(TableCell(cell));
    }
    std::vector<std::size_t> widths(columns.size(), 0);
    for (std::size_t c = 0; c < columns.size(); ++c) widths[c] = DisplayWidth(OneLine(columns[c]));
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], DisplayWidth(OneLine(row[c])));
        }
    }
    auto printRow = [&](const std::vector<std::string>& cells) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const std::string cell = c < cells.size() ? OneLine(cells[c]) : std::string();
            std::fputs(cell.c_str(), out);
            if (c + 1 < widths.size()) {
                const std::size_t pad = widths[c] - DisplayWidth(cell) + 2;
                std::fprintf(out, "%*s", static_cast<int>(pad), "");
            }
        }
        std::fputc('\n', out);
    };
    if (withHeader) {
        printRow(columns);
        std::vector<std::string> rule;
        for (std::size_t w : widths) rule.emplace_back(w, '-');
        printRow(rule);
    }
    for (const auto& row : rows) printRow(row);
}

}  // namespace

void RecordCollector::AddColumn(std::u16string_view heading) { columns_.push_back(ToUtf8(heading)); }

void RecordCollector::AddRow(std::vector<std::u16string> cells) {
    RecordRow row;
    row.reserve(cells.size());
    for (const auto& cell : cells) row.push_back(ToUtf8(cell));
    rows_.push_back(std::move(row));
}

void RecordCollector::AddCells(std::vector<std::optional<std::u16string>> cells) {
    RecordRow row;
    row.reserve(cells.size());
    for (const auto& cell : cells) row.push_back(cell ? RecordCell(ToUtf8(*cell)) : std::nullopt);
    rows_.push_back(std::move(row));
}

std::string CsvField(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += "\"\"";
        else out.push_back(c);
    }
    return out + "\"";
}

std::string RecordRangeText(std::size_t rows, int pageNumber) {
    const long long base = static_cast<long long>(pageNumber - 1) * 500;
    const long long n = static_cast<long long>(rows);
    return std::to_string(n) + " (" + std::to_string(base + (n == 0 ? 0 : 1)) + " - " + std::to_string(base + n) +
           ") Records";
}

void PrintRecords(std::FILE* out, RecordFormat format, const std::vector<std::string>& columns,
                  const std::vector<RecordRow>& rows, bool withHeader) {
    switch (format) {
        case RecordFormat::Table: PrintTable(out, columns, rows, withHeader); return;
        case RecordFormat::Tsv:
        case RecordFormat::Csv: {
            const bool csv = format == RecordFormat::Csv;
            const char* separator = csv ? "," : "\t";
            const char* lineEnd = csv ? "\r\n" : "\n";
            auto field = [csv](const RecordCell& cell) -> std::string {
                if (!cell) return csv ? "" : "\\N";
                if (csv && cell->empty()) return "\"\"";
                return csv ? CsvField(*cell) : TsvField(*cell);
            };
            auto printLine = [&](const RecordRow& cells) {
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    if (c != 0) std::fputs(separator, out);
                    std::fputs(field(cells[c]).c_str(), out);
                }
                std::fputs(lineEnd, out);
            };
            if (withHeader) printLine(RecordRow(columns.begin(), columns.end()));
            for (const auto& row : rows) printLine(row);
            return;
        }
        case RecordFormat::Json:
            for (const auto& row : rows) {
                std::fputc('{', out);
                for (std::size_t c = 0; c < row.size() && c < columns.size(); ++c) {
                    std::fprintf(out, "%s%s: %s", c == 0 ? "" : ", ", JsonString(columns[c]).c_str(),
                                 row[c] ? JsonString(*row[c]).c_str() : "null");
                }
                std::fputs("}\n", out);
            }
            return;
    }
}

}  // namespace pendrel::cli
