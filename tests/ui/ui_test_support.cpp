#include "tests/ui/ui_test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>

#include "tests/support/database_builder.h"
#include "tests/support/dropped_object_fixture.h"
#include "tests/support/field_values.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/select_database_dialog.h"

namespace pendrel::ui::test {

MessageLog::MessageLog() {
    SetMessageBoxHook([this](const QString& text, QMessageBox::StandardButtons buttons) {
        texts.push_back(text);
        if (!answers.empty()) {
            const QMessageBox::StandardButton answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
}

MessageLog::~MessageLog() { SetMessageBoxHook({}); }

std::intptr_t TestFrame::SendMessage(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam) {
    const std::intptr_t result = CMainFrame::SendMessage(message, wParam, lParam);
    if (onMessage) onMessage(message, wParam, lParam);
    return result;
}

int TestFrame::RunModal(QDialog& dialog) {
    if (dialogAnswers.empty()) return QDialog::Rejected;
    DialogAnswer answer = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return answer(dialog);
}

namespace {

// The select-database answer; the deleted-records choice is set either way, as the
// dialog would otherwise take the one an earlier test left in the settings.
TestFrame::DialogAnswer AnswerSelect(const QString& dataFile, const QString& tempParent, bool deletedRecords) {
    return [dataFile, tempParent, deletedRecords](QDialog& dialog) {
        auto& select = dynamic_cast<CPageDlg2&>(dialog);
        select.DataFileEdit()->setText(dataFile);
        select.TempFolderEdit()->setText(tempParent);
        select.DeletedRecordsCheck()->setChecked(deletedRecords);
        select.RecoverButton()->click();
        return select.result();
    };
}

}  // namespace

TestFrame::DialogAnswer AnswerSelectDatabase(const QString& dataFile, const QString& tempParent) {
    return AnswerSelect(dataFile, tempParent, false);
}

TestFrame::DialogAnswer AnswerSelectDatabaseWithDeletedRecords(const QString& dataFile, const QString& tempParent) {
    return AnswerSelect(dataFile, tempParent, true);
}

void OpenDatabase(TestFrame& frame, const QString& dataFile, const QString& tempParent) {
    frame.dialogAnswers.push_back(AnswerSelectDatabase(dataFile, tempParent));
    frame.OnFileOpen();
}

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
    if (parent == nullptr) return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text) return parent->child(i);
    }
    return nullptr;
}

QTreeWidgetItem* Category(QTreeWidget* tree, const QString& name) {
    if (tree->topLevelItemCount() == 0) return nullptr;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        const QString text = root->child(i)->text(0);
        if (text == name || text.startsWith(name + QLatin1Char('('))) return root->child(i);
    }
    return nullptr;
}

QStringList ChildTexts(QTreeWidgetItem* item) {
    QStringList texts;
    if (item == nullptr) return texts;
    for (int i = 0; i < item->childCount(); ++i) texts.push_back(item->child(i)->text(0));
    return texts;
}

void PostClick(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

void WriteTestDatabase(const std::filesystem::path& file) {
    using namespace testsupport;
    using namespace testsupport::val;
    using namespace testdb;
    DatabaseBuilder::Options options;
    options.layout = CatalogLayout::Sql2008;
    options.bootVersion = 661;
    options.tableRecordsPerPage = 100;
    DatabaseBuilder db(options);
    db.addSchema(5, "sales");
    db.addUserType(UserTypeDef(257, "Phone", sqltype::kVarChar, 20));

    auto twoColumns = [] {
        return std::vector<testsupport::ColumnDef>{testsupport::ColumnDef("Id", sqltype::kInt).notNull(),
                                                testsupport::ColumnDef("Name", sqltype::kVarChar, 40)};
    };
    db.addTable(testsupport::TableDef(kBig, "Big", twoColumns()));
    for (int i = 1; i <= kBigRows; ++i) db.addRow(kBig, {int32(i), varchar("Row " + std::to_string(i))});
    db.addTable(testsupport::TableDef(kExact, "Exact", twoColumns()));
    for (int i = 1; i <= 500; ++i) db.addRow(kExact, {int32(i), varchar("Exact " + std::to_string(i))});
    db.addTable(testsupport::TableDef(kEmpty, "Empty", twoColumns(), 5));
    db.addTable(testsupport::TableDef(kDtProperties, "dtproperties", twoColumns()));
    db.addRow(kDtProperties, {int32(1), varchar("hidden")});
    db.addTable(testsupport::TableDef(kDtMixedCase, "DtProperties", twoColumns()));

    db.addKey(KeyDef(1020, "PK_Big", kBig, {1}));
    db.addKey(KeyDef(1021, "UQ_Exact", kExact, {2}, false, false));
    db.addCheck(ModuleDef(1022, "CK_Big_Id", "C ", "([Id]>(0))", kBig), 1);
    db.addDefault(ModuleDef(1023, "DF_Big_Name", "D ", "('none')", kBig), 2);
    db.addModule(ModuleDef(1024, "trBig", "TR",
                           "CREATE TRIGGER dbo.trBig ON dbo.Big AFTER INSERT\r\nAS\r\nSET NOCOUNT ON\r\n", kBig));
    db.addModule(ModuleDef(1010, "vBig", "V ", "CREATE VIEW dbo.vBig\r\nAS\r\nSELECT Id, Name FROM dbo.Big\r\n"));
    db.addModule(ModuleDef(1011, "uspBig", "P ", "CREATE PROCEDURE dbo.uspBig\r\nAS\r\nSELECT COUNT(*) FROM dbo.Big\r\n"));
    db.addModule(ModuleDef(1012, "fnOne", "FN", "CREATE FUNCTION dbo.fnOne() RETURNS int\r\nAS\r\nBEGIN RETURN 1 END\r\n"));
    db.build().writeTo(file);
}

testsupport::DeletedPlaces WriteDeletedRowsDatabase(const std::filesystem::path& file) {
    testsupport::DatabaseBuilder::Options options;
    options.layout = testsupport::CatalogLayout::Sql2008;
    options.bootVersion = 661;
    options.tableRecordsPerPage = testsupport::kDeletedRowsPerPage;
    testsupport::DatabaseBuilder db(options);
    const testsupport::DeletedPlaces places = testsupport::BuildWithDeletedRows(db);
    db.mdf().writeTo(file);
    return places;
}

DroppedTablePlaces WriteDroppedTablesDatabase(const std::filesystem::path& file) {
    namespace ts = testsupport;
    ts::DatabaseBuilder::Options options;
    options.layout = ts::CatalogLayout::Sql2008;
    options.bootVersion = 661;
    ts::DatabaseBuilder db(options);
    const auto idAndName = [](const char* table, std::int32_t id) {
        return ts::TableDef(id, table, {ts::ColumnDef("Id", ts::sqltype::kInt).notNull(),
                                        ts::ColumnDef("Name", ts::sqltype::kVarChar, 20)});
    };
    const auto row = [&db](std::int32_t table, std::int32_t id, const char* name) {
        db.addRow(table, {ts::val::int32(id), ts::val::varchar(name)});
    };
    db.addTable(idAndName("Orders", 101));
    row(101, 1, "kept");
    row(101, 2, "kept too");
    db.addTable(idAndName("Gone", 102));
    row(102, 1, "gone one");
    row(102, 2, "gone two");
    db.addTable(idAndName("Lost", 103));
    row(103, 7, "lost seven");
    db.build();
    ts::ghostObjectRow(db, ts::CatalogLayout::Sql2008, 102);
    ts::ghostObjectRow(db, ts::CatalogLayout::Sql2008, 103);
    db.mdf().writeTo(file);
    DroppedTablePlaces places;
    const auto place = [&db](std::int32_t table, std::uint32_t& page, std::vector<std::uint16_t>& offsets) {
        page = db.placement(table).dataPages.front();
        const PageView bytes = db.mdf().page(page);
        for (std::uint16_t slot = 0; slot < PageHeader::read(bytes).slotCount; ++slot)
            offsets.push_back(slotOffset(bytes, slot));
    };
    place(102, places.gonePage, places.goneAt);
    place(103, places.lostPage, places.lostAt);
    return places;
}

QString WriteTestDatabaseInto(const QString& folder) {
    const QString file = folder + QStringLiteral("/tests.mdf");
    WriteTestDatabase(ToPath(file));
    return file;
}

}  // namespace pendrel::ui::test
