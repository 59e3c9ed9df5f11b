// Deleted records in the desktop program: searched for only when the select-database
// dialog asks, a "Deleted Records(N)" item under each table that has them, and a record
// list of every deleted row with its origin before its values.
#include <QHeaderView>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "tests/ui/ui_test_support.h"
#include "ui/app_state.h"
#include "ui/left_tree_view.h"
#include "ui/qt_text.h"
#include "ui/right_list_view.h"

using namespace pendrel;
using namespace pendrel::ui;
using namespace pendrel::ui::test;

class DeletedRecordsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString dataFile_;
    testsupport::DeletedPlaces places_;

    static QTreeWidgetItem* Orders(TestFrame& frame) {
        return Child(Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables")), QStringLiteral("dbo.Orders"));
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        dataFile_ = dir_.filePath(QStringLiteral("deleted.mdf"));
        places_ = WriteDeletedRowsDatabase(ToPath(dataFile_));
        QCOMPARE(places_.pages.size(), std::size_t(2));
    }

    // Without the choice the tree is as it always was; with it, the table that has
    // deleted rows gets their item, last under it, with the count and the kinds.
    void theItemComesOnlyWhenAskedFor() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        QTreeWidgetItem* orders = Orders(frame);
        QVERIFY(orders != nullptr);
        const QStringList plain = ChildTexts(orders);
        QVERIFY2(!plain.join(QLatin1Char('|')).contains(QStringLiteral("Deleted")), qPrintable(plain.join(QLatin1Char('|'))));

        frame.dialogAnswers.push_back(AnswerSelectDatabaseWithDeletedRecords(dataFile_, dir_.path()));
        frame.OnFileOpen();
        QCOMPARE(messages.texts, QStringList());
        orders = Orders(frame);
        QCOMPARE(ChildTexts(orders), plain + QStringList{QStringLiteral("Deleted Records(3)")});
        QTreeWidgetItem* deleted = orders->child(orders->childCount() - 1);
        QVERIFY(deleted->data(0, kDeletedRecordsRole).toBool());
        QCOMPARE(deleted->toolTip(0), QStringLiteral("3 deleted (1 ghost, 2 unreferenced)"));
        QVERIFY(deleted->flags().testFlag(Qt::ItemIsUserCheckable));
        // Checking the table checks its deleted records with its other parts.
        orders->setCheckState(0, Qt::Checked);
        QCOMPARE(deleted->checkState(0), Qt::Checked);
        // Only the table with deleted rows has the item.
        QTreeWidgetItem* tables = Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables"));
        int items = 0;
        for (int t = 0; t < tables->childCount(); ++t) {
            for (int c = 0; c < tables->child(t)->childCount(); ++c) {
                items += tables->child(t)->child(c)->data(0, kDeletedRecordsRole).toBool() ? 1 : 0;
            }
        }
        QCOMPARE(items, 1);
        messages.answers.push_back(QMessageBox::Yes);
        frame.close();
    }

    // The list shows every deleted row, origin first, with exact values; the live
    // rows of the table are untouched by the search.
    void theListShowsTheOriginFirst() {
        MessageLog messages;
        TestFrame frame;
        frame.dialogAnswers.push_back(AnswerSelectDatabaseWithDeletedRecords(dataFile_, dir_.path()));
        frame.OnFileOpen();
        QTreeWidgetItem* orders = Orders(frame);
        QTreeWidgetItem* deleted = orders->child(orders->childCount() - 1);
        QCOMPARE(frame.SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(deleted), 0), std::intptr_t(1));

        CVantorRightListView* view = frame.ListView();
        CSortMFCListCtrl* list = view->ListCtrl();
        QVERIFY(!list->isHidden());
        QStringList headers;
        for (int k = 0; k < list->columnCount(); ++k) headers << list->horizontalHeaderItem(k)->text();
        QCOMPARE(headers, (QStringList{QStringLiteral("OriginPage"), QStringLiteral("OriginOffset"),
                                       QStringLiteral("OriginKind"), QStringLiteral("Id"), QStringLiteral("Name")}));
        QStringList rows;
        for (int r = 0; r < list->rowCount(); ++r) {
            QStringList cells;
            for (int k = 0; k < list->columnCount(); ++k) cells << list->item(r, k)->text();
            rows << cells.join(QLatin1Char(','));
        }
        const auto row = [](std::uint32_t page, std::uint16_t at, const char* kind, int id) {
            return QStringLiteral("%1,%2,%3,%4,row %4").arg(page).arg(at).arg(QLatin1String(kind)).arg(id);
        };
        QCOMPARE(rows, (QStringList{row(places_.pages[0], places_.ghostAt, "ghost", 1),
                                    row(places_.pages[0], places_.reusedAt, "unreferenced", 2),
                                    row(places_.pages[1], places_.oldVersionAt, "unreferenced", 5)}));
        // One page holds them all: nothing to page to, and the count says so.
        QVERIFY(!view->NextButton()->isEnabled());
        QVERIFY(!view->PreviousButton()->isEnabled());
        QCOMPARE(view->RecordRangeText(), QStringLiteral("3 (1 - 3) Records"));
        // The page column sorts by value.
        QCOMPARE(list->ColumnOrder(0), ValueOrder::Number);
        QCOMPARE(list->ColumnOrder(2), ValueOrder::Text);
        QCOMPARE(list->ColumnOrder(3), ValueOrder::Number);
        QVERIFY(!g_busy);

        // The table itself shows its seven live rows, as without the search.
        QCOMPARE(frame.SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(orders), 0), std::intptr_t(1));
        QCOMPARE(list->columnCount(), 2);
        QCOMPARE(list->rowCount(), 7);
        messages.answers.push_back(QMessageBox::Yes);
        frame.close();
    }

    // Dropped tables get a node of their own right after the tables, only with the
    // search on: one checkable item per object, whose list gives its records with
    // their origin first and the columns their catalog rows kept.
    void droppedObjectsHaveANodeBesideTheTables() {
        const QString droppedFile = dir_.filePath(QStringLiteral("dropped.mdf"));
        const DroppedTablePlaces places = WriteDroppedTablesDatabase(ToPath(droppedFile));
        QCOMPARE(places.goneAt.size(), std::size_t(2));
        QCOMPARE(places.lostAt.size(), std::size_t(1));
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, droppedFile, dir_.path());
        QTreeWidgetItem* root = frame.TreeView()->TreeCtrl()->topLevelItem(0);
        const QStringList plain = ChildTexts(root);
        QVERIFY2(!plain.join(QLatin1Char('|')).contains(QStringLiteral("Dropped")), qPrintable(plain.join(QLatin1Char('|'))));

        frame.dialogAnswers.push_back(AnswerSelectDatabaseWithDeletedRecords(droppedFile, dir_.path()));
        frame.OnFileOpen();
        QCOMPARE(messages.texts, QStringList());
        root = frame.TreeView()->TreeCtrl()->topLevelItem(0);
        QStringList withDropped = plain;
        withDropped.insert(1, QStringLiteral("Dropped or unknown objects(2)"));
        QCOMPARE(ChildTexts(root), withDropped);
        QTreeWidgetItem* node = root->child(1);
        QCOMPARE(ChildTexts(node), (QStringList{QStringLiteral("Dropped_Gone_102"), QStringLiteral("Dropped_Lost_103")}));
        QTreeWidgetItem* gone = node->child(0);
        QVERIFY(gone->data(0, kDroppedObjectRole).toBool());
        QVERIFY(gone->flags().testFlag(Qt::ItemIsUserCheckable));
        QCOMPARE(gone->toolTip(0), QStringLiteral("2 deleted (2 unknown object)"));
        QCOMPARE(node->child(1)->toolTip(0), QStringLiteral("1 deleted (1 unknown object)"));
        // Checking the node checks its objects; the tables are not among them.
        node->setCheckState(0, Qt::Checked);
        QCOMPARE(node->child(1)->checkState(0), Qt::Checked);
        QCOMPARE(Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables"))->checkState(0), Qt::Unchecked);

        const auto rowsOf = [&frame](QTreeWidgetItem* item) {
            QStringList rows;
            if (frame.SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(item), 0) != 1) return rows;
            CSortMFCListCtrl* list = frame.ListView()->ListCtrl();
            QStringList headers;
            for (int k = 0; k < list->columnCount(); ++k) headers << list->horizontalHeaderItem(k)->text();
            rows << headers.join(QLatin1Char(','));
            for (int r = 0; r < list->rowCount(); ++r) {
                QStringList cells;
                for (int k = 0; k < list->columnCount(); ++k) cells << list->item(r, k)->text();
                rows << cells.join(QLatin1Char(','));
            }
            return rows;
        };
        const QString header = QStringLiteral("OriginPage,OriginOffset,OriginKind,Id,Name");
        const auto row = [](std::uint32_t page, std::uint16_t at, int id, const char* name) {
            return QStringLiteral("%1,%2,unknown object,%3,%4").arg(page).arg(at).arg(id).arg(QLatin1String(name));
        };
        QCOMPARE(rowsOf(gone), (QStringList{header, row(places.gonePage, places.goneAt[0], 1, "gone one"),
                                            row(places.gonePage, places.goneAt[1], 2, "gone two")}));
        CSortMFCListCtrl* list = frame.ListView()->ListCtrl();
        QCOMPARE(list->ColumnOrder(0), ValueOrder::Number);
        QCOMPARE(list->ColumnOrder(2), ValueOrder::Text);
        QCOMPARE(list->ColumnOrder(3), ValueOrder::Number);
        QCOMPARE(frame.ListView()->RecordRangeText(), QStringLiteral("2 (1 - 2) Records"));
        QCOMPARE(rowsOf(node->child(1)), (QStringList{header, row(places.lostPage, places.lostAt[0], 7, "lost seven")}));
        // The live table shows its own rows only.
        const QStringList orders = rowsOf(Orders(frame));
        QCOMPARE(orders, (QStringList{QStringLiteral("Id,Name"), QStringLiteral("1,kept"), QStringLiteral("2,kept too")}));
        QVERIFY(!g_busy);
        messages.answers.push_back(QMessageBox::Yes);
        frame.close();
    }
};

QTEST_MAIN(DeletedRecordsTest)
#include "deleted_records_test.moc"
