// The application shell: the select-database, options and saving-mode dialogs,
// the single running instance, closing, help.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

#include "engine/session_owner.h"
#include "export/save_format.h"
#include "tests/ui/ui_test_support.h"
#include "ui/app_state.h"
#include "ui/pendrel_app.h"
#include "ui/progress_dialogs.h"
#include "ui/qt_text.h"
#include "ui/select_database_dialog.h"

using namespace pendrel;
using namespace pendrel::ui;
using namespace pendrel::ui::test;

namespace {

// Stands in for the main window of a dialog: answers UM_TESTCONNECTION as told.
class FakeMainWindow : public ISessionOwner {
public:
    std::intptr_t testConnectionResult = 0;
    int testConnectionCalls = 0;
    std::intptr_t SendMessage(UserMessage message, std::uintptr_t, std::intptr_t) override {
        if (message != UM_TESTCONNECTION) return 0;
        ++testConnectionCalls;
        return testConnectionResult;
    }
    void PostMessage(UserMessage, std::uintptr_t, std::intptr_t) override {}
    std::filesystem::path TemporaryFolder() override { return {}; }
};

// A folder under the parent whose path, with a final "/", has exactly the length.
QString FolderOfLength(const QString& parent, int length) {
    QString path = parent + QStringLiteral("/");
    const int nameLength = length - static_cast<int>(path.size()) - 1;
    path += QString(nameLength, QLatin1Char('d'));
    QDir().mkpath(path);
    return path + QStringLiteral("/");
}

void PressRecover(CPageDlg2& dialog, const QString& dataFile, const QString& temp) {
    dialog.DataFileEdit()->setText(dataFile);
    dialog.TempFolderEdit()->setText(temp);
    dialog.RecoverButton()->click();
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString dataFile_;

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        dataFile_ = dir_.filePath(QStringLiteral("sample.MdF"));
        QFile file(dataFile_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\0'));
    }

    void selectDatabaseStartsWithDetectionAndStandardScan() {
        // The proposed temp folder is the user's own ($TMPDIR here), not the shared /tmp.
        const QByteArray savedTmpdir = qgetenv("TMPDIR");
        const bool hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        const QString own = dir_.filePath(QStringLiteral("own-tmp"));
        QDir().mkpath(own);
        qputenv("TMPDIR", own.toLocal8Bit());
        CPageDlg2 dialog;
        QCOMPARE(dialog.VersionRadio(4)->text(), QStringLiteral("SQL Server 2017 database"));
        QCOMPARE(dialog.VersionRadio(5)->text(), QStringLiteral("SQL Server 2019 database"));
        QCOMPARE(dialog.VersionRadio(6)->text(), QStringLiteral("SQL Server 2022 database"));
        if (hadTmpdir) {
            qputenv("TMPDIR", savedTmpdir);
        } else {
            qunsetenv("TMPDIR");
        }
        QCOMPARE(dialog.TempFolderEdit()->text(), own + QStringLiteral("/"));
        QVERIFY(dialog.DataFileEdit()->text().isEmpty());
        QVERIFY(dialog.AutoDetectCheck()->isChecked());
        QVERIFY(dialog.StandardScanRadio()->isChecked());
        for (int i = 0; i < CPageDlg2::kVersionChoices; ++i) QVERIFY(!dialog.VersionRadio(i)->isEnabled());
        dialog.AutoDetectCheck()->click();
        for (int i = 0; i < CPageDlg2::kVersionChoices; ++i) QVERIFY(dialog.VersionRadio(i)->isEnabled());
        dialog.AutoDetectCheck()->click();
        for (int i = 0; i < CPageDlg2::kVersionChoices; ++i) QVERIFY(!dialog.VersionRadio(i)->isEnabled());
    }

    // Each input mends the previous failure and meets the next check, in the dialog's order.
    void selectDatabaseChecksInOrder() {
        MessageLog messages;
        CPageDlg2 dialog;
        const QString temp = dir_.filePath(QStringLiteral("temp"));
        QDir().mkpath(temp);
        PressRecover(dialog, QString(), temp);
        PressRecover(dialog, dir_.filePath(QStringLiteral("missing.MDF")), temp);
        PressRecover(dialog, dataFile_, QString());
        PressRecover(dialog, dataFile_, QStringLiteral("//server/share"));
        PressRecover(dialog, dataFile_, dir_.filePath(QStringLiteral("no-such-folder")));
        PressRecover(dialog, dataFile_, FolderOfLength(dir_.path(), 200 - 15 + 1));
        dialog.AutoDetectCheck()->click();
        PressRecover(dialog, dataFile_, temp);
        QCOMPARE(messages.texts, (QStringList{
                                     QStringLiteral("Please, provide a valid SQL (*.mdf) file path."),
                                     QStringLiteral("Please, provide a valid file path."),
                                     QStringLiteral("Please, provide a valid temp file path."),
                                     QStringLiteral("Network path not allowed.\r\nPlease, provide a valid temp file path."),
                                     QStringLiteral("Please, provide a valid temp file path."),
                                     QStringLiteral("Temp file path is too long.\r\nPlease, provide a valid temp file path."),
                                     QStringLiteral("Please, select a SQL database version."),
                                 }));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.VersionRadio(3)->click();
        PressRecover(dialog, dataFile_, temp);
        QCOMPARE(messages.texts.size(), 7);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Version(), SqlVersion::Sql2008);
        QCOMPARE(dialog.TemporaryFolder(), temp + QStringLiteral("/VantorTempData/"));
    }

    void selectDatabaseAcceptsTwoHundredCharacters() {
        MessageLog messages;
        CPageDlg2 dialog;
        // The folder with "/" is 185 characters; "VantorTempData/" makes 200.
        const QString folder = FolderOfLength(dir_.path(), 185);
        QDir().mkpath(folder + QStringLiteral("VantorTempData/old"));
        PressRecover(dialog, dataFile_, folder.chopped(1));
        QCOMPARE(messages.texts.join(QStringLiteral("|")), QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.TemporaryFolder().size(), 200);
        // The folder was wiped and made again.
        QVERIFY(QDir(dialog.TemporaryFolder()).exists());
        QVERIFY(!QDir(folder + QStringLiteral("VantorTempData/old")).exists());
    }

    // Another user's folder or a symbolic link planted where the working folder goes is
    // refused, and left as it was: recovered data never lands where someone else reads it.
    void selectDatabaseRefusesAPlantedLinkAndAnotherUsersFolder() {
        MessageLog messages;
        const QString target = dir_.filePath(QStringLiteral("attacker"));
        QDir().mkpath(target);
        const QString linkParent = dir_.filePath(QStringLiteral("link-parent"));
        QDir().mkpath(linkParent);
        QVERIFY(QFile::link(target, linkParent + QStringLiteral("/VantorTempData")));
        {
            CPageDlg2 dialog;
            PressRecover(dialog, dataFile_, linkParent);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(QStringLiteral("The temp folder cannot be used: ")) &&
                     messages.texts[0].contains(QStringLiteral("is a symbolic link")),
                 qPrintable(messages.texts[0]));
        QVERIFY(QFileInfo(linkParent + QStringLiteral("/VantorTempData")).isSymLink());
        QVERIFY(QDir(target).isEmpty());

        if (::geteuid() != 0) QSKIP("only root can give a folder to another user");
        const QString foreignParent = dir_.filePath(QStringLiteral("foreign-parent"));
        const QString foreign = foreignParent + QStringLiteral("/VantorTempData");
        QDir().mkpath(foreign);
        QVERIFY(QFile(foreign + QStringLiteral("/theirs.txt")).open(QIODevice::WriteOnly));
        QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);  // nobody
        messages.Clear();
        CPageDlg2 dialog;
        PressRecover(dialog, dataFile_, foreignParent);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("belongs to another user")), qPrintable(messages.texts[0]));
        QVERIFY(QFile::exists(foreign + QStringLiteral("/theirs.txt")));
    }

    // The working folder the dialog makes is private to the user.
    void selectDatabaseMakesThePrivateWorkingFolder() {
        MessageLog messages;
        const QString parent = dir_.filePath(QStringLiteral("private-parent"));
        QDir().mkpath(parent);
        CPageDlg2 dialog;
        PressRecover(dialog, dataFile_, parent);
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.TemporaryFolder(), parent + QStringLiteral("/VantorTempData/"));
        QCOMPARE(QFileInfo(dialog.TemporaryFolder()).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    }

    void selectDatabaseVersionsAndScanModes_data() {
        QTest::addColumn<int>("radio");
        QTest::addColumn<bool>("autoAgain");
        QTest::addColumn<bool>("advanced");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("scanMode");
        QTest::newRow("2000") << 0 << false << false << 0 << 0;
        QTest::newRow("2005 advanced") << 1 << false << true << 1 << 1;
        QTest::newRow("2008") << 2 << false << false << 2 << 0;
        QTest::newRow("2012 to 2016") << 3 << false << true << 2 << 1;
        QTest::newRow("2017") << 4 << false << false << 2 << 0;
        QTest::newRow("2019 advanced") << 5 << false << true << 2 << 1;
        QTest::newRow("2022") << 6 << false << false << 2 << 0;
        QTest::newRow("detection again after a choice") << 1 << true << false << -1 << 0;
    }

    void selectDatabaseVersionsAndScanModes() {
        QFETCH(int, radio);
        QFETCH(bool, autoAgain);
        QFETCH(bool, advanced);
        QFETCH(int, version);
        QFETCH(int, scanMode);
        MessageLog messages;
        CPageDlg2 dialog;
        dialog.AutoDetectCheck()->click();
        dialog.VersionRadio(radio)->click();
        if (autoAgain) dialog.AutoDetectCheck()->click();
        if (advanced) dialog.AdvancedScanRadio()->click();
        PressRecover(dialog, dataFile_, dir_.path());
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(static_cast<int>(dialog.Version()), version);
        QCOMPARE(static_cast<int>(dialog.ScanModeValue()), scanMode);
    }

    void savingModeBatchChecksInOrder() {
        MessageLog messages;
        FakeMainWindow owner;
        CDlgSavingMode dialog(&owner, nullptr);
        dialog.BatchFileRadio()->click();
        QVERIFY(!dialog.ServerEdit()->isEnabled());
        QVERIFY(dialog.FolderEdit()->isEnabled());
        auto press = [&](const QString& folder) {
            dialog.FolderEdit()->setText(folder);
            dialog.OkButton()->click();
        };
        const QString missing = dir_.filePath(QStringLiteral("no-such-folder"));
        QFile plainFile(dir_.filePath(QStringLiteral("a-file")));
        QVERIFY(plainFile.open(QIODevice::WriteOnly));
        plainFile.close();
        press(QString());
        press(QStringLiteral("//server/share"));
        // A folder not made yet is offered; No makes nothing and keeps the dialog.
        messages.answers.push_back(QMessageBox::No);
        press(missing);
        press(plainFile.fileName());
        press(FolderOfLength(dir_.path(), 181));
        QCOMPARE(messages.texts, (QStringList{
                                     QStringLiteral("Please, provide a valid file path."),
                                     QStringLiteral("Network path not allowed.\r\nPlease, provide a valid file path."),
                                     QStringLiteral("The folder %1/ does not exist.\r\nDo you want to create it?").arg(missing),
                                     QStringLiteral("Please, provide a valid file path."),
                                     QStringLiteral("Path is too long to save data.\r\nPlease, provide a valid file path."),
                                 }));
        QVERIFY(!QFileInfo::exists(missing));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // 180 characters with the final separator, typed without it.
        press(FolderOfLength(dir_.path(), 180).chopped(1));
        QCOMPARE(messages.texts.mid(5).join(QStringLiteral("|")), QString());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.savingMode, int(CDlgSavingMode::BatchFile));
        QCOMPARE(dialog.savingFolder.size(), 180);
        QCOMPARE(owner.testConnectionCalls, 0);
    }

    // Yes makes the typed folder, nested folders included, and the save goes there.
    void savingModeMakesAMissingFolderOnYes() {
        MessageLog messages;
        FakeMainWindow owner;
        CDlgSavingMode dialog(&owner, nullptr);
        dialog.BatchFileRadio()->click();
        const QString missing = dir_.filePath(QStringLiteral("made/by/the/dialog"));
        dialog.FolderEdit()->setText(missing);
        dialog.OkButton()->click();
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY(messages.texts[0].endsWith(QStringLiteral("Do you want to create it?")));
        QVERIFY(QFileInfo(missing).isDir());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.savingFolder, missing + QLatin1Char('/'));
    }

    // The folder browser opens at the typed folder, or at its nearest existing parent.
    void savingFolderBrowserOpensAtTheTypedPath() {
        class Browsing : public CDlgSavingMode {
        public:
            using CDlgSavingMode::CDlgSavingMode;
            QStringList starts;
            QString answer;

        protected:
            QString BrowseForFolder(const QString& start) override {
                starts.push_back(start);
                return answer;
            }
        };
        FakeMainWindow owner;
        Browsing dialog(&owner, nullptr);
        dialog.BatchFileRadio()->click();
        const QString existing = FolderOfLength(dir_.path(), 60).chopped(1);
        dialog.FolderEdit()->setText(existing);
        dialog.BrowseButton()->click();
        dialog.FolderEdit()->setText(existing + QStringLiteral("/not/yet"));
        dialog.BrowseButton()->click();
        QCOMPARE(dialog.starts, (QStringList{existing, existing}));
        // Cancel keeps what was typed; a choice replaces it.
        QCOMPARE(dialog.FolderEdit()->text(), existing + QStringLiteral("/not/yet"));
        dialog.answer = dir_.path();
        dialog.BrowseButton()->click();
        QCOMPARE(dialog.FolderEdit()->text(), dir_.path());
    }

    void savingModeServerChecksInOrder() {
        MessageLog messages;
        FakeMainWindow owner;
        CDlgSavingMode dialog(&owner, nullptr);
        QVERIFY(dialog.SqlServerRadio()->isChecked());
        QCOMPARE(dialog.ServerEdit()->text(), QStringLiteral("(local)"));
        QCOMPARE(dialog.UserEdit()->text(), QStringLiteral("sa"));
        QVERIFY(!dialog.FolderEdit()->isEnabled());
        QVERIFY(!dialog.BrowseButton()->isEnabled());
        dialog.ServerEdit()->clear();
        dialog.UserEdit()->clear();
        dialog.OkButton()->click();
        dialog.ServerEdit()->setText(QStringLiteral("db1"));
        dialog.OkButton()->click();
        dialog.DatabaseEdit()->setText(QStringLiteral("Recovered"));
        dialog.OkButton()->click();
        QCOMPARE(messages.texts, (QStringList{
                                     QStringLiteral("Please, provide a valid Server Name."),
                                     QStringLiteral("Please, provide a valid Database Name."),
                                     QStringLiteral("Please, provide a valid User Name."),
                                 }));
        QCOMPARE(owner.testConnectionCalls, 0);
        // Windows authentication needs no user name; a failed test keeps the dialog open.
        dialog.WindowsAuthRadio()->click();
        QVERIFY(!dialog.UserEdit()->isEnabled());
        QVERIFY(!dialog.PasswordEdit()->isEnabled());
        dialog.OkButton()->click();
        QCOMPARE(owner.testConnectionCalls, 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        owner.testConnectionResult = 1;
        dialog.OkButton()->click();
        QCOMPARE(owner.testConnectionCalls, 2);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(messages.texts.size(), 3);
    }

    void savingModeKeepsServerValuesAcrossModes() {
        FakeMainWindow owner;
        CDlgSavingMode dialog(&owner, nullptr);
        dialog.ServerEdit()->setText(QStringLiteral("db7"));
        dialog.BatchFileRadio()->click();
        QVERIFY(!dialog.SqlServerRadio()->isChecked());
        QVERIFY(!dialog.DatabaseEdit()->isEnabled());
        dialog.SqlServerRadio()->click();
        QVERIFY(!dialog.BatchFileRadio()->isChecked());
        QCOMPARE(dialog.ServerEdit()->text(), QStringLiteral("db7"));
        QVERIFY(dialog.UserEdit()->isEnabled());
    }

    // The batch-file frame offers every output of the command line's --format, in the
    // format list's order; only the scripts go to a server, and the choice is kept.
    void savingModeOffersTheCommandLinesFormats() {
        FakeMainWindow owner;
        CDlgSavingMode dialog(&owner, nullptr);
        QComboBox* formats = dialog.FormatCombo();
        QCOMPARE(formats->count(), static_cast<int>(SaveFormats().size()));
        for (int k = 0; k < formats->count(); ++k) {
            const SaveFormat& format = SaveFormats()[static_cast<std::size_t>(k)];
            QCOMPARE(formats->itemText(k), ToQString(format.label));
            QCOMPARE(formats->itemData(k).toString().toStdString(), std::string(format.name));
        }
        QVERIFY(FindSaveFormat("csv") != nullptr && FindSaveFormat("sqlite") != nullptr);
        QCOMPARE(formats->currentData().toString(), QStringLiteral("scripts"));
        dialog.SqlServerRadio()->click();
        QVERIFY(!formats->isEnabled());
        dialog.BatchFileRadio()->click();
        QVERIFY(formats->isEnabled());

        formats->setCurrentIndex(formats->findData(QStringLiteral("csv")));
        dialog.FolderEdit()->setText(dir_.path());
        dialog.OkButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(std::string(dialog.Format().name), std::string("csv"));
        // Shown again, the dialog opens on the last choice; in server mode the save is scripts.
        formats->setCurrentIndex(0);
        dialog.LoadFields();
        QCOMPARE(formats->currentData().toString(), QStringLiteral("csv"));
        dialog.savingMode = CDlgSavingMode::SqlServer;
        QVERIFY(dialog.Format().IsScripts());
    }

    // The deleted-records search is off until asked for, and the choice is remembered.
    void selectDatabaseRemembersTheDeletedRecordsChoice() {
        MessageLog messages;
        QSettings().remove(QString::fromLatin1(CPageDlg2::kDeletedRecordsKey));
        {
            CPageDlg2 dialog;
            QVERIFY(!dialog.DeletedRecordsCheck()->isChecked());
            dialog.DeletedRecordsCheck()->setChecked(true);
            PressRecover(dialog, dataFile_, dir_.path());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(dialog.SearchDeletedRecords());
        }
        {
            CPageDlg2 dialog;
            QVERIFY(dialog.DeletedRecordsCheck()->isChecked());
            dialog.DeletedRecordsCheck()->setChecked(false);
            PressRecover(dialog, dataFile_, dir_.path());
            QVERIFY(!dialog.SearchDeletedRecords());
        }
        CPageDlg2 dialog;
        QVERIFY(!dialog.DeletedRecordsCheck()->isChecked());
        QCOMPARE(messages.texts, QStringList());
    }

    void optionsDefaultsCancelAndOk() {
        TestFrame frame;
        QVERIFY(frame.considerAllPagesCorrupted);
        QVERIFY(!frame.saveWithoutIdentity);
        bool shownConsider = false;
        bool shownIdentity = true;
        frame.dialogAnswers.push_back([&](QDialog& dialog) {
            auto& options = dynamic_cast<CDialogOptions&>(dialog);
            shownConsider = options.ConsiderAllCheck()->isChecked();
            shownIdentity = options.WithoutIdentityCheck()->isChecked();
            options.ConsiderAllCheck()->click();
            options.WithoutIdentityCheck()->click();
            return int(QDialog::Rejected);
        });
        frame.OnOptions();
        QVERIFY(shownConsider);
        QVERIFY(!shownIdentity);
        QVERIFY(frame.considerAllPagesCorrupted);
        QVERIFY(!frame.saveWithoutIdentity);

        frame.dialogAnswers.push_back([](QDialog& dialog) {
            auto& options = dynamic_cast<CDialogOptions&>(dialog);
            options.ConsiderAllCheck()->click();
            return int(QDialog::Accepted);
        });
        frame.OnOptions();
        QVERIFY(!frame.considerAllPagesCorrupted);
        QVERIFY(!frame.saveWithoutIdentity);
    }

    void aFileGivenAtStartFillsTheFirstDialogOnly() {
        TestFrame frame;
        QStringList shown;
        auto cancel = [&shown](QDialog& dialog) {
            shown << dynamic_cast<CPageDlg2&>(dialog).DataFileEdit()->text();
            return int(QDialog::Rejected);
        };
        frame.dialogAnswers = {cancel, cancel};
        frame.SetProposedDataFile(QStringLiteral("/data/Orders.mdf"));
        frame.OnFileOpen();
        frame.OnFileOpen();
        QCOMPARE(shown, (QStringList{QStringLiteral("/data/Orders.mdf"), QString()}));
    }

    void secondInstanceIsRefused() {
        const QString lockPath = dir_.filePath(QStringLiteral("Pendrel_lock"));
        MessageLog messages;
        {
            auto first = std::make_unique<CSingleInstanceLock>(lockPath);
            QVERIFY(first->Acquired());
            CPendrelApp second(lockPath);
            QVERIFY(!second.InitInstance());
            QVERIFY(second.MainFrame() == nullptr);
            QCOMPARE(messages.texts, QStringList{QStringLiteral("An instance of the Pendrel software is already running.")});
        }
        // With the first copy gone the next one starts.
        CPendrelApp third(lockPath);
        QVERIFY(third.InitInstance());
        QVERIFY(third.MainFrame() != nullptr);
        QVERIFY(third.MainFrame()->windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(messages.texts.size(), 1);
    }

    void closeIsRefusedWhileBusy() {
        MessageLog messages;
        TestFrame frame;
        frame.show();
        g_busy = true;
        QVERIFY(!frame.close());
        g_busy = false;
        QVERIFY(frame.isVisible());
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Please, stop the current process.")});
        messages.answers.push_back(QMessageBox::No);
        QVERIFY(!frame.close());
        QVERIFY(frame.isVisible());
        QVERIFY(frame.close());
        QCOMPARE(messages.texts.size(), 3);
        QCOMPARE(messages.texts[1], QStringLiteral("Are you sure, you want to close this application?"));
    }

    void missingManualIsNamed() {
        MessageLog messages;
        TestFrame frame;
        frame.SetApplicationFolder(dir_.filePath(QStringLiteral("nowhere")));
        frame.OnHelp();
        QCOMPARE(messages.texts, QStringList{QStringLiteral("Pendrel.html file does not exist. Please, reinstall the software.")});
        QVERIFY(frame.openedUrls.empty());
        QDir().mkpath(dir_.filePath(QStringLiteral("app")));
        QFile manual(dir_.filePath(QStringLiteral("app/Pendrel.html")));
        QVERIFY(manual.open(QIODevice::WriteOnly));
        manual.close();
        frame.SetApplicationFolder(dir_.filePath(QStringLiteral("app")));
        frame.OnHelp();
        QCOMPARE(frame.openedUrls.size(), std::size_t(1));
        QCOMPARE(frame.openedUrls[0], QUrl::fromLocalFile(dir_.filePath(QStringLiteral("app/Pendrel.html"))));
    }
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
