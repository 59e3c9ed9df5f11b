#include "export/csv_sink.h"

#include "convert/utf.h"
#include "export/exchange_value.h"
#include "export/file_table_rows.h"
#include "export/output_file.h"

namespace pendrel {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void AppendField(std::string& line, const ExchangeValue& value) {
    if (!value.text) return;  // NULL: nothing between the separators
    if (value.text->empty() && value.form != LiteralForm::Hex) {
        line += "\"\"";
        return;
    }
    const std::string utf8 = ToUtf8(*value.text);
    line += value.form == LiteralForm::Hex ? "0x" + utf8 : CsvQuoted(utf8);
}

class CsvTableRows : public FileTableRows {
public:
    CsvTableRows(CVantorSQLParser& session, ManifestTable& entry, const std::filesystem::path& path)
        : FileTableRows(session, path), entry_(entry) {
        std::string header;
        for (std::size_t c = 0; c < entry.shape.columns.size(); ++c) {
            if (c != 0) header += ',';
            header += CsvQuoted(ToUtf8(entry.shape.columns[c].name));
        }
        header += kLineEnd;
        WriteHead(header);
    }

    bool OnRow(std::uint32_t, std::size_t, ROWS& row) override {
        if (!Writable()) return false;
        line_.clear();
        const std::vector<ShapeColumn>& columns = entry_.shape.columns;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c != 0) line_ += ',';
            if (columns[c].index >= row.size()) continue;
            const ExchangeValue value = ExchangeCell(row[columns[c].index], columns[c].def);
            if (!value.problem.empty()) problems_.Note(columns[c].def.name, value.problem);
            AppendField(line_, value);
        }
        line_ += kLineEnd;
        return WriteRow(line_);
    }

    void Finish() override {
        FileTableRows::Finish();
        entry_.rows = RowsWritten();
    }

private:
    ManifestTable& entry_;
    std::string line_;
};

}  // namespace

std::string CsvQuoted(std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '"') out += '"';
        out.push_back(c);
    }
    return out + "\"";
}

std::unique_ptr<ITableRowSink> CsvSink::OpenTable(CVantorSQLParser& session, const CSysTableReader& layout) {
    if (layout.Columns().empty()) {
        session.Log().Log(session.Save().objectName, u"The table's columns are not known; it cannot be saved.");
        return nullptr;
    }
    ManifestTable& entry = tables_.emplace_back();
    entry.shape = DescribeTable(session, layout);
    entry.file = names_.Take(entry.shape.qualifiedName, ".csv");
    auto rows = std::make_unique<CsvTableRows>(session, entry, folder_ / entry.file);
    return rows;
}

bool CsvSink::ExportObject(CVantorSQLParser&, const SaveItem&) { return false; }

void CsvSink::Close(CVantorSQLParser& session) {
    for (ManifestTable& table : tables_) {
        const auto account = session.Accounts().find(table.shape.objectId);
        if (account != session.Accounts().end()) table.account = account->second;
    }
    OutputFile manifest(session, folder_ / "tables.json");
    manifest.Append(ManifestJson("csv", tables_));
    manifest.Close();
}

std::u16string CsvSink::Description() const { return u"as CSV files in " + FromUtf8(folder_.string()); }

}  // namespace pendrel
