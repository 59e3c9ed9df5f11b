// The literal each kind of decoded value becomes in a data script: placeholders,
// NULL markers, empty texts, texts held in scratch files and large binary values
// without a file.
#include "export/data_export.h"

#include <gtest/gtest.h>

#include "export/script_file.h"
#include "export_harness.h"

namespace pendrel {
namespace {

struct ValueCase {
    const char* label;
    std::uint32_t type;
    ITEM item;
    std::u16string literal;
};

ITEM InFile(std::u16string_view path) {
    ITEM item = ITEM::fromText(path);
    item.inFile = 1;
    return item;
}

ITEM Bytes(std::vector<std::uint8_t> bytes) { return ITEM::fromBytes(bytes); }

TEST(DataExportValues, LiteralsOfDecodedValues) {
    test::ScratchDir dir;
    test::WriteAll(dir / "text.bin", {'a', '\'', 'b'});
    const std::u16string textFile = FromUtf8((dir / "text.bin").string());
    const ValueCase cases[] = {
        {"computed int", 56, ITEM::formula(), u"'Formula based data'"},
        {"computed nvarchar", 231, ITEM::formula(), u"N'Formula based data'"},
        {"computed varchar", 167, ITEM::formula(), u"'Formula based data'"},
        {"not decoded", 56, ITEM::notDecoded(), u"NULL"},
        {"not decoded text", 35, ITEM::notDecoded(), u"NULL"},
        {"NULL marker", 173, ITEM::null(), u"NULL"},
        {"empty varchar", 167, Bytes({}), u"''"},
        {"empty nvarchar", 231, Bytes({}), u"N''"},
        {"empty varbinary", 165, Bytes({}), u"0x"},
        {"varchar reading NULL", 167, Bytes({'N', 'U', 'L', 'L'}), u"'NULL'"},
        {"nvarchar holding the NULL marker", 231, ITEM::fromText(u"<NULL>"), u"N'<NULL>'"},
        {"NULL varchar", 167, ITEM::null(), u"NULL"},
        {"int", 56, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), u"-1"},
        {"bit", 104, Bytes({2}), u"1"},
        {"binary", 173, Bytes({0x0A, 0xFF}), u"0x0AFF"},
        {"varbinary in row", 165, Bytes({0x01, 0x02}), u"0x0102"},
        {"text from its file", 35, InFile(textFile), u"'a''b'"},
        {"image without a file", 34, InFile(u""), u"NULL"},
    };
    int n = 0;
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path out = dir / ("case" + std::to_string(n++));
        std::filesystem::create_directories(out);
        test::ExportOwner owner(out / "temp");
        CVantorSQLParser session;
        session.owner = &owner;
        session.Save().savingFolder = out / "";
        session.Save().objectName = u"dbo.T";
        CSysTableReader layout;
        const ColumnDef columns[] = {{c.type, 8, u"C", 1, 0, 0, 1}};
        const std::int16_t positions[] = {1};
        layout.DeclareColumns(u"T", columns, positions);
        CTableRowExport rows(session, layout);
        ROWS row{c.item};
        EXPECT_TRUE(rows.OnRow(1, 0, row));
        // The row's statement waits with the next ones until the table's end writes them.
        ASSERT_TRUE(FlushStatementGroups(session));
        EXPECT_EQ(test::ScriptText(out / "Data0.sql"),
                  u"\r\nINSERT INTO [dbo].[T]( [C] )\r\nSELECT " + c.literal + u"\r\nGO\r\n");
        EXPECT_EQ(rows.RowsWritten(), 1u);
    }
}

TEST(DataExportValues, AStopEndsThePageBeforeTheNextRow) {
    test::ScratchDir out;
    test::ExportOwner owner(out / "temp");
    CVantorSQLParser session;
    session.owner = &owner;
    session.progressCallback = [&owner] { return owner.stop; };
    session.Save().savingFolder = out / "";
    session.Save().objectName = u"dbo.T";
    CSysTableReader layout;
    const ColumnDef columns[] = {{56, 4, u"C", 1, 0, 0, 1}};
    const std::int16_t positions[] = {1};
    layout.DeclareColumns(u"T", columns, positions);
    CTableRowExport rows(session, layout);
    ROWS first{Bytes({1, 0, 0, 0})};
    EXPECT_TRUE(rows.OnRow(1, 0, first));
    owner.stop = true;
    ROWS second{Bytes({2, 0, 0, 0})};
    EXPECT_FALSE(rows.OnRow(1, 1, second));
    ASSERT_TRUE(FlushStatementGroups(session));
    EXPECT_EQ(test::ScriptText(out / "Data0.sql"), u"\r\nINSERT INTO [dbo].[T]( [C] )\r\nSELECT 1\r\nGO\r\n");
    EXPECT_EQ(rows.RowsWritten(), 1u);
}

}  // namespace
}  // namespace pendrel
