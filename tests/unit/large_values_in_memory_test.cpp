// Large values fetched into memory are saved exactly as the same values fetched into
// scratch files: the data scripts (with their bulk files), the SQL Server statements,
// CSV and bulk-load files are byte for byte those of a save that keeps every value in
// a scratch file, whatever bounds split the values between the two forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "convert/utf.h"
#include "export/bulk_sink.h"
#include "export/csv_sink.h"
#include "export/save_run.h"
#include "export_harness.h"
#include "tests/support/field_values.h"

namespace pendrel {
namespace {

namespace ts = testsupport;
namespace sqltype = ts::sqltype;
namespace val = ts::val;
using Column = ts::ColumnDef;

constexpr std::int32_t kTable = 101;

ts::Bytes Pattern(std::size_t size, std::uint8_t seed) {
    ts::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed) % 251);
    return bytes;
}

std::string Letters(std::size_t size, char first) {
    std::string text(size, first);
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
    return text;
}

ts::FieldValue Stored(ts::Bytes bytes) { return ts::LargeValue{std::move(bytes)}; }

// Docs(Id, Note text, Wide ntext, Picture image, Body varchar(max), Blob varbinary(max),
// Over varchar(8000) moved out of its row). Row 1 holds small values, row 2 values of
// 6,000 to 14,000 bytes, row 3 one image just over 1 MiB, row 4 NULLs.
void BuildDocs(ts::DatabaseBuilder& db) {
    db.addTable(ts::TableDef(kTable, "Docs",
                             {Column("Id", sqltype::kInt).notNull(), Column("Note", sqltype::kText),
                              Column("Wide", sqltype::kNText), Column("Picture", sqltype::kImage),
                              Column("Body", sqltype::kVarChar, -1), Column("Blob", sqltype::kVarBinary, -1),
                              Column("Over", sqltype::kVarChar, 8000)}));
    db.addRow(kTable, {val::int32(1), val::text(Letters(120, 'a')), val::ntext("k\xC3\xA9y \xE2\x82\xAC"),
                       val::image(Pattern(300, 1)), Stored(ts::rawBytes(Letters(40, 'A'))), Stored(Pattern(50, 2)),
                       Stored(ts::rawBytes(Letters(5000, 'b')))});
    db.addRow(kTable, {val::int32(2), val::text(Letters(9000, 'c')), val::ntext(Letters(7000, 'd')),
                       val::image(Pattern(14000, 3)), Stored(ts::rawBytes(Letters(12000, 'e'))),
                       Stored(Pattern(6000, 4)), Stored(ts::rawBytes(Letters(7500, 'f')))});
    db.addRow(kTable, {val::int32(3), val::text(Letters(10, 'g')), val::null(),
                       val::image(Pattern(LargeValueMemory::kValueBytes + 100, 5)), val::null(), val::null(),
                       val::null()});
    db.addRow(kTable, {val::int32(4), val::null(), val::null(), val::null(), val::null(), val::null(), val::null()});
    db.build();
}

// Fresh names of bulk files ("<GUID>_Bulk") replaced by their order of first mention.
class BulkNames {
public:
    std::u16string Normalize(std::u16string_view text) {
        constexpr std::u16string_view kSuffix = u"_Bulk";
        std::u16string out;
        std::size_t copied = 0;
        for (std::size_t at = text.find(kSuffix); at != std::u16string_view::npos; at = text.find(kSuffix, at + 1)) {
            std::size_t start = at;
            while (start > copied && IsNameUnit(text[start - 1])) --start;
            out.append(text.substr(copied, start - copied));
            out += Alias(ToUtf8(std::u16string(text.substr(start, at + kSuffix.size() - start))));
            copied = at + kSuffix.size();
        }
        out.append(text.substr(copied));
        return out;
    }
    std::u16string Alias(const std::string& name) {
        const auto [it, added] = aliases_.emplace(name, u"BULK" + FromUtf8(std::to_string(aliases_.size())));
        return it->second;
    }
    bool Known(const std::string& name) const { return aliases_.contains(name); }

private:
    static bool IsNameUnit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || c == u'-'; }
    std::map<std::string, std::u16string> aliases_;
};

enum class Output { Scripts, Server, Csv, Bulk };

// What one save produced: every file of the saving folder by (normalised) name, and
// the statements sent to the server, bulk file names normalised; the values counted
// as not decodable.
struct Saved {
    std::map<std::u16string, std::vector<std::uint8_t>> files;
    std::vector<std::u16string> statements;
    std::uint64_t notDecodable = 0;
};

Saved SaveDocs(Output output, const LargeValueMemory& memory) {
    test::ScratchDir dir;
    ts::DatabaseBuilder db;
    BuildDocs(db);
    test::ExportSession run(dir, db, SqlVersion::Sql2008);
    EXPECT_TRUE(run.parsed());
    run.session().largeValueMemory = memory;
    test::RecordingConnection server;
    CsvSink csv(run.savingFolder());
    BulkSink bulk(run.savingFolder());
    SaveTarget target = run.BatchTarget();
    if (output == Output::Server) target = SaveTarget{false, {}, &server};
    if (output == Output::Csv) target.sink = &csv;
    if (output == Output::Bulk) target.sink = &bulk;
    const SaveReport report = run.Save(target, {u"dbo.Docs"});
    EXPECT_TRUE(report.outputErrors.empty());
    Saved saved;
    for (const SavedObject& object : report.objects) {
        if (object.account) saved.notDecodable += object.account->valuesNotDecodable;
    }
    BulkNames names;
    for (const std::u16string& statement : server.statements) saved.statements.push_back(names.Normalize(statement));
    std::vector<std::filesystem::path> scripts, others;
    for (const auto& entry : std::filesystem::directory_iterator(run.savingFolder())) {
        (entry.path().extension() == ".sql" ? scripts : others).push_back(entry.path());
    }
    // Scripts first: they name the bulk files, in row order.
    std::sort(scripts.begin(), scripts.end());
    for (const std::filesystem::path& path : scripts) {
        const std::vector<std::uint8_t> bytes = test::ReadAll(path);
        std::u16string text(bytes.size() / 2, u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        const std::u16string normalized = names.Normalize(text);
        std::vector<std::uint8_t>& kept = saved.files[FromUtf8(path.filename().string())];
        for (const char16_t unit : normalized) {
            kept.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            kept.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
    }
    for (const std::filesystem::path& path : others) {
        const std::string name = path.filename().string();
        EXPECT_TRUE(!name.ends_with("_Bulk") || names.Known(name)) << name << " is named by no script";
        saved.files[name.ends_with("_Bulk") ? names.Alias(name) : FromUtf8(name)] = test::ReadAll(path);
    }
    return saved;
}

TEST(LargeValuesInMemory, EveryOutputMatchesTheScratchFileFormByteForByte) {
    const struct {
        const char* name;
        LargeValueMemory memory;
    } bounds[] = {
        {"the default bounds (1 MiB a value, 8 MiB a row)", LargeValueMemory()},
        {"values up to 8,000 bytes, 20,000 a row", LargeValueMemory(8000, 20000)},
        {"values up to 13,000 bytes, 13,000 a row", LargeValueMemory(13000, 13000)},
    };
    for (const Output output : {Output::Scripts, Output::Server, Output::Csv, Output::Bulk}) {
        SCOPED_TRACE("output " + std::to_string(static_cast<int>(output)));
        const Saved files = SaveDocs(output, LargeValueMemory(0, 0));
        EXPECT_EQ(files.notDecodable, 0u);
        if (output == Output::Server) {
            EXPECT_FALSE(files.statements.empty());
        } else {
            // The image over 1 MiB is among the files, as bytes or as hexadecimal digits.
            std::size_t total = 0;
            for (const auto& [name, bytes] : files.files) total += bytes.size();
            EXPECT_GT(total, LargeValueMemory::kValueBytes);
        }
        for (const auto& bound : bounds) {
            SCOPED_TRACE(bound.name);
            const Saved memory = SaveDocs(output, bound.memory);
            EXPECT_EQ(memory.notDecodable, files.notDecodable);
            EXPECT_EQ(memory.statements, files.statements);
            ASSERT_EQ(memory.files.size(), files.files.size());
            for (const auto& [name, bytes] : files.files) {
                const auto same = memory.files.find(name);
                ASSERT_NE(same, memory.files.end()) << ToUtf8(name);
                EXPECT_TRUE(same->second == bytes) << ToUtf8(name) << ": " << same->second.size() << " bytes against "
                                                   << bytes.size();
            }
        }
    }
}

}  // namespace
}  // namespace pendrel
