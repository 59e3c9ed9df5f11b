#pragma once
// Helpers of the desktop program's tests: a main window whose modal dialogs are
// answered by the test, a record of the messages shown, and generated data files.

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/support/deleted_rows_fixture.h"
#include "ui/main_frame.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace pendrel::ui::test {

// Records every message box and answers it: Yes to questions unless told otherwise.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    QStringList texts;
    std::deque<QMessageBox::StandardButton> answers;  // used first, in order
    void Clear() { texts.clear(); }
};

// A main window whose modal dialogs are handled by functions the test queues.
class TestFrame : public CMainFrame {
public:
    using DialogAnswer = std::function<int(QDialog&)>;
    std::deque<DialogAnswer> dialogAnswers;
    std::vector<QUrl> openedUrls;
    // Whether the desktop stands in for one with a browser registered.
    bool browserRegistered = true;
    // Called after each message the frame handles, with its arguments.
    std::function<void(UserMessage, std::uintptr_t, std::intptr_t)> onMessage;

    std::intptr_t SendMessage(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam) override;

protected:
    int RunModal(QDialog& dialog) override;
    bool OpenUrl(const QUrl& url) override {
        if (!browserRegistered) return false;
        openedUrls.push_back(url);
        return true;
    }
};

// Answers the select-database dialog with the file and temporary folder (automatic
// detection, standard scan) and presses Recover; the dialog's result is returned.
TestFrame::DialogAnswer AnswerSelectDatabase(const QString& dataFile, const QString& tempParent);

// Runs the Open command on the file.
void OpenDatabase(TestFrame& frame, const QString& dataFile, const QString& tempParent);

// The item of the tree with this text under the parent (a top-level item when null).
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text);
// The category item whose text starts with the name.
QTreeWidgetItem* Category(QTreeWidget* tree, const QString& name);
QStringList ChildTexts(QTreeWidgetItem* item);

// Clicks a widget through a posted event, handled by the next pass of the event loop
// (as a click of the user arrives while an operation runs).
void PostClick(QWidget* widget);

// Object ids of the generated test database.
namespace testdb {
inline constexpr std::int32_t kBig = 1001;       // 1017 rows, 100 to a data page
inline constexpr std::int32_t kExact = 1002;     // 500 rows
inline constexpr std::int32_t kEmpty = 1003;     // no rows, schema "sales"
inline constexpr std::int32_t kDtProperties = 1004;
inline constexpr std::int32_t kDtMixedCase = 1005;
inline constexpr int kBigRows = 1017;
}  // namespace testdb

// Writes the test database: tables of 1017, 500 and 0 rows, "dtproperties" and
// "DtProperties", a view, a procedure, a function, a trigger, keys, a check, a
// default and a user type.
void WriteTestDatabase(const std::filesystem::path& file);
// Writes a database whose table dbo.Orders still holds deleted rows of each kind (see
// testsupport::BuildWithDeletedRows) and returns where they are.
testsupport::DeletedPlaces WriteDeletedRowsDatabase(const std::filesystem::path& file);
// Writes a database (2008 layout) with dbo.Orders (rows 1 'kept', 2 'kept too') and two
// tables dropped after it, Gone (object 102: 1 'gone one', 2 'gone two') and Lost
// (object 103: 7 'lost seven'): their object rows are ghosts, their column rows and
// pages stay, so that they come back, named by those ghosts, as Dropped_Gone_102 and
// Dropped_Lost_103. Returns the page of each and the offsets of its rows.
struct DroppedTablePlaces {
    std::uint32_t gonePage = 0;
    std::vector<std::uint16_t> goneAt;
    std::uint32_t lostPage = 0;
    std::vector<std::uint16_t> lostAt;
};
DroppedTablePlaces WriteDroppedTablesDatabase(const std::filesystem::path& file);
// Answers the select-database dialog as AnswerSelectDatabase does, with the search
// for deleted records checked.
TestFrame::DialogAnswer AnswerSelectDatabaseWithDeletedRecords(const QString& dataFile, const QString& tempParent);

// Writes the test database as tests.mdf into the folder and returns its path.
QString WriteTestDatabaseInto(const QString& folder);

}  // namespace pendrel::ui::test
