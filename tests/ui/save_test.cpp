// The Save command: the checked objects of the tree into a folder of batch files,
// the same scripts as pendrel-cli export writes; Stop during a save.
#include <algorithm>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include "export/database_connection.h"
#include "tests/ui/ui_test_support.h"
#include "ui/app_state.h"
#include "ui/left_tree_view.h"
#include "ui/progress_dialogs.h"
#include "ui/qt_text.h"
#include "ui/right_list_view.h"

using namespace pendrel;
using namespace pendrel::ui;
using namespace pendrel::ui::test;

namespace {

// Answers the saving-mode dialog with a batch-file folder; `during` runs before OK.
TestFrame::DialogAnswer AnswerBatchFolder(const QString& folder, std::function<void()> during = {}) {
    // The answer runs later, inside OnFileSave, so folder and during are captured by value: the
    // caller's temporaries are gone by then. The cast to a reference throws if another kind of
    // dialog is shown, so an answer cannot be spent unnoticed on the wrong one.
    return [folder, during](QDialog& dialog) {
        auto& saving = dynamic_cast<CDlgSavingMode&>(dialog);
        saving.BatchFileRadio()->click();
        saving.FolderEdit()->setText(folder);
        // Runs while the dialog is still open and the save has not begun. What it posts to the
        // event loop is therefore waiting when the save first handles events.
        if (during) during();
        saving.OkButton()->click();
        // Read after the click on OK: it is Accepted only if the dialog took the input, and a
        // dialog that refused it has not been accepted.
        return saving.result();
    };
}

// Answers the saving-mode dialog with a batch-file folder and an output format.
TestFrame::DialogAnswer AnswerFormat(const QString& folder, const QString& format) {
    return [folder, format](QDialog& dialog) {
        auto& saving = dynamic_cast<CDlgSavingMode&>(dialog);
        saving.BatchFileRadio()->click();
        saving.FolderEdit()->setText(folder);
        // The format is looked up by the data of the combo's entry, such as "csv", not by the text
        // the user sees. An unknown format gives index -1, which leaves nothing selected.
        saving.FormatCombo()->setCurrentIndex(saving.FormatCombo()->findData(format));
        saving.OkButton()->click();
        return saving.result();
    };
}

// Runs pendrel-cli export on the file with the arguments; its exit code.
int RunCliExport(const QString& dataFile, const QStringList& arguments) {
    QProcess cli;
    cli.start(QStringLiteral(PENDREL_CLI), QStringList{QStringLiteral("export"), dataFile} + arguments);
    // Covers a program that did not start as well as one still running after two minutes. The
    // callers expect 0 or 3, so -1 cannot be taken for a normal end.
    if (!cli.waitForFinished(120000)) return -1;
    return cli.exitCode();
}

// Keeps the text of the completion report.
TestFrame::DialogAnswer KeepReport(QString& report) {
    // The report is captured by reference and filled when the completion dialog opens, so the
    // caller's string must live until OnFileSave has returned. A later save with the same string
    // replaces the text.
    return [&report](QDialog& dialog) {
        report = dynamic_cast<CDlgProcessCompleted&>(dialog).ReportText();
        return int(QDialog::Accepted);
    };
}

// Answers the saving-mode dialog with a SQL Server login.
TestFrame::DialogAnswer AnswerServer(const QString& server, const QString& database) {
    return [server, database](QDialog& dialog) {
        auto& saving = dynamic_cast<CDlgSavingMode&>(dialog);
        saving.SqlServerRadio()->click();
        saving.ServerEdit()->setText(server);
        saving.DatabaseEdit()->setText(database);
        saving.ServerAuthRadio()->click();
        saving.UserEdit()->setText(QStringLiteral("loader"));
        // The semicolon and the closing brace have a meaning of their own in an ODBC connection
        // string. The tests below look for this password unchanged in the settings, and for its
        // absence from the message shown to the user.
        saving.PasswordEdit()->setText(QStringLiteral("pa;ss}"));
        saving.OkButton()->click();
        return saving.result();
    };
}

// A target that keeps what it is sent.
class RecordingConnection : public IDatabaseConnection {
public:
    // The connection is handed over to the frame, so it writes into a list owned by the test,
    // which can still be read once the connection is gone. That list must outlive the connection.
    explicit RecordingConnection(QStringList& sent) : sent_(sent) {}
    bool Execute(std::u16string_view statement) override {
        // The view is copied into a string of its own, because the text it points to belongs to
        // the caller and may not last beyond this call.
        sent_.push_back(QString::fromStdU16String(std::u16string(statement)));
        return true;
    }
    std::u16string ErrorDescription() const override { return {}; }

private:
    QStringList& sent_;
};

// A target that refuses every statement with the same reason.
class RefusingConnection : public IDatabaseConnection {
public:
    // With every statement failing, the reason below is what the save has to log. The test of the
    // server error log searches the kept file for these words.
    bool Execute(std::u16string_view) override { return false; }
    std::u16string ErrorDescription() const override { return u"refused by the stand-in server"; }
};

// The error log the completion report names, "(in PATH)".
QString NamedErrorLog(const QString& report) {
    // From "Errors logged: 2 (in /data/ErrorLog.txt)" this captures "/data/ErrorLog.txt". The part
    // before ErrorLog may contain a parenthesis, while the part after it ends at the first closing
    // one.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Errors logged: \\d+ \\(in (.*ErrorLog[^)]*)\\)")).match(report);
    // Without a named log the result is empty, which then fails the caller's check for the data
    // folder.
    return match.hasMatch() ? match.captured(1) : QString();
}

QStringList FileNames(const QString& folder) {
    // Sorted by name, so the lists of two folders can be compared directly. Subfolders are left
    // out, and a folder that does not exist gives an empty list.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    return names;
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened from looking like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString ReadUtf16(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<unreadable %1>").arg(path);
    const QByteArray bytes = file.readAll();
    // The length is given in 16-bit units, half the number of bytes: 10 bytes are 5 units. Without
    // it the text would be read up to a terminating zero, which the bytes of a file need not have.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

// The scripts of two saves are the same files with the same bytes, apart from the
// saving folder they name (bulk files are read by full path). Error logs name the
// temporary folders of their own runs and are left out.
void CompareSaves(const QString& expectedFolder, const QString& actualFolder) {
    QStringList names = FileNames(expectedFolder);
    names.removeAll(QStringLiteral("ErrorLog.txt"));
    // Two folders without scripts would compare as equal, so at least one script is required.
    QVERIFY(!names.isEmpty());
    QStringList actualNames = FileNames(actualFolder);
    actualNames.removeAll(QStringLiteral("ErrorLog.txt"));
    // With the names equal, each file read in the loop below is known to be in both folders.
    QCOMPARE(actualNames, names);
    for (const QString& name : names) {
        QString expected = ReadUtf16(expectedFolder + QLatin1Char('/') + name);
        // Only the expected text is changed: each mention of its folder becomes the other folder's
        // path, after which the scripts must agree in every character.
        expected.replace(expectedFolder, actualFolder);
        QVERIFY2(ReadUtf16(actualFolder + QLatin1Char('/') + name) == expected, qPrintable(name));
    }
}

// The batches of a script (each ended by its GO line) that name the text, without what
// starts the file (the byte order mark and a blank) or the blank line that separates a
// batch from the one before.
QStringList BatchesNaming(QString script, const QString& text) {
    // The order matters: the blank comes after the byte order mark, so it is at the front only
    // once the mark is gone.
    if (script.startsWith(QChar(0xFEFF))) script.remove(0, 1);
    if (script.startsWith(QLatin1Char(' '))) script.remove(0, 1);
    QStringList batches;
    // Splitting takes the GO line away, so "\r\nCREATE TABLE x\r\nGO\r\n" ends up as "CREATE TABLE
    // x\r\n". A batch then reads the same whether it was first in its file or followed others,
    // which lets a table saved alone be compared with the same table in a full export.
    for (QString batch : script.split(QStringLiteral("GO\r\n"))) {
        if (batch.startsWith(QStringLiteral("\r\n"))) batch.remove(0, 2);
        if (batch.contains(text)) batches << batch;
    }
    return batches;
}

// The object the saving dialog names, such as "(2 of 9)  dbo.Exact".
QString SavingNow(CDlgListFillProgress* dialog) {
    // The label is recognised by its opening parenthesis, not by its name. The result is empty
    // while no object is named, and the caller treats that as nothing being saved yet.
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().startsWith(QLatin1Char('('))) return label->text();
    }
    return {};
}

}  // namespace

// The tests share one data file written before the first of them, and each builds its own frame.
// Each save that must succeed goes into a folder name used nowhere else in the class, because a
// folder with earlier output is refused.
class SaveTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString dataFile_;

    QTreeWidget* Tree(TestFrame& frame) const { return frame.TreeView()->TreeCtrl(); }

    // Checks every object of the tree and saves them as scripts into the new folder;
    // the completion report.
    QString SaveEverything(TestFrame& frame, const QString& folder) const {
        QDir().mkpath(folder);
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QString report;
        // The answers are queued in the order the dialogs open: first the saving mode, then the
        // completion report. Swapped, the casts inside them would throw.
        frame.dialogAnswers.push_back(AnswerBatchFolder(folder));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        return report;
    }

private Q_SLOTS:
    void initTestCase() {
        // The log of a server save goes below the user's data location. Test mode moves that
        // location, so the tests neither fill nor clear the real one.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        dataFile_ = dir_.filePath(QStringLiteral("tests.mdf"));
        WriteTestDatabase(ToPath(dataFile_));
    }

    void savingNeedsARecoveryAndAChoice() {
        MessageLog messages;
        TestFrame frame;
        // No database is open at this first call. The second call comes with one open but nothing
        // checked, so the two messages below appear in this order.
        frame.OnFileSave();
        OpenDatabase(frame, dataFile_, dir_.path());
        frame.OnFileSave();
        QCOMPARE(messages.texts, (QStringList{
                                     QStringLiteral("There is nothing to save yet. Please, open a SQL database first."),
                                     QStringLiteral("Please, check the object(s) to save in the tree."),
                                 }));
        QVERIFY(frame.dialogAnswers.empty());
    }

    // Everything checked from the root: the scripts equal those of pendrel-cli export.
    void savedScriptsEqualTheCommandLineExport() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        const QString guiFolder = dir_.filePath(QStringLiteral("gui"));
        const QString cliFolder = dir_.filePath(QStringLiteral("cli"));
        QDir().mkpath(guiFolder);
        QDir().mkpath(cliFolder);
        QString report;
        frame.dialogAnswers.push_back(AnswerBatchFolder(guiFolder));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QCOMPARE(messages.texts, QStringList());
        QVERIFY2(report.startsWith(QStringLiteral("Process Completed.")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("dbo.Big: 1017 rows")), qPrintable(report));
        // The busy state must end with the save: both flags cleared, the progress dialog hidden
        // and the tree usable again, or no further command would be accepted.
        QVERIFY(!g_saving);
        QVERIFY(!g_busy);
        QVERIFY(!frame.SavingProgressDialog()->isVisible());
        QVERIFY(Tree(frame)->isEnabled());

        QProcess cli;
        cli.start(QStringLiteral(PENDREL_CLI),
                  {QStringLiteral("export"), dataFile_, QStringLiteral("--out"), cliFolder});
        QVERIFY(cli.waitForFinished(120000));
        QCOMPARE(cli.exitCode(), 0);

        const QStringList names = FileNames(guiFolder);
        // These three files are required by name, since equal lists alone would also hold for two
        // exports that both lack the same script.
        QVERIFY2(names.contains(QStringLiteral("Schema.sql")) && names.contains(QStringLiteral("Data0.sql")) &&
                     names.contains(QStringLiteral("Object.sql")),
                 qPrintable(names.join(QLatin1Char(' '))));
        QCOMPARE(names, FileNames(cliFolder));
        for (const QString& name : names) {
            QFile gui(guiFolder + QLatin1Char('/') + name);
            QFile cliFile(cliFolder + QLatin1Char('/') + name);
            QVERIFY(gui.open(QIODevice::ReadOnly));
            QVERIFY(cliFile.open(QIODevice::ReadOnly));
            // The scripts name their own folder (bulk files are read by full path).
            QByteArray cliBytes = cliFile.readAll();
            const QString cliText = QString::fromUtf16(reinterpret_cast<const char16_t*>(cliBytes.constData()),
                                                       cliBytes.size() / 2);
            // The bytes returned by readAll live until the end of this statement, long enough for
            // fromUtf16 to copy them. size() is the size of the whole file and does not depend on
            // how far it has been read.
            const QString guiText = QString::fromUtf16(reinterpret_cast<const char16_t*>(gui.readAll().constData()),
                                                       gui.size() / 2);
            QString expected = cliText;
            expected.replace(cliFolder, guiFolder);
            QVERIFY2(guiText == expected, qPrintable(name));
        }
        // A second save into the same folder would append: it is refused.
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // One answer only: the save must stop at the saving-mode dialog, so no completion report
        // will ask for a second.
        frame.dialogAnswers.push_back(AnswerBatchFolder(guiFolder));
        frame.OnFileSave();
        // The log was empty after the first save, so the one message in it comes from this
        // refusal.
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts[0].startsWith(QStringLiteral("The folder already holds scripts of an earlier save")));
    }

    void checkedItemsAreTheSelection() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        QTreeWidgetItem* views = Category(Tree(frame), QStringLiteral("Views"));
        // Checking the category is enough to select the view below it, as the report's "1 of 1"
        // shows.
        views->setCheckState(0, Qt::Checked);
        const QString folder = dir_.filePath(QStringLiteral("views"));
        QDir().mkpath(folder);
        QString report;
        frame.dialogAnswers.push_back(AnswerBatchFolder(folder));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QVERIFY2(report.contains(QStringLiteral("Objects saved: 1 of 1")), qPrintable(report));
        // A view has neither a table definition nor rows, so no Schema.sql or Data0.sql may appear
        // beside Object.sql.
        QCOMPARE(FileNames(folder), QStringList{QStringLiteral("Object.sql")});
    }

    void serverModeSendsTheSaveToTheConnectionOfTheDialogsLogin() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        QStringList sent;
        ConnectionSettings used;
        // The factory takes the place of a real server. It copies the login, so the settings can
        // be checked after the dialog has closed, and it refers to locals of this test, which must
        // stay alive during the save.
        frame.SetConnectionFactory([&](const ConnectionSettings& login, std::u16string&) {
            used = login;
            return std::make_unique<RecordingConnection>(sent);
        });
        Category(Tree(frame), QStringLiteral("Views"))->setCheckState(0, Qt::Checked);
        QString report;
        frame.dialogAnswers.push_back(AnswerServer(QStringLiteral("db.example,1433"), QStringLiteral("Target")));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(used.serverName, std::u16string(u"db.example,1433"));
        QCOMPARE(used.databaseName, std::u16string(u"Target"));
        QCOMPARE(used.userName, std::u16string(u"loader"));
        QCOMPARE(used.password, std::u16string(u"pa;ss}"));
        QVERIFY(!used.windowsAuthentication);
        QVERIFY2(report.contains(QStringLiteral("Objects saved: 1 of 1")), qPrintable(report));
        // The statements are joined before the search, since the test does not fix which of them
        // creates the view or how many are sent with it.
        QVERIFY2(!sent.isEmpty() && sent.join(QLatin1Char('\n')).contains(QStringLiteral("CREATE VIEW")),
                 qPrintable(sent.join(QLatin1Char('\n'))));
    }

    void serverModeWithNoServerThereShowsTheDriversReasonAndKeepsTheDialog() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        Category(Tree(frame), QStringLiteral("Views"))->setCheckState(0, Qt::Checked);
        int dialogs = 0;
        frame.dialogAnswers.push_back([&dialogs](QDialog& dialog) {
            ++dialogs;
            // Nothing listens on port 1; OK stays in the dialog, Cancel then leaves it.
            const int first = AnswerServer(QStringLiteral("127.0.0.1,1"), QStringLiteral("Target"))(dialog);
            // Should the login be accepted after all, the answer ends here, and the count of
            // messages below then fails the test.
            if (first == QDialog::Accepted) return first;
            // The refused OK has left the dialog open. Rejecting it is what lets OnFileSave
            // return.
            dynamic_cast<CDlgSavingMode&>(dialog).reject();
            return int(QDialog::Rejected);
        });
        frame.OnFileSave();
        QCOMPARE(dialogs, 1);
        QCOMPARE(messages.texts.size(), 1);
        // The FreeTDS driver's own words reach the user.
        QVERIFY2(messages.texts[0].contains(QStringLiteral("Unable to connect")), qPrintable(messages.texts[0]));
        // The driver's text is passed on to the user, so this makes sure the password of the login
        // is not carried along with it.
        QVERIFY2(!messages.texts[0].contains(QStringLiteral("pa;ss}")), qPrintable(messages.texts[0]));
    }

    // A save pumps the event loop between rows. Every load and show command pressed
    // then is refused, the window will not close, and the scripts come out exactly as
    // those of a save nobody disturbed.
    void controlsPressedDuringASaveLeaveItsOutputAlone() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        QTreeWidgetItem* big = Child(Category(Tree(frame), QStringLiteral("Tables")), QStringLiteral("dbo.Big"));
        QVERIFY(big != nullptr);
        Tree(frame)->setCurrentItem(big);
        frame.SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(big), 0);
        CVantorRightListView* view = frame.ListView();
        // The list must have a second page. Otherwise a press on Next during the save would change
        // nothing even if it were let through, and the check for page 1 at the end would prove
        // nothing.
        QVERIFY(view->NextButton()->isEnabled());
        QCOMPARE(view->ListCtrl()->item(0, 0)->text(), QStringLiteral("1"));

        // Both folder names have five letters, so exchanging one path for the other in
        // CompareSaves keeps the length of the scripts' text.
        const QString quiet = dir_.filePath(QStringLiteral("quiet"));
        const QString pressed = dir_.filePath(QStringLiteral("press"));
        QDir().mkpath(quiet);
        QDir().mkpath(pressed);
        QString report;
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        frame.dialogAnswers.push_back(AnswerBatchFolder(quiet));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QVERIFY2(report.startsWith(QStringLiteral("Process Completed.")), qPrintable(report));

        // Mid-save, once the second object is being written, the user tries everything.
        QStringList refused;
        bool done = false;
        QTimer presser;
        // With an interval of 0 the timer fires each time the event loop is run, so it gets its
        // turn whenever the save handles events between rows.
        presser.setInterval(0);
        QObject::connect(&presser, &QTimer::timeout, [&] {
            // Waits for an object after the first: "(2 of 9)  dbo.Exact" passes. A label such as
            // "(10 of 12)" passes as well, because the prefix has a blank right after the 1.
            if (done || !g_saving || SavingNow(frame.SavingProgressDialog()).startsWith(QStringLiteral("(1 of")) ||
                SavingNow(frame.SavingProgressDialog()).isEmpty()) {
                return;
            }
            // Set before the first press: a command below may handle events itself, and the timer
            // would then enter this function again.
            done = true;
            QTest::mouseClick(view->NextButton(), Qt::LeftButton);
            QTest::mouseClick(view->PreviousButton(), Qt::LeftButton);
            QTest::mouseClick(view->RefreshButton(), Qt::LeftButton);
            QTest::keyClick(Tree(frame), Qt::Key_Return);
            // The tree is disabled during a save and passes on no mouse or key input, so the
            // signal is emitted directly to reach the code behind it.
            Q_EMIT frame.TreeView()->TreeCtrl()->ShowRequested(big);  // a click or the context menu's Refresh
            frame.OpenAction()->trigger();
            frame.SaveAction()->trigger();
            // A disabled action ignores trigger(), so the two handlers are also called directly to
            // test their own refusal. A dialog opened by either would use up the answer queued for
            // the completion report.
            frame.OnFileOpen();
            frame.OnFileSave();
            for (UserMessage message : {UM_NEXTPAGE, UM_PREVPAGE, UM_RELOADPAGE, UM_OPENDATABASE}) {
                // A result of 0 means the message was refused. The four messages of this loop and
                // the show message after it make the 5 expected below.
                if (frame.SendMessage(message, 0, 0) == 0) refused.push_back(QString::number(message));
            }
            if (frame.SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(big), 0) == 0) {
                refused.push_back(QStringLiteral("show"));
            }
            frame.close();
            // Inside this function a failed QVERIFY leaves only the function. The failure is still
            // recorded, and the save runs on to its end.
            QVERIFY(g_busy);
            QVERIFY(!Tree(frame)->isEnabled());
            QVERIFY(!frame.OpenAction()->isEnabled());
            QVERIFY(!frame.SaveAction()->isEnabled());
        });
        presser.start();
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        frame.dialogAnswers.push_back(AnswerBatchFolder(pressed));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        presser.stop();

        // Without this check a save too short to reach its second object would pass with nothing
        // pressed at all.
        QVERIFY2(done, "the save never reached its second object");
        QCOMPARE(refused.size(), 5);
        // One message for all the attempts together: the other commands must be refused without a
        // word to the user.
        QCOMPARE(messages.texts, QStringList{QString::fromLatin1(kStopCurrentProcess)});
        QVERIFY(frame.dialogAnswers.empty());
        QVERIFY2(report.startsWith(QStringLiteral("Process Completed.")), qPrintable(report));
        // The undisturbed save is the expected side, so a row lost, repeated or moved by one of
        // the presses shows up as a differing script.
        CompareSaves(quiet, pressed);
        // The list still shows the first page, and the window is whole again.
        QCOMPARE(view->PageText(), QStringLiteral("Page 1"));
        QCOMPARE(view->ListCtrl()->item(0, 0)->text(), QStringLiteral("1"));
        QVERIFY(!g_busy);
        QVERIFY(Tree(frame)->isEnabled());
        QVERIFY(frame.OpenAction()->isEnabled());
    }

    // The saving-mode dialog's formats write what pendrel-cli export --format writes.
    void fileFormatsSaveAsTheCommandLineDoes() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        const QString gui = dir_.filePath(QStringLiteral("csv-gui"));
        const QString cli = dir_.filePath(QStringLiteral("csv-cli"));
        QDir().mkpath(gui);
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QString report;
        frame.dialogAnswers.push_back(AnswerFormat(gui, QStringLiteral("csv")));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QCOMPARE(messages.texts, QStringList());
        QVERIFY2(report.contains(QStringLiteral("as CSV files in ") + gui), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("dbo.Big: 1017 rows")), qPrintable(report));
        // The command's folder is not made beforehand: unlike the dialog's folder, it is left to
        // the command to create.
        QCOMPARE(RunCliExport(dataFile_, {QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--out"), cli}), 0);
        const QStringList names = FileNames(cli);
        QVERIFY(names.contains(QStringLiteral("tables.json")));
        QCOMPARE(FileNames(gui), names);
        for (const QString& name : names) {
            // The files are compared as raw bytes, with no exchange of folder paths as for the
            // scripts.
            QVERIFY2(ReadBytes(gui + QLatin1Char('/') + name) == ReadBytes(cli + QLatin1Char('/') + name), qPrintable(name));
        }
        // A second save there would overwrite the first one's files: refused.
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
        frame.dialogAnswers.push_back(AnswerFormat(gui, QStringLiteral("csv")));
        frame.OnFileSave();
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(QStringLiteral("The folder already holds files of an earlier save (tables.json")),
                 qPrintable(messages.texts[0]));
        // Empties the log, so the SQLite part below can expect exactly its own message.
        messages.Clear();

        // SQLite: a new database named after the data file, in the folder; never overwritten.
        const QString sqliteFolder = dir_.filePath(QStringLiteral("sqlite-gui"));
        QDir().mkpath(sqliteFolder);
        const QString database = sqliteFolder + QStringLiteral("/tests.db");
        // The first round writes the database and ends in a report. The second must be refused at
        // the saving-mode dialog, so it gets no second answer, and the one message checked below
        // is its refusal.
        for (int save = 0; save < 2; ++save) {
            Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Checked);
            frame.dialogAnswers.push_back(AnswerFormat(sqliteFolder, QStringLiteral("sqlite")));
            if (save == 0) frame.dialogAnswers.push_back(KeepReport(report));
            frame.OnFileSave();
        }
        QVERIFY2(report.contains(QStringLiteral("into the SQLite database ") + database), qPrintable(report));
        // Every SQLite 3 database file starts with this text, so a file in some other format under
        // the right name would fail.
        QVERIFY(ReadBytes(database).startsWith("SQLite format 3"));
        QCOMPARE(messages.texts, QStringList{database + QStringLiteral(" already exists; a new save needs a new database "
                                                                       "file.\r\nPlease, choose another folder.")});
        QVERIFY(frame.dialogAnswers.empty());
    }

    // Deleted records checked in the tree are saved as pendrel-cli export --deleted
    // saves them; alone, they are saved without the live rows; a file format saves them
    // into a file of their own.
    void checkedDeletedRecordsAreSavedApart() {
        const QString deletedFile = dir_.filePath(QStringLiteral("deleted.mdf"));
        WriteDeletedRowsDatabase(ToPath(deletedFile));
        MessageLog messages;
        TestFrame frame;
        // Queued before OnFileOpen, which opens the dialog that this answers. The choice of
        // deleted records is what brings their node into the tree.
        frame.dialogAnswers.push_back(AnswerSelectDatabaseWithDeletedRecords(deletedFile, dir_.path()));
        frame.OnFileOpen();
        QTreeWidgetItem* orders = Child(Category(Tree(frame), QStringLiteral("Tables")), QStringLiteral("dbo.Orders"));
        // The node's label carries the count, so finding it also proves that three deleted records
        // were recovered.
        QTreeWidgetItem* deleted = Child(orders, QStringLiteral("Deleted Records(3)"));
        QVERIFY(deleted != nullptr);

        const QString gui = dir_.filePath(QStringLiteral("deleted-gui"));
        const QString cli = dir_.filePath(QStringLiteral("deleted-cli"));
        QString report = SaveEverything(frame, gui);
        QCOMPARE(messages.texts, QStringList());
        // The catalog still counts the ghost among the table's rows: one live row short.
        QVERIFY2(report.contains(QStringLiteral("  dbo.Orders: 7 rows, 1 not recovered\n"
                                                "  dbo.Orders_deleted: 3 deleted rows\n")),
                 qPrintable(report));
        constexpr int kExitLosses = 3;
        // The command ends with 3 here, matching the one row the report calls not recovered. The
        // scripts are still written and must agree. For the file with dropped tables, where the
        // report names no lost row, it ends with 0.
        QCOMPARE(RunCliExport(deletedFile, {QStringLiteral("--deleted"), QStringLiteral("--out"), cli}), kExitLosses);
        CompareSaves(cli, gui);

        // The deleted records alone.
        const QString alone = dir_.filePath(QStringLiteral("deleted-alone"));
        QDir().mkpath(alone);
        // Everything is unchecked from the root before the one node is checked. The other way
        // round, clearing the root would take the node's check away too.
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        deleted->setCheckState(0, Qt::Checked);
        frame.dialogAnswers.push_back(AnswerBatchFolder(alone));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QVERIFY2(report.contains(QStringLiteral("Objects saved: 1 of 1")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("  dbo.Orders_deleted: 3 deleted rows\n")), qPrintable(report));
        // The colon and blank belong to the search text: "dbo.Orders: " does not match the line of
        // dbo.Orders_deleted, which has to be there.
        QVERIFY2(!report.contains(QStringLiteral("dbo.Orders: ")), qPrintable(report));
        const QString schema = ReadUtf16(alone + QStringLiteral("/Schema.sql"));
        const QString data = ReadUtf16(alone + QStringLiteral("/Data0.sql"));
        QVERIFY2(schema.contains(QStringLiteral("CREATE TABLE [dbo].[Orders_deleted]")), qPrintable(schema));
        QVERIFY2(!schema.contains(QStringLiteral("CREATE TABLE [dbo].[Orders]")), qPrintable(schema));
        QCOMPARE(data.count(QStringLiteral("INSERT INTO [dbo].[Orders_deleted]")), 3);
        // The bracket and parenthesis after the name keep the inserts into Orders_deleted out of
        // this count.
        QCOMPARE(data.count(QStringLiteral("INSERT INTO [dbo].[Orders](")), 0);

        // A file format saves them apart too: their own CSV file, origin columns first.
        const QString csv = dir_.filePath(QStringLiteral("deleted-csv"));
        QDir().mkpath(csv);
        deleted->setCheckState(0, Qt::Checked);
        frame.dialogAnswers.push_back(AnswerFormat(csv, QStringLiteral("csv")));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QCOMPARE(messages.texts, QStringList());
        QVERIFY2(report.contains(QStringLiteral("  dbo.Orders_deleted: 3 deleted rows\n")), qPrintable(report));
        // Only the part of the name that matters is searched for, and exactly one file may have
        // it, so the deleted rows are not spread over several files.
        const QStringList csvFiles = FileNames(csv).filter(QStringLiteral("Orders_deleted"));
        QCOMPARE(csvFiles.size(), 1);
        QFile deletedCsv(csv + QLatin1Char('/') + csvFiles.front());
        QVERIFY(deletedCsv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = deletedCsv.readAll().split('\n');
        QVERIFY2(lines.front().startsWith("OriginPage,OriginOffset,OriginKind,"), lines.front().constData());
        // Counts the lines with content and takes off the header: 4 such lines give 3 rows. The
        // empty piece after the last line break is not counted. This holds as long as no value
        // contains a line break.
        const auto rows = std::ranges::count_if(lines, [](const QByteArray& line) { return !line.isEmpty(); }) - 1;
        QCOMPARE(rows, 3);
        QVERIFY(frame.dialogAnswers.empty());
    }

    // Dropped objects checked in the tree are saved as pendrel-cli export --deleted
    // saves them: everything checked gives the command line's scripts byte for byte;
    // one object alone gives its table and rows only, those the command line wrote.
    void checkedDroppedObjectsAreSavedAsTheCommandLineSavesThem() {
        MessageLog messages;
        TestFrame frame;
        const QString droppedFile = dir_.filePath(QStringLiteral("dropped.mdf"));
        WriteDroppedTablesDatabase(ToPath(droppedFile));
        frame.dialogAnswers.push_back(AnswerSelectDatabaseWithDeletedRecords(droppedFile, dir_.path()));
        frame.OnFileOpen();
        QTreeWidgetItem* node = Category(Tree(frame), QStringLiteral("Dropped or unknown objects"));
        QVERIFY(node != nullptr);
        // Two dropped tables are expected, and child(1) below relies on that second node being
        // there.
        QCOMPARE(node->childCount(), 2);

        const QString gui = dir_.filePath(QStringLiteral("dropped-gui"));
        const QString cli = dir_.filePath(QStringLiteral("dropped-cli"));
        QString report = SaveEverything(frame, gui);
        QCOMPARE(messages.texts, QStringList());
        QVERIFY2(report.contains(QStringLiteral("  dbo.Orders: 2 rows\n"
                                                "  dbo.Dropped_Gone_102_deleted: 2 deleted rows\n"
                                                "  dbo.Dropped_Lost_103_deleted: 1 deleted row\n")),
                 qPrintable(report));
        QCOMPARE(RunCliExport(droppedFile, {QStringLiteral("--deleted"), QStringLiteral("--out"), cli}), 0);
        CompareSaves(cli, gui);

        // One object alone.
        const QString alone = dir_.filePath(QStringLiteral("dropped-alone"));
        QDir().mkpath(alone);
        Tree(frame)->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        node->child(1)->setCheckState(0, Qt::Checked);
        frame.dialogAnswers.push_back(AnswerBatchFolder(alone));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QCOMPARE(messages.texts, QStringList());
        QVERIFY2(report.contains(QStringLiteral("Objects saved: 1 of 1")), qPrintable(report));
        // The heading, the one table line and the start of the next line are matched as one run of
        // text, so a line for another table between them would fail.
        QVERIFY2(report.contains(QStringLiteral("Rows written per table:\n  dbo.Dropped_Lost_103_deleted: 1 deleted row\n"
                                                "Errors logged")),
                 qPrintable(report));
        const QString table = QStringLiteral("[dbo].[Dropped_Lost_103_deleted]");
        for (const QString& script : {QStringLiteral("Schema.sql"), QStringLiteral("Data0.sql")}) {
            const QString saved = ReadUtf16(alone + QLatin1Char('/') + script);
            const QStringList batches = BatchesNaming(saved, table);
            QCOMPARE(batches.size(), 1);
            // The command's script holds the other tables as well, so only the batches naming this
            // table are compared, not the whole file.
            QCOMPARE(batches, BatchesNaming(ReadUtf16(cli + QLatin1Char('/') + script), table));
            // Nothing of another table.
            QCOMPARE(BatchesNaming(saved, QStringLiteral("[dbo].[")), batches);
        }
        QVERIFY(frame.dialogAnswers.empty());
    }

    void stopEndsTheSave() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        Category(Tree(frame), QStringLiteral("Tables"))->setCheckState(0, Qt::Checked);
        const QString folder = dir_.filePath(QStringLiteral("stopped"));
        QDir().mkpath(folder);
        QString report;
        // The user presses the saving dialog's Stop as soon as the save shows it.
        frame.dialogAnswers.push_back(
            AnswerBatchFolder(folder, [&frame] { PostClick(frame.SavingProgressDialog()->StopButton()); }));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Do you really want to stop the current process?")});
        QVERIFY2(report.startsWith(QStringLiteral("Process stopped.")), qPrintable(report));
        // Stop arrives before the first object is complete, so none may be counted as saved. The
        // total is left open, since it depends on the test database.
        QVERIFY2(report.contains(QStringLiteral("Objects saved: 0 of")), qPrintable(report));
        QVERIFY(!g_saving);
        QVERIFY(!g_busy);
        // The error log outlives the temporary folder: it is kept beside the scripts.
        QFile kept(folder + QStringLiteral("/ErrorLog.txt"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The log is searched as plain bytes, unlike the scripts, which are read as 16-bit text.
        QVERIFY(kept.readAll().contains("Process aborted."));
    }

    // A save to a server keeps its error log in the user's data folder.
    void serverSaveKeepsItsErrorLogInTheDataFolder() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        // The connection itself is made without trouble, so the save gets past the dialog and
        // fails only when it sends statements, which is what fills the error log.
        frame.SetConnectionFactory(
            [](const ConnectionSettings&, std::u16string&) { return std::make_unique<RefusingConnection>(); });
        Category(Tree(frame), QStringLiteral("Views"))->setCheckState(0, Qt::Checked);
        QString report;
        frame.dialogAnswers.push_back(AnswerServer(QStringLiteral("db.example"), QStringLiteral("Target")));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        const QString log = NamedErrorLog(report);
        const QString dataFolder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pendrel/");
        QVERIFY2(log.startsWith(dataFolder), qPrintable(report));
        QFile kept(log);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(kept.readAll().contains("refused by the stand-in server"));
        // The log must not lie in the frame's temporary folder, or the path named in the report
        // would soon lead nowhere.
        QVERIFY(!log.startsWith(FromPath(frame.TemporaryFolder())));
        // Removes the whole folder that holds the log. The check against dataFolder has to come
        // first: it ends the test if the report named no log or one elsewhere, and so keeps this
        // line from clearing some other folder.
        QDir(QFileInfo(log).path()).removeRecursively();
    }

    // While a table is saved, the saving dialog counts its rows and gives the rate.
    void longSaveShowsRowsWrittenAndRate() {
        MessageLog messages;
        TestFrame frame;
        OpenDatabase(frame, dataFile_, dir_.path());
        QTreeWidgetItem* big = Child(Category(Tree(frame), QStringLiteral("Tables")), QStringLiteral("dbo.Big"));
        big->setCheckState(0, Qt::Checked);
        // The table alone, without its keys and defaults: its figures stay the last shown.
        for (int f = 0; f < big->childCount(); ++f) big->child(f)->setCheckState(0, Qt::Unchecked);
        // Unchecking the children could have changed the state of their parent, so this confirms
        // that the table itself is still selected.
        QCOMPARE(big->checkState(0), Qt::Checked);
        const QString folder = dir_.filePath(QStringLiteral("rows"));
        QDir().mkpath(folder);
        QString report;
        QStringList shown;
        // What the dialog shows each time its text changes.
        QLabel* rows = frame.SavingProgressDialog()->RowsLabel();
        // The class needs no Q_OBJECT: it only overrides a virtual function and has no signals or
        // slots, so it can be declared inside the test.
        class TextWatch : public QObject {
        public:
            TextWatch(QLabel* label, QStringList& texts) : label_(label), texts_(texts) {}
            bool eventFilter(QObject*, QEvent*) override {
                // Installed on the application, the filter runs for events of every object and
                // looks at the label each time, whichever object the event is for. A text equal to
                // the last one kept is not stored again.
                if (texts_.isEmpty() || texts_.back() != label_->text()) texts_.push_back(label_->text());
                // False lets the event go on to its receiver, so watching does not alter the save.
                return false;
            }

        private:
            QLabel* label_;
            QStringList& texts_;
        } watch(rows, shown);
        qApp->installEventFilter(&watch);
        frame.dialogAnswers.push_back(AnswerBatchFolder(folder));
        frame.dialogAnswers.push_back(KeepReport(report));
        frame.OnFileSave();
        // Taken off before the checks, so that later events add nothing more to the list of texts.
        qApp->removeEventFilter(&watch);
        QVERIFY2(report.contains(QStringLiteral("dbo.Big: 1017 rows")), qPrintable(report));
        // The count starts at the table's start and only rises, up to the end figure.
        QList<qulonglong> counts;
        // "512 rows written (2048 rows/s)" gives 512. A label that is empty or says something else
        // does not match and is passed over.
        const QRegularExpression figures(QStringLiteral("^(\\d+) rows written \\(\\d+ rows/s\\)$"));
        for (const QString& text : shown) {
            if (const QRegularExpressionMatch match = figures.match(text); match.hasMatch()) {
                counts.push_back(match.captured(1).toULongLong());
            }
        }
        // Two figures or more, the first of them 0, show that the count was visible while the rows
        // were being written and not just at the end.
        QVERIFY2(counts.size() >= 2 && counts.front() == 0, qPrintable(shown.join(QLatin1Char('|'))));
        // Equal neighbours are allowed: the rate may change while the count stays the same, which
        // gives a new text with an old number.
        QVERIFY2(std::is_sorted(counts.begin(), counts.end()), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(counts.back(), qulonglong(1017));
        // The label must still hold figures after the save, so the end of the save may not clear
        // it.
        QVERIFY2(figures.match(rows->text()).hasMatch(), qPrintable(rows->text()));
    }
};

QTEST_MAIN(SaveTest)
#include "save_test.moc"
