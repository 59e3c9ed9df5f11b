// The record list shows the values `pendrel-cli show` gives, in its display formats
// only: a generated table with a value of every kind, opened in the desktop program,
// compared cell by cell with show's json output of the same file.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "tests/support/database_builder.h"
#include "tests/support/field_values.h"
#include "tests/ui/ui_test_support.h"
#include "ui/left_tree_view.h"
#include "ui/qt_text.h"
#include "ui/right_list_view.h"

using namespace pendrel;
using namespace pendrel::ui;
using namespace pendrel::ui::test;

namespace {

namespace sqltype = testsupport::sqltype;
using Column = testsupport::ColumnDef;

// The table and both rows are added under this id, so the builder can tell which table a row
// belongs to.
constexpr std::int32_t kTableId = 2001;

// The stored form of <a>1</a> as binary XML.
testsupport::Bytes XmlBytes() {
    return {0xDF, 0xFF, 0x01, 0xB0, 0x04, 0xF0, 0x01, 'a', 0,    0xEF, 0x00, 0x00,
            0x01, 0xF8, 0x01, 0xF5, 0x11, 0x01, '1',  0,    0xF7};
}

void WriteEveryKind(const std::filesystem::path& file) {
    using namespace testsupport::val;
    testsupport::DatabaseBuilder::Options options;
    options.layout = testsupport::CatalogLayout::Sql2008;
    options.bootVersion = 661;
    testsupport::DatabaseBuilder db(options);
    // Column P refers to this user type by its id 257, so the two numbers must stay the same.
    db.addUserType(testsupport::UserTypeDef(257, "Point", 240, 16));
    // A row's values are matched to these 32 columns by position: a column added here needs a
    // value at the same place in the first row, one more null in the second, and a new column
    // count in the test.
    db.addTable(testsupport::TableDef(
        kTableId, "Kinds",
        {Column("Id", sqltype::kInt).notNull(), Column("Tiny", sqltype::kTinyInt), Column("Small", sqltype::kSmallInt),
         Column("Big", sqltype::kBigInt), Column("Flag", sqltype::kBit),
         Column("Dec", sqltype::kDecimal).withPrecision(38, 10), Column("Num", sqltype::kNumeric).withPrecision(5, 2),
         Column("Cash", sqltype::kMoney), Column("Petty", sqltype::kSmallMoney), Column("R", sqltype::kReal),
         Column("F", sqltype::kFloat), Column("Dt", sqltype::kDateTime), Column("Sdt", sqltype::kSmallDateTime),
         Column("D", sqltype::kDate), Column("T", sqltype::kTime).withPrecision(16, 7),
         Column("Dt2", sqltype::kDateTime2).withPrecision(27, 7),
         Column("Dto", sqltype::kDateTimeOffset).withPrecision(34, 7), Column("C", sqltype::kChar, 5),
         Column("Vc", sqltype::kVarChar, 20), Column("Nc", sqltype::kNChar, 8), Column("Nvc", sqltype::kNVarChar, 40),
         Column("Txt", sqltype::kText), Column("Ntxt", sqltype::kNText), Column("Bin", sqltype::kBinary, 4),
         Column("Vb", sqltype::kVarBinary, 20), Column("Img", sqltype::kImage),
         Column("G", sqltype::kUniqueIdentifier), Column("V", sqltype::kSqlVariant, 8016),
         Column("X", sqltype::kXml, -1), Column("H", 240, 892).ofUserType(128), Column("P", 240, 16).ofUserType(257),
         Column("Empty", sqltype::kVarChar, 10)}));
    // Several values sit at an edge of their type: -32768 is the lowest smallint,
    // 9223372036854775807 the highest bigint. The quoted 'NULL' inside Vc is plain text, and the
    // empty string in the last column must stay distinct from a null. Nc is declared with 8 bytes,
    // which is the 4 characters given to nchars at two bytes each.
    db.addRow(kTableId,
              {int32(1), tinyint(200), smallint(-32768), bigint(9223372036854775807LL), bit(true),
               decimal("1234567890123456789012345678.0123456789", 38, 10), decimal("-123.45", 5, 2),
               money(-9223372036854775807LL), smallmoney(12345), real(3.14159274f), float64(0.1),
               datetime(2007, 5, 10, 9, 42, 18, 299), smalldatetime(2079, 6, 6, 23, 59), date(1, 1, 1),
               raw({0x87, 0x8F, 0xBE, 0x58, 0x51}), raw({0x87, 0x8F, 0xBE, 0x58, 0x51, 0x85, 0x2E, 0x0B}),
               raw({0x87, 0x8F, 0xBE, 0x58, 0x51, 0x85, 0x2E, 0x0B, 0x4A, 0x01}), chars("ab", 5),
               varchar("caf\xE9 'NULL'"), nchars("\xCE\xA9x", 4), nvarchar("\xD0\x9F\xD1\x80\xD0\xB8"),
               text(std::string(9000, 't')), ntext("long \xE2\x82\xAC"), raw({0, 1, 2, 0xFF}), raw({0xDE, 0xAD}),
               image({1, 2, 3, 4}), raw({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
               raw({56, 1, 42, 0, 0, 0}), image(XmlBytes()), raw({0x58}), raw({1, 2}), varchar("")});
    std::vector<testsupport::FieldValue> nulls(32, null());
    // Id is declared not null, and the test uses it to pair a list row with its json object, so
    // this one entry gets a value.
    nulls[0] = int32(2);
    db.addRow(kTableId, std::move(nulls));
    db.build().writeTo(file);
}

// The record list's text in show's exact form: date and time joined by T, no blank
// before an offset, bit as 1 or 0, bytes without their 0x. What is left must be the
// same text.
QString ExactForm(QString listText, const QString& exact) {
    // For "0x58" the list may show "58". The full form is returned only when the digits agree
    // exactly, so differing bytes still fail the comparison.
    if (exact.startsWith(QStringLiteral("0x")) && listText == exact.mid(2)) return exact;
    // Turns "2007-05-10 09:42:18" into "2007-05-10T09:42:18". A date alone has no blank and hour
    // after it and stays as it is.
    static const QRegularExpression dateTime(QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d) (\\d\\d:)"));
    static const QRegularExpression offset(QStringLiteral("(\\d) ([+-]\\d\\d:\\d\\d)$"));
    listText.replace(dateTime, QStringLiteral("\\1T\\2"));
    listText.replace(offset, QStringLiteral("\\1\\2"));
    // The cell's column type is not looked at here: a text cell reading True would also become 1,
    // and would then differ from show's text.
    if (listText == QStringLiteral("True")) return QStringLiteral("1");
    if (listText == QStringLiteral("False")) return QStringLiteral("0");
    return listText;
}

// Binary values the list shows by a marker, never as other bytes: a display format.
bool BinaryMarker(const QString& listText, const QString& exact) {
    // The marker stands in for the bytes, so they are not compared. Asking for 0x in show's value
    // keeps a marker from passing in a column that is not binary.
    return (listText == QStringLiteral("<Binary data>") || listText == QStringLiteral("<BINARY_DATA>")) &&
           exact.startsWith(QStringLiteral("0x"));
}

}  // namespace

class RecordValuesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString dataFile_;

private Q_SLOTS:
    void initTestCase() {
        // Sends the standard paths to test locations, so the program does not touch the user's own
        // settings and data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        dataFile_ = dir_.filePath(QStringLiteral("kinds.mdf"));
        WriteEveryKind(ToPath(dataFile_));
    }

    void theListShowsWhatShowGives() {
        QProcess cli;
        cli.start(QStringLiteral(PENDREL_CLI), {QStringLiteral("show"), dataFile_, QStringLiteral("dbo.Kinds"),
                                                QStringLiteral("--format"), QStringLiteral("json")});
        // Also false when the program could not be started, so the exit code and output below are
        // read only after a real run.
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QList<QJsonObject> shown;
        // Show writes one json object per line. The piece after the last line break is empty and
        // is skipped.
        for (const QByteArray& line : cli.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty()) shown.push_back(QJsonDocument::fromJson(line).object());
        }
        // Two objects must be there before the loop below uses an Id as an index into them.
        QCOMPARE(shown.size(), 2);

        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        QTreeWidgetItem* table =
            Child(Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables")), QStringLiteral("dbo.Kinds"));
        QVERIFY(table != nullptr);
        // The message carries the tree item as an integer. The list is read right after the call,
        // so the rows must be loaded by the time it returns 1.
        QCOMPARE(frame.SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(table), 0), std::intptr_t(1));
        CSortMFCListCtrl* list = frame.ListView()->ListCtrl();
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->columnCount(), 32);

        int markers = 0;
        for (int row = 0; row < list->rowCount(); ++row) {
            // The row is found by its Id, not by its place in the list: Id 2 takes shown[1].
            const QJsonObject& exact = shown[list->item(row, 0)->text().toInt() - 1];
            for (int column = 0; column < list->columnCount(); ++column) {
                const QString name = list->horizontalHeaderItem(column)->text();
                const QString where = QStringLiteral("row %1, column %2").arg(row).arg(name);
                // A missing key would give an undefined value, which is not null, so its absence
                // is caught here under the column's name.
                QVERIFY2(exact.contains(name), qPrintable(where));
                const QJsonValue value = exact.value(name);
                // Null is asked of the list itself, since the cell text of a null is only a way to
                // display it.
                QCOMPARE(list->IsNullCell(row, column), value.isNull());
                if (value.isNull()) continue;
                const QString text = list->item(row, column)->text();
                // toString is empty for a json number or boolean, so the comparison below relies
                // on show writing its values as strings.
                QVERIFY2(!value.toString().startsWith(QStringLiteral("<invalid")),
                         qPrintable(where + QStringLiteral(": show '%1'").arg(value.toString())));
                if (BinaryMarker(text, value.toString())) {
                    ++markers;
                    continue;
                }
                QVERIFY2(ExactForm(text, value.toString()) == value.toString(),
                         qPrintable(where + QStringLiteral(": list '%1', show '%2'").arg(text, value.toString())));
            }
        }
        // varbinary and image: the only values the list does not spell out.
        QCOMPARE(markers, 2);
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join(QLatin1Char('\n'))));
        // Queued before close(), so that a question asked on closing finds its answer.
        messages.answers.push_back(QMessageBox::Yes);
        frame.close();
    }
};

QTEST_MAIN(RecordValuesTest)
#include "record_values_test.moc"
