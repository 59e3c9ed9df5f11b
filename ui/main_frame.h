#pragma once
// The main window: menu, toolbar with its banner, status bar and the two panes.
// It owns the recovery session and runs every long operation on the one thread,
// keeping the window alive through PumpMessages.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QToolBar>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/recovery_session.h"
#include "engine/session_owner.h"
#include "export/connection_string.h"
#include "export/save_run.h"
#include "ui/left_tree_view.h"

class QAction;
class QDialog;
class QLabel;
class QSplitter;

class QTreeWidgetItem;

namespace pendrel {
class IDatabaseConnection;
struct SaveFormat;
}

namespace pendrel::ui {

class CDlgListFillProgress;
class CDlgProgress;
class CDlgSavingMode;
class CDlgTempClean;
class CManualWindow;
class CVantorRightListView;

// The toolbar, with the banner painted behind its buttons.
class CBannerToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit CBannerToolBar(QWidget* parent);

Q_SIGNALS:
    void BannerClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool InLinkArea(const QPoint& globalPos) const;
};

// What the saving-mode dialog gives for a SQL Server connection.
using ConnectionSettings = ServerLogin;

// Opens a SQL Server connection; nothing, with the reason in error, on failure.
using ConnectionFactory =
    std::function<std::unique_ptr<IDatabaseConnection>(const ConnectionSettings& settings, std::u16string& error)>;

class CMainFrame : public QMainWindow, public ISessionOwner {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 950;
    static constexpr int kMinHeight = 400;

    CMainFrame();
    ~CMainFrame() override;

    // ---- Messages of the frame and the views ----
    std::intptr_t SendMessage(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void PostMessage(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam) override;
    std::filesystem::path TemporaryFolder() override { return tempFolder_; }

    // Handles every pending event, discarding mouse presses on the menu bar and the
    // toolbar and shortcut keys of the frame's commands; returns the abort flag.
    bool PumpMessages();

    // ---- Commands ----
    void OnFileOpen();
    // The data file the next select-database dialog opens with (once).
    void SetProposedDataFile(const QString& path) { proposedDataFile_ = path; }
    void OnFileSave();
    void OnOptions();
    void OnHelp();
    void OnHomepage();
    void OnAbout();

    // ---- Parts ----
    CVantorLeftTreeView* TreeView() const { return treeView_; }
    CVantorRightListView* ListView() const { return listView_; }
    CDlgProgress* ProgressDialog() const { return progress_; }
    CDlgListFillProgress* SavingProgressDialog() const { return savingProgress_; }
    CDlgTempClean* CleaningDialog() const { return cleaning_; }
    CDlgSavingMode* SavingModeDialog() const { return savingMode_; }
    CVantorSQLParser* Session() const { return session_.get(); }
    QAction* OpenAction() const { return openAction_; }
    QAction* SaveAction() const { return saveAction_; }
    QToolBar* ToolBar() const;
    bool AbortFlag() const { return abort_; }

    // The options of the Options dialog; they reach the next recovery or save.
    bool considerAllPagesCorrupted = true;
    bool saveWithoutIdentity = false;

    // Folder of the manual; the program's own folder unless set.
    void SetApplicationFolder(const QString& folder) { applicationFolder_ = folder; }
    const QString& ApplicationFolder() const { return applicationFolder_; }
    QString HelpFilePath() const;
    // The program's own window of the manual, once it was needed.
    CManualWindow* ManualWindow() const { return manual_; }

    // Opens the SQL Server connection of a save; without one, saving to a server fails
    // with the factory's text.
    void SetConnectionFactory(ConnectionFactory factory) { connectionFactory_ = std::move(factory); }

protected:
    // Runs a modal dialog and returns its result; the tests answer dialogs here.
    virtual int RunModal(QDialog& dialog);
    // Opens a link or file with the desktop; false when nothing there opens it.
    virtual bool OpenUrl(const QUrl& url);

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateBars();
    void ApplyVisualStyle();
    void UpdateCommandStates();

    // Marks a recovery, a page load or a save as running for its lifetime. Scopes nest:
    // only the outermost one's end turns the tree and the commands back on, so an
    // operation started inside another never clears the outer one's state.
    class BusyScope {
    public:
        explicit BusyScope(CMainFrame& frame);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CMainFrame& frame_;
    };
    // True for the messages that load or show something; they are refused while busy.
    static bool StartsAnOperation(UserMessage message);

    std::intptr_t ShowTreeItem(QTreeWidgetItem* item);
    std::intptr_t MovePage(CVantorSQLParser::PageMove move);
    // Tells the record list how the shown table's columns sort, from their types.
    void TakeColumnOrders();
    std::intptr_t AbortProcess();
    std::intptr_t TestConnection();
    // searchDeleted: the tables' deleted rows are searched for and get their tree items.
    // secondaryFiles: the database's other data files, matched to it as the command line does.
    void RecoverDatabase(const QString& dataFile, const QStringList& secondaryFiles, const QString& tempFolder,
                         SqlVersion version, ScanMode scanMode, bool searchDeleted);
    // Shows the deleted rows of the table item, all of them, with their origin first.
    void ShowDeletedRecords(QTreeWidgetItem* table);
    // Shows the records of a dropped or unknown object's item the same way.
    void ShowDroppedObjectRecords(QTreeWidgetItem* item);
    // Fills the list through `list`, which gives the layout of the columns after the
    // origin columns, sorts each column by its values and shows every row on one page.
    void ShowRowsWithOrigin(const std::function<void(CSysTableReader& layout)>& list);
    void EmptyPanes();
    // The rows written so far of the table being saved, in the saving dialog; unless
    // now, not more often than every kSavingRowsInterval ms.
    void ShowSavingRows(bool now);
    static constexpr qint64 kSavingRowsInterval = 200;
    // The format's refusals of the checked items (deleted rows it cannot hold), then
    // the items it saves; false, with the reason shown, when nothing can be saved.
    bool PrepareFormat(const SaveFormat& format, std::vector<SaveItem>& items);
    // The folder or new file a batch-file save of the format writes to; nothing, with
    // the reason shown, when an earlier save's files or the file are already there.
    std::optional<std::filesystem::path> FormatOutput(const SaveFormat& format, const std::filesystem::path& folder);
    // Copies the save's error log out of the temporary folder and names the copy.
    void KeepSaveErrorLog(SaveReport& report);
    // Widens the tree pane to its names after a recovery, unless the user placed it.
    void FitTreePane();
    QWidget* ActiveProgressDialog() const;
    bool IsInBars(QObject* object) const;

    CVantorLeftTreeView* treeView_ = nullptr;
    CVantorRightListView* listView_ = nullptr;
    QSplitter* splitter_ = nullptr;
    CBannerToolBar* toolBar_ = nullptr;
    CDlgProgress* progress_ = nullptr;
    CDlgListFillProgress* savingProgress_ = nullptr;
    CDlgTempClean* cleaning_ = nullptr;
    CDlgSavingMode* savingMode_ = nullptr;
    CManualWindow* manual_ = nullptr;
    CDataViewer dataViewer_;
    bool abort_ = false;
    std::filesystem::path tempFolder_;
    std::unique_ptr<CVantorSQLParser> session_;
    QString applicationFolder_;
    ConnectionFactory connectionFactory_;
    std::unique_ptr<IDatabaseConnection> connection_;
    int pumpDepth_ = 0;
    bool splitterPlaced_ = false;
    bool savingTable_ = false;
    QElapsedTimer savingTableClock_;
    QElapsedTimer savingRowsShown_;
    int busyDepth_ = 0;
    // Set when auto-detection failed: the select-database dialog opens again once the
    // Open command has finished.
    bool reopenSelectDatabase_ = false;
    QString proposedDataFile_;

    QAction* openAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* optionsAction_ = nullptr;
    QAction* helpAction_ = nullptr;
    QAction* homepageAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
};

}  // namespace pendrel::ui
