// The main window on a generated database: the object tree, the record list and
// its paging, scripts, Stop during a page load and during a recovery, the marks of
// a damaged file's incomplete tables, and close.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTextBrowser>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

#include "engine/data_file_check.h"
#include "engine/object_tree.h"
#include "engine/page.h"
#include "tests/ui/ui_test_support.h"
#include "ui/app_state.h"
#include "ui/left_tree_view.h"
#include "ui/manual_window.h"
#include "ui/progress_dialogs.h"
#include "ui/qt_text.h"
#include "ui/right_list_view.h"
#include "ui/select_database_dialog.h"

using namespace pendrel;
using namespace pendrel::ui;
using namespace pendrel::ui::test;

namespace {

// On, off states of Previous, Next, Stop and Refresh, in that order.
QString ButtonStates(const CVantorRightListView* view) {
    QString states;
    for (const QPushButton* button :
         {view->PreviousButton(), view->NextButton(), view->StopButton(), view->RefreshButton()}) {
        states += button->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    }
    return states;
}

QString Cell(const CVantorRightListView* view, int row, int column) {
    const QTableWidgetItem* item = view->ListCtrl()->item(row, column);
    return item == nullptr ? QString() : item->text();
}

bool IsBold(QTreeWidgetItem* item) { return item->font(0).bold(); }
int Image(QTreeWidgetItem* item) { return item->data(0, kImageIndexRole).toInt(); }

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString dataFile_;
    std::unique_ptr<TestFrame> frame_;
    std::unique_ptr<MessageLog> messages_;

    CVantorRightListView* View() const { return frame_->ListView(); }
    QTreeWidget* Tree() const { return frame_->TreeView()->TreeCtrl(); }
    QTreeWidgetItem* Table(const QString& name) const { return Child(Category(Tree(), QStringLiteral("Tables")), name); }

    void ShowByClick(QTreeWidgetItem* item) {
        Tree()->scrollToItem(item);
        // On the text, past the check box and the icon.
        const QRect box = frame_->TreeView()->TreeCtrl()->CheckBoxRect(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, QPoint(box.right() + 30, box.center().y()));
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QSettings().remove(QStringLiteral("SplitterState"));
        QVERIFY(dir_.isValid());
        dataFile_ = dir_.filePath(QStringLiteral("tests.mdf"));
        WriteTestDatabase(ToPath(dataFile_));
    }

    void init() {
        messages_ = std::make_unique<MessageLog>();
        frame_ = std::make_unique<TestFrame>();
        frame_->resize(1200, 800);
        frame_->show();
        OpenDatabase(*frame_, dataFile_, dir_.path());
        QCOMPARE(messages_->texts, QStringList());
    }

    void cleanup() {
        frame_->onMessage = nullptr;
        messages_->answers.push_back(QMessageBox::Yes);
        frame_->close();
        frame_.reset();
        messages_.reset();
    }

    void treeHasCategoriesWithCounts() {
        QCOMPARE(Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* root = Tree()->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("Sql MDF File(") + dataFile_ + QStringLiteral(")"));
        QVERIFY(root->isExpanded());
        QCOMPARE(Image(root), 43);
        QCOMPARE(ChildTexts(root), (QStringList{QStringLiteral("Tables(4)"), QStringLiteral("User Data Types(1)"),
                                                QStringLiteral("Views(1)"), QStringLiteral("Stored Procedures(1)"),
                                                QStringLiteral("Defaults(0)"), QStringLiteral("Rules(0)"),
                                                QStringLiteral("Triggers(1)"), QStringLiteral("Functions(1)"),
                                                QStringLiteral("System Tables")}));
        for (int i = 0; i < root->childCount(); ++i) {
            QCOMPARE(Image(root->child(i)), 48);
            QVERIFY(!root->child(i)->isExpanded());
        }
        QVERIFY(Category(Tree(), QStringLiteral("System Tables"))->childCount() > 0);
    }

    void treeListsObjectsByName() {
        // Sorted without regard to case; "dtproperties" is left out, "DtProperties" is not.
        QCOMPARE(ChildTexts(Category(Tree(), QStringLiteral("Tables"))),
                 (QStringList{QStringLiteral("dbo.Big"), QStringLiteral("dbo.DtProperties"), QStringLiteral("dbo.Exact"),
                              QStringLiteral("sales.Empty")}));
        QCOMPARE(ChildTexts(Category(Tree(), QStringLiteral("User Data Types"))), QStringList{QStringLiteral("Phone")});
        QCOMPARE(ChildTexts(Category(Tree(), QStringLiteral("Views"))), QStringList{QStringLiteral("dbo.vBig")});
        QCOMPARE(ChildTexts(Category(Tree(), QStringLiteral("Stored Procedures"))), QStringList{QStringLiteral("dbo.uspBig")});
        QCOMPARE(ChildTexts(Category(Tree(), QStringLiteral("Functions"))), QStringList{QStringLiteral("dbo.fnOne")});
        // A trigger with a parent table is listed under Triggers.
        QCOMPARE(ChildTexts(Category(Tree(), QStringLiteral("Triggers"))), QStringList{QStringLiteral("dbo.trBig")});
        QCOMPARE(Image(Child(Category(Tree(), QStringLiteral("Views")), QStringLiteral("dbo.vBig"))), 9);
        QCOMPARE(Image(Child(Category(Tree(), QStringLiteral("Triggers")), QStringLiteral("dbo.trBig"))), 24);
        QCOMPARE(Image(Child(Category(Tree(), QStringLiteral("Stored Procedures")), QStringLiteral("dbo.uspBig"))), 4);
        QCOMPARE(Image(Child(Category(Tree(), QStringLiteral("Functions")), QStringLiteral("dbo.fnOne"))), 7);
        QCOMPARE(Image(Child(Category(Tree(), QStringLiteral("User Data Types")), QStringLiteral("Phone"))), 58);
    }

    // A recovered catalog can hold objects without a name (the engine keeps a damaged
    // name as "<NULL>", so a written file cannot carry one): they are numbered across
    // categories in list order.
    void namelessObjectsAreNumbered() {
        CatalogResults results;
        results.objects = {{u"", "P ", 10, 1, 0},  {u"T1", "U ", 11, 1, 0},         {u"", "FN", 12, 1, 0},
                           {u"", "U ", 13, 1, 0},  {u"dtproperties", "U ", 14, 1, 0}, {u"", "V ", 15, 1, 0}};
        results.rowCounts = {{13, 2}};
        QTreeWidget tree;
        CDataViewer viewer;
        viewer.FillTree(results, u"x.mdf", &tree, frame_->TreeView()->ImageList());
        QCOMPARE(ChildTexts(Category(&tree, QStringLiteral("Stored Procedures"))), QStringList{QStringLiteral("dbo.Rec_Table##0")});
        QCOMPARE(ChildTexts(Category(&tree, QStringLiteral("Functions"))), QStringList{QStringLiteral("dbo.Rec_Table##1")});
        QCOMPARE(ChildTexts(Category(&tree, QStringLiteral("Tables"))),
                 (QStringList{QStringLiteral("dbo.Rec_Table##2"), QStringLiteral("dbo.T1")}));
        QCOMPARE(ChildTexts(Category(&tree, QStringLiteral("Views"))), QStringList{QStringLiteral("dbo.Rec_Table##3")});
        QVERIFY(IsBold(Child(Category(&tree, QStringLiteral("Tables")), QStringLiteral("dbo.Rec_Table##2"))));
        QCOMPARE(viewer.categories[0], Category(&tree, QStringLiteral("Tables")));
        QCOMPARE(viewer.categories[8], Category(&tree, QStringLiteral("System Tables")));
    }

    void tablesAreBoldWithRowsAndCarryTheirParts() {
        QVERIFY(IsBold(Table(QStringLiteral("dbo.Big"))));
        QVERIFY(IsBold(Table(QStringLiteral("dbo.Exact"))));
        QVERIFY(!IsBold(Table(QStringLiteral("sales.Empty"))));
        QVERIFY(!IsBold(Table(QStringLiteral("dbo.DtProperties"))));
        QTreeWidgetItem* big = Table(QStringLiteral("dbo.Big"));
        QCOMPARE(Image(big), 57);
        QCOMPARE(big->data(0, kItemDataRole).toUInt(), static_cast<unsigned>(testdb::kBig));
        QCOMPARE(ChildTexts(big), (QStringList{QStringLiteral("Primary Keys"), QStringLiteral("Unique Keys"),
                                               QStringLiteral("Constraints"), QStringLiteral("Table Defaults")}));
        QTreeWidgetItem* pk = Child(Child(big, QStringLiteral("Primary Keys")), QStringLiteral("dbo.PK_Big"));
        QVERIFY(pk != nullptr);
        QCOMPARE(Image(pk), 0);
        QTreeWidgetItem* check = Child(Child(big, QStringLiteral("Constraints")), QStringLiteral("dbo.CK_Big_Id"));
        QVERIFY(check != nullptr);
        QCOMPARE(Image(check), 21);
        QTreeWidgetItem* def = Child(Child(big, QStringLiteral("Table Defaults")), QStringLiteral("dbo.DF_Big_Name"));
        QVERIFY(def != nullptr);
        QCOMPARE(Image(def), 14);
        QTreeWidgetItem* uq =
            Child(Child(Table(QStringLiteral("dbo.Exact")), QStringLiteral("Unique Keys")), QStringLiteral("dbo.UQ_Exact"));
        QVERIFY(uq != nullptr);
        QCOMPARE(Image(uq), 29);
        QCOMPARE(Child(big, QStringLiteral("Unique Keys"))->childCount(), 0);
    }

    void checkBoxesCascade() {
        QTreeWidgetItem* tables = Category(Tree(), QStringLiteral("Tables"));
        tables->setExpanded(true);
        // A click on the category's check box checks everything below it.
        const QRect box = frame_->TreeView()->TreeCtrl()->CheckBoxRect(tables);
        QVERIFY(box.isValid());
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(tables->checkState(0), Qt::Checked);
        QTreeWidgetItem* big = Table(QStringLiteral("dbo.Big"));
        QTreeWidgetItem* pk = Child(Child(big, QStringLiteral("Primary Keys")), QStringLiteral("dbo.PK_Big"));
        QCOMPARE(big->checkState(0), Qt::Checked);
        QCOMPARE(Child(big, QStringLiteral("Constraints"))->checkState(0), Qt::Checked);
        QCOMPARE(pk->checkState(0), Qt::Checked);
        QCOMPARE(Table(QStringLiteral("sales.Empty"))->checkState(0), Qt::Checked);
        // Other categories are left alone, and the click showed nothing.
        QCOMPARE(Category(Tree(), QStringLiteral("Views"))->checkState(0), Qt::Unchecked);
        QCOMPARE(View()->ListCtrl()->columnCount(), 0);
        // Space on the selected table clears it and its parts.
        Tree()->setCurrentItem(big);
        Tree()->setFocus();
        QTest::keyClick(Tree(), Qt::Key_Space);
        QCOMPARE(big->checkState(0), Qt::Unchecked);
        QCOMPARE(pk->checkState(0), Qt::Unchecked);
        QCOMPARE(Child(big, QStringLiteral("Table Defaults"))->checkState(0), Qt::Unchecked);
        QCOMPARE(Table(QStringLiteral("dbo.Exact"))->checkState(0), Qt::Checked);
    }

    void afterOpenTheListIsEmptyOnPageOne() {
        QVERIFY(!View()->ListCtrl()->isHidden());
        QCOMPARE(View()->ListCtrl()->rowCount(), 0);
        QCOMPARE(View()->PageText(), QStringLiteral("Page 1"));
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("0 (0 - 0) Records"));
        QCOMPARE(ButtonStates(View()), QStringLiteral("0000"));
        QVERIFY(Tree()->isEnabled());
        QVERIFY(frame_->OpenAction()->isEnabled());
    }

    void pagingMovesThroughTheTable() {
        QStringList duringLoads;
        frame_->onMessage = [&](UserMessage message, std::uintptr_t wParam, std::intptr_t) {
            // The state while rows arrive: only Stop is live, the tree and Open are off.
            if (message == UM_UPDATERECORDCOUNT && wParam == 0 && g_listFilling && View()->ListCtrl()->rowCount() == 1) {
                duringLoads.push_back(ButtonStates(View()) + (Tree()->isEnabled() ? QStringLiteral("T") : QString()) +
                                      (frame_->OpenAction()->isEnabled() ? QStringLiteral("O") : QString()));
            }
        };
        ShowByClick(Table(QStringLiteral("dbo.Big")));
        QCOMPARE(View()->ListCtrl()->columnCount(), 2);
        QCOMPARE(View()->ListCtrl()->horizontalHeaderItem(0)->text(), QStringLiteral("Id"));
        QCOMPARE(View()->ListCtrl()->horizontalHeaderItem(1)->text(), QStringLiteral("Name"));
        QCOMPARE(View()->ListCtrl()->rowCount(), 500);
        QCOMPARE(Cell(View(), 0, 0), QStringLiteral("1"));
        QCOMPARE(Cell(View(), 499, 1), QStringLiteral("Row 500"));
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("500 (1 - 500) Records"));
        QCOMPARE(View()->PageText(), QStringLiteral("Page 1"));
        QCOMPARE(ButtonStates(View()), QStringLiteral("0100"));

        QTest::mouseClick(View()->NextButton(), Qt::LeftButton);
        QCOMPARE(View()->PageText(), QStringLiteral("Page 2"));
        QCOMPARE(Cell(View(), 0, 0), QStringLiteral("501"));
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("500 (501 - 1000) Records"));
        QCOMPARE(ButtonStates(View()), QStringLiteral("1100"));

        QTest::mouseClick(View()->NextButton(), Qt::LeftButton);
        QCOMPARE(View()->ListCtrl()->rowCount(), 17);
        QCOMPARE(Cell(View(), 16, 1), QStringLiteral("Row 1017"));
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("17 (1001 - 1017) Records"));
        QCOMPARE(ButtonStates(View()), QStringLiteral("1000"));
        // Columns stay while pages change.
        QCOMPARE(View()->ListCtrl()->columnCount(), 2);

        QTest::mouseClick(View()->PreviousButton(), Qt::LeftButton);
        QCOMPARE(View()->PageText(), QStringLiteral("Page 2"));
        QCOMPARE(Cell(View(), 0, 0), QStringLiteral("501"));
        QCOMPARE(ButtonStates(View()), QStringLiteral("1100"));
        QTest::mouseClick(View()->PreviousButton(), Qt::LeftButton);
        QCOMPARE(ButtonStates(View()), QStringLiteral("0100"));
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("500 (1 - 500) Records"));

        QCOMPARE(duringLoads, QStringList(5, QStringLiteral("0010")));
        QVERIFY(Tree()->isEnabled());
        QVERIFY(frame_->OpenAction()->isEnabled());
        // At the ends of the page list the handlers do nothing.
        QCOMPARE(frame_->SendMessage(UM_PREVPAGE, 0, 0), std::intptr_t(0));
        QCOMPARE(Cell(View(), 0, 0), QStringLiteral("1"));
    }

    void exactlyOnePageLeavesNextOff() {
        ShowByClick(Table(QStringLiteral("dbo.Exact")));
        QCOMPARE(View()->ListCtrl()->rowCount(), 500);
        QCOMPARE(ButtonStates(View()), QStringLiteral("0000"));
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("500 (1 - 500) Records"));
        ShowByClick(Table(QStringLiteral("sales.Empty")));
        QCOMPARE(View()->ListCtrl()->rowCount(), 0);
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("0 (0 - 0) Records"));
        QCOMPARE(ButtonStates(View()), QStringLiteral("0000"));
    }

    void stopDuringAPageLoadLeavesRefresh() {
        ShowByClick(Table(QStringLiteral("dbo.Big")));
        // The user presses Stop while page 2 is arriving, 150 rows in.
        frame_->onMessage = [&](UserMessage message, std::uintptr_t wParam, std::intptr_t) {
            if (message == UM_UPDATERECORDCOUNT && wParam == 0 && View()->ListCtrl()->rowCount() == 150) {
                PostClick(View()->StopButton());
            }
        };
        QTest::mouseClick(View()->NextButton(), Qt::LeftButton);
        frame_->onMessage = nullptr;
        const int loaded = View()->ListCtrl()->rowCount();
        QVERIFY2(loaded >= 150 && loaded < 500, qPrintable(QString::number(loaded)));
        QCOMPARE(ButtonStates(View()), QStringLiteral("0001"));
        QVERIFY(Tree()->isEnabled());
        QVERIFY(!g_busy);
        QFile log(frame_->TemporaryFolder().c_str() + QStringLiteral("/COLUMNINFO/ErrorLog.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("Process aborted."));
        // Refresh loads the page again from its start.
        QTest::mouseClick(View()->RefreshButton(), Qt::LeftButton);
        QCOMPARE(View()->ListCtrl()->rowCount(), 500);
        QCOMPARE(Cell(View(), 0, 0), QStringLiteral("501"));
        QCOMPARE(View()->RecordRangeText(), QStringLiteral("500 (501 - 1000) Records"));
        QCOMPARE(ButtonStates(View()), QStringLiteral("1100"));
    }

    void clickOnTheSelectedItemDoesNotReload() {
        QTreeWidgetItem* exact = Table(QStringLiteral("dbo.Exact"));
        ShowByClick(exact);
        QCOMPARE(View()->ListCtrl()->rowCount(), 500);
        View()->ListCtrl()->setRowCount(3);
        ShowByClick(exact);
        QCOMPARE(View()->ListCtrl()->rowCount(), 3);
        // Enter shows the selected item again.
        QTest::keyClick(Tree(), Qt::Key_Return);
        QCOMPARE(View()->ListCtrl()->rowCount(), 500);
    }

    void aViewShowsItsScript() {
        QTreeWidgetItem* views = Category(Tree(), QStringLiteral("Views"));
        views->setExpanded(true);
        ShowByClick(Child(views, QStringLiteral("dbo.vBig")));
        QVERIFY(View()->ListCtrl()->isHidden());
        QVERIFY(!View()->ScriptEdit()->isHidden());
        QVERIFY2(View()->ScriptEdit()->toPlainText().contains(QStringLiteral("CREATE VIEW dbo.vBig")),
                 qPrintable(View()->ScriptEdit()->toPlainText()));
        QCOMPARE(View()->RecordRangeText(), QString());
        QCOMPARE(View()->PageText(), QString());
        QCOMPARE(ButtonStates(View()), QStringLiteral("0000"));
        // A table brings the list back.
        ShowByClick(Table(QStringLiteral("dbo.Exact")));
        QVERIFY(!View()->ListCtrl()->isHidden());
        QVERIFY(View()->ScriptEdit()->isHidden());
    }

    void columnsSortByCodeUnits() {
        ShowByClick(Table(QStringLiteral("dbo.Big")));
        QTest::mouseClick(View()->ListCtrl()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(View()->ListCtrl()->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
        // "Row 1" < "Row 10" < "Row 100" < ... as texts.
        QCOMPARE(Cell(View(), 0, 1), QStringLiteral("Row 1"));
        QCOMPARE(Cell(View(), 1, 1), QStringLiteral("Row 10"));
        QCOMPARE(Cell(View(), 2, 1), QStringLiteral("Row 100"));
        QTest::mouseClick(View()->ListCtrl()->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(View()->ListCtrl()->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
        QCOMPARE(Cell(View(), 0, 1), QStringLiteral("Row 99"));
    }

    // Id is an int: a header click orders it by value, where text order would put
    // "99" above "500" going down. Columns open fitted to the page's values.
    void numberColumnsSortByValueAndColumnsFit() {
        ShowByClick(Table(QStringLiteral("dbo.Big")));
        CSortMFCListCtrl* list = View()->ListCtrl();
        QCOMPARE(list->ColumnOrder(0), ValueOrder::Number);
        QCOMPARE(list->ColumnOrder(1), ValueOrder::Text);
        const int idX = list->horizontalHeader()->sectionViewportPosition(0) + 5;
        QTest::mouseClick(list->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(idX, 5));
        QCOMPARE(Cell(View(), 0, 0), QStringLiteral("1"));
        QCOMPARE(Cell(View(), 1, 0), QStringLiteral("2"));
        QTest::mouseClick(list->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(idX, 5));
        QCOMPARE(Cell(View(), 0, 0), QStringLiteral("500"));
        QCOMPARE(Cell(View(), 1, 0), QStringLiteral("499"));
        // "Row 500" is wider than "Id" and "1000" wider than nothing: each column has its own width.
        QVERIFY(list->columnWidth(1) >= list->fontMetrics().horizontalAdvance(QStringLiteral("Row 500")));
        QVERIFY(list->columnWidth(1) > list->columnWidth(0));
        // The next page keeps the order the column's type gives.
        QTest::mouseClick(View()->NextButton(), Qt::LeftButton);
        QCOMPARE(list->ColumnOrder(0), ValueOrder::Number);
    }

    // Ctrl+PgDn and Alt+N page forward, Ctrl+PgUp and Alt+P back, only where the
    // buttons could; the focus stays in the list through each load.
    void pagingFromTheKeyboardKeepsTheFocus() {
        ShowByClick(Table(QStringLiteral("dbo.Big")));
        CSortMFCListCtrl* list = View()->ListCtrl();
        frame_->activateWindow();
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        const struct {
            Qt::Key key;
            Qt::KeyboardModifier modifier;
            const char* page;
            const char* first;
        } presses[] = {
            {Qt::Key_PageDown, Qt::ControlModifier, "Page 2", "501"},
            {Qt::Key_N, Qt::AltModifier, "Page 3", "1001"},
            {Qt::Key_N, Qt::AltModifier, "Page 3", "1001"},  // the last page: Next is off
            {Qt::Key_PageUp, Qt::ControlModifier, "Page 2", "501"},
            {Qt::Key_P, Qt::AltModifier, "Page 1", "1"},
            {Qt::Key_P, Qt::AltModifier, "Page 1", "1"},  // the first page: Previous is off
        };
        for (const auto& press : presses) {
            QTest::keyClick(list, press.key, press.modifier);
            QCOMPARE(View()->PageText(), QString::fromLatin1(press.page));
            QCOMPARE(Cell(View(), 0, 0), QString::fromLatin1(press.first));
            QVERIFY(list->hasFocus());
        }
    }

    void scriptsShowInAFixedWidthFont() {
        QTreeWidgetItem* views = Category(Tree(), QStringLiteral("Views"));
        views->setExpanded(true);
        ShowByClick(Child(views, QStringLiteral("dbo.vBig")));
        const QFontInfo shown(View()->ScriptEdit()->font());
        QVERIFY2(shown.fixedPitch(), qPrintable(shown.family()));
    }

    // Without a browser, F1 shows the manual in the program's own window.
    void helpWithoutABrowserShowsTheManualInAWindow() {
        frame_->SetApplicationFolder(QStringLiteral(PENDREL_RESOURCES));
        frame_->browserRegistered = false;
        QVERIFY(frame_->ManualWindow() == nullptr);
        frame_->activateWindow();
        QTest::keyClick(frame_.get(), Qt::Key_F1);
        QVERIFY(frame_->ManualWindow() != nullptr);
        QTRY_VERIFY(frame_->ManualWindow()->isVisible());
        const QString manual = frame_->ManualWindow()->Browser()->toPlainText();
        QVERIFY2(manual.contains(QStringLiteral("Opening a data file")), qPrintable(manual.left(200)));
        for (const char* version : {"7.0", "2000", "2005", "2017", "2019", "2022"}) {
            QVERIFY2(manual.contains(QString::fromLatin1(version)), version);
        }
        QVERIFY(frame_->openedUrls.empty());
        // With a browser the manual goes there, as before.
        frame_->ManualWindow()->hide();
        frame_->browserRegistered = true;
        frame_->OnHelp();
        QCOMPARE(frame_->openedUrls.size(), std::size_t(1));
        QVERIFY(!frame_->ManualWindow()->isVisible());
    }

    // The tree pane opens wide enough for the names after a recovery; a position the
    // user gives the splitter is kept for the next start and is not changed.
    void treePaneFitsItsNamesAndTheSplitterIsRemembered() {
        auto* splitter = frame_->findChild<QSplitter*>(QStringLiteral("splitter"));
        QVERIFY(splitter != nullptr);
        const int names = frame_->TreeView()->TreeCtrl()->NamesWidth();
        QVERIFY(splitter->sizes()[0] >= std::min(names, (splitter->sizes()[0] + splitter->sizes()[1]) / 2));

        QSplitterHandle* handle = splitter->handle(1);
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(120, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(120, 0));
        const int placed = splitter->sizes()[0];
        QVERIFY(placed != 0);

        TestFrame next;
        next.resize(frame_->size());
        next.show();
        auto* nextSplitter = next.findChild<QSplitter*>(QStringLiteral("splitter"));
        QTRY_COMPARE(nextSplitter->sizes()[0], placed);
        OpenDatabase(next, dataFile_, dir_.path());
        QCOMPARE(nextSplitter->sizes()[0], placed);
        messages_->answers.push_back(QMessageBox::Yes);
        next.close();
        QSettings().remove(QStringLiteral("SplitterState"));
    }

    void stopDuringRecoveryEmptiesBothPanes() {
        ShowByClick(Table(QStringLiteral("dbo.Exact")));
        QVERIFY(View()->ListCtrl()->rowCount() > 0);
        messages_->Clear();
        // The user presses the progress dialog's Stop as the scan begins and confirms.
        bool pressed = false;
        frame_->onMessage = [&](UserMessage message, std::uintptr_t, std::intptr_t) {
            if (message == UM_PROGRESSPHASE && !pressed) PostClick(frame_->ProgressDialog()->StopButton());
            pressed = pressed || message == UM_PROGRESSPHASE;
        };
        OpenDatabase(*frame_, dataFile_, dir_.path());
        frame_->onMessage = nullptr;
        QCOMPARE(messages_->texts.join(QLatin1Char('|')),
                 QStringLiteral("Do you really want to stop the current process?|User has aborted the process."));
        QCOMPARE(Tree()->topLevelItemCount(), 0);
        QCOMPARE(View()->ListCtrl()->rowCount(), 0);
        QCOMPARE(View()->ListCtrl()->columnCount(), 0);
        QVERIFY(View()->ScriptEdit()->toPlainText().isEmpty());
        QVERIFY(!frame_->ProgressDialog()->isVisible());
        QVERIFY(!frame_->Session()->SourceFile().IsOpen());
        QVERIFY(Tree()->isEnabled());
        QVERIFY(!g_busy);
        // A new Open works afterwards.
        messages_->Clear();
        OpenDatabase(*frame_, dataFile_, dir_.path());
        QCOMPARE(messages_->texts, QStringList());
        QCOMPARE(Category(Tree(), QStringLiteral("Tables"))->text(0), QStringLiteral("Tables(4)"));
    }

    void answeringNoToStopLetsTheRecoveryFinish() {
        messages_->Clear();
        messages_->answers.push_back(QMessageBox::No);
        bool pressed = false;
        frame_->onMessage = [&](UserMessage message, std::uintptr_t, std::intptr_t) {
            if (message == UM_PROGRESSPHASE && !pressed) PostClick(frame_->ProgressDialog()->StopButton());
            pressed = pressed || message == UM_PROGRESSPHASE;
        };
        OpenDatabase(*frame_, dataFile_, dir_.path());
        frame_->onMessage = nullptr;
        QCOMPARE(messages_->texts, QStringList{QStringLiteral("Do you really want to stop the current process?")});
        QCOMPARE(Category(Tree(), QStringLiteral("Tables"))->text(0), QStringLiteral("Tables(4)"));
    }

    // A recovery marks the tables the damage cost rows, keeping their names as they
    // are, and the status band says what was lost; the undamaged file shows neither.
    void incompleteTablesAreMarkedAndTheBandSaysSo() {
        auto marked = [this] {
            QStringList tables;
            QTreeWidgetItem* category = Category(Tree(), QStringLiteral("Tables"));
            for (int i = 0; i < category->childCount(); ++i) {
                QTreeWidgetItem* table = category->child(i);
                const QString note = table->data(0, kAccountNoteRole).toString();
                const bool red = table->foreground(0).color() == QColor(192, 0, 0);
                if (!note.isEmpty() || red) tables << table->text(0) + note + (red ? QString() : QStringLiteral(" (not red)"));
            }
            return tables;
        };
        QCOMPARE(marked(), QStringList());
        QCOMPARE(frame_->ListView()->DamageNoticeText(), QString());

        // The first full data page of a table (dbo.Big or dbo.Exact, 100 rows a page) zeroed.
        QFile original(dataFile_);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        bool zeroed = false;
        for (qsizetype at = 0; at + static_cast<qsizetype>(kPageSize) <= bytes.size() && !zeroed;
             at += static_cast<qsizetype>(kPageSize)) {
            const PageHeader header = PageHeader::read(
                PageView(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + at, kPageSize));
            if (header.type != page_type::kData || header.slotCount != 100 || header.objectId < 100) continue;
            std::fill(bytes.begin() + at, bytes.begin() + at + static_cast<qsizetype>(kPageSize), '\0');
            zeroed = true;
        }
        QVERIFY(zeroed);
        const QString damagedFile = dir_.filePath(QStringLiteral("damaged.mdf"));
        QFile damaged(damagedFile);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(bytes);
        damaged.close();

        OpenDatabase(*frame_, damagedFile, dir_.path());
        const QStringList tables = marked();
        QCOMPARE(tables.size(), 1);
        QVERIFY2(!tables[0].endsWith(QStringLiteral(" (not red)")), qPrintable(tables[0]));
        QVERIFY2(tables[0].startsWith(QStringLiteral("dbo.Big, 100 not recovered")) ||
                     tables[0].startsWith(QStringLiteral("dbo.Exact, 100 not recovered")),
                 qPrintable(tables[0]));
        QVERIFY2(frame_->ListView()->DamageNoticeText().endsWith(QStringLiteral("1 table incomplete - see ErrorLog.txt")),
                 qPrintable(frame_->ListView()->DamageNoticeText()));
        QVERIFY(frame_->ListView()->DamageNoticeText().contains(QStringLiteral("100 rows not recovered")));

        // Opening the undamaged file again clears both.
        OpenDatabase(*frame_, dataFile_, dir_.path());
        QCOMPARE(marked(), QStringList());
        QCOMPARE(frame_->ListView()->DamageNoticeText(), QString());
    }

    void closeDeletesTheTemporaryFolder() {
        const QString temp = dir_.filePath(QStringLiteral("VantorTempData"));
        QVERIFY(QDir(temp + QStringLiteral("/COLUMNINFO")).exists());
        QDir().mkpath(temp + QStringLiteral("/SQLFile"));
        messages_->Clear();
        messages_->answers.push_back(QMessageBox::No);
        QVERIFY(!frame_->close());
        QVERIFY(QDir(temp).exists());
        QVERIFY(frame_->close());
        QCOMPARE(messages_->texts, QStringList(2, QStringLiteral("Are you sure, you want to close this application?")));
        QVERIFY(!QDir(temp).exists());
        QVERIFY(!frame_->CleaningDialog()->isVisible());
    }

    // Auto-detection that fails sends the user back to the select-database dialog, once
    // the Open command has finished (not inside it, where the dialog would be refused).
    void failedDetectionReopensTheSelectDialog() {
        const QString unknown = dir_.filePath(QStringLiteral("unknown-version.mdf"));
        QFile::remove(unknown);
        QVERIFY(QFile::copy(dataFile_, unknown));
        {
            QFile file(unknown);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // A boot version below every known one, and no catalog page left to decide
            // the layout instead: only the boot page keeps its bytes.
            const QByteArray bootPage = [&] {
                file.seek(9 * 8192);
                return file.read(8192);
            }();
            const qint64 size = file.size();
            QVERIFY(file.seek(0));
            const QByteArray zeros(8192, '\0');
            for (qint64 at = 0; at < size; at += zeros.size()) QCOMPARE(file.write(zeros), qint64(zeros.size()));
            QVERIFY(file.seek(9 * 8192));
            QCOMPARE(file.write(bootPage), qint64(bootPage.size()));
            QVERIFY(file.seek(static_cast<qint64>(kBootVersionOffset)));
            const char version100[] = {'\x64', '\x00'};  // a boot version no layout reads
            QCOMPARE(file.write(version100, 2), qint64(2));
        }
        messages_->Clear();
        int reopened = 0;
        bool busyWhenReopened = true;
        frame_->dialogAnswers.push_back(AnswerSelectDatabase(unknown, dir_.path()));
        QString reopenedWith;
        frame_->dialogAnswers.push_back([&](QDialog& dialog) {
            ++reopened;
            busyWhenReopened = g_busy;
            reopenedWith = dynamic_cast<CPageDlg2&>(dialog).DataFileEdit()->text();
            return int(QDialog::Rejected);
        });
        frame_->OnFileOpen();
        QCOMPARE(messages_->texts, QStringList{ToQString(kAutoDetectError)});
        QTRY_COMPARE(reopened, 1);
        QVERIFY(!busyWhenReopened);
        QCOMPARE(reopenedWith, unknown);
        QVERIFY(frame_->dialogAnswers.empty());
        // Cancel in the reopened dialog ends it: it does not come back again.
        QTest::qWait(50);
        QCOMPARE(reopened, 1);
        QVERIFY(Tree()->isEnabled());
        QVERIFY(frame_->OpenAction()->isEnabled());
    }

    // Zeros, a text and a program: no boot page and no catalog page. The user is told
    // what the file is and is not sent to choose a version by hand.
    void aFileThatIsNoDatabaseIsToldSo() {
        const QString zeros = dir_.filePath(QStringLiteral("zeros.mdf"));
        const QString text = dir_.filePath(QStringLiteral("text.mdf"));
        const QString program = dir_.filePath(QStringLiteral("program.mdf"));
        {
            QFile file(zeros);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(4 << 20));
        }
        {
            QFile file(text);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < 20000; ++i) file.write(QByteArray("a line of a renamed text\n"));
        }
        QFile::remove(program);
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        for (const QString& file : {zeros, text, program}) {
            messages_->Clear();
            int reopened = 0;
            frame_->dialogAnswers.push_back(AnswerSelectDatabase(file, dir_.path()));
            frame_->dialogAnswers.push_back([&](QDialog&) {
                ++reopened;
                return int(QDialog::Rejected);
            });
            frame_->OnFileOpen();
            QTest::qWait(50);
            QCOMPARE(messages_->texts, QStringList{ToQString(kNotADataFileMessage)});
            QCOMPARE(reopened, 0);
            frame_->dialogAnswers.clear();
            QCOMPARE(Tree()->topLevelItemCount(), 0);
        }
    }
};

QTEST_MAIN(FrameTest)
#include "frame_test.moc"
