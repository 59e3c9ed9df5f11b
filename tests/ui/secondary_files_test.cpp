// A database of several files in the desktop program: the select-database dialog's
// list of secondary files, and the session opened with them; a refused set of files
// and a file not given are told in the words of the command line.
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include "convert/utf.h"
#include "engine/table_fetch.h"
#include "tests/support/multi_file_sample.h"
#include "tests/ui/ui_test_support.h"
#include "ui/left_tree_view.h"
#include "ui/qt_text.h"
#include "ui/right_list_view.h"
#include "ui/select_database_dialog.h"

using namespace pendrel;
using namespace pendrel::ui;
using namespace pendrel::ui::test;
namespace ts = pendrel::testsupport;
namespace sample = pendrel::testsupport::multi_file_sample;

namespace {

QStringList ListedFiles(const CPageDlg2& dialog) {
    QStringList files;
    for (int i = 0; i < dialog.SecondaryFilesList()->count(); ++i) files << dialog.SecondaryFilesList()->item(i)->text();
    return files;
}

// Answers the select-database dialog with the primary file and the secondary files.
TestFrame::DialogAnswer AnswerWithSecondaries(const QString& dataFile, const QStringList& secondaries,
                                              const QString& tempParent) {
    return [=](QDialog& dialog) {
        auto& select = dynamic_cast<CPageDlg2&>(dialog);
        select.DataFileEdit()->setText(dataFile);
        select.TempFolderEdit()->setText(tempParent);
        select.DeletedRecordsCheck()->setChecked(false);
        select.AddSecondaryFiles(secondaries);
        select.RecoverButton()->click();
        return select.result();
    };
}

}  // namespace

class SecondaryFilesTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::map<std::uint16_t, std::filesystem::path> paths_;
    QString File(std::uint16_t id) const { return FromPath(paths_.at(id)); }

    void Open(TestFrame& frame, const QStringList& secondaries) {
        frame.dialogAnswers.push_back(AnswerWithSecondaries(File(1), secondaries, dir_.path()));
        frame.OnFileOpen();
    }

    static QStringList Tables(TestFrame& frame) {
        return ChildTexts(Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables")));
    }

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(dir_.isValid());
        const ts::MultiFileSample sample(ts::CatalogLayout::Sql2008);
        paths_ = sample.write(ToPath(dir_.path()), "shop");
        QCOMPARE(paths_.size(), std::size_t(3));
    }

    // Add lists each file once; Remove takes the selected ones and is enabled only
    // while something is selected; Recover hands the list over in its order.
    void theListIsEditedAndHandedOver() {
        MessageLog messages;
        CPageDlg2 dialog;
        QVERIFY(ListedFiles(dialog).isEmpty());
        QVERIFY(dialog.AddSecondaryButton()->isEnabled());
        QVERIFY(!dialog.RemoveSecondaryButton()->isEnabled());
        dialog.AddSecondaryFiles({File(4), File(3), File(4)});
        QCOMPARE(ListedFiles(dialog), (QStringList{File(4), File(3)}));
        dialog.SecondaryFilesList()->item(0)->setSelected(true);
        QVERIFY(dialog.RemoveSecondaryButton()->isEnabled());
        dialog.RemoveSecondaryButton()->click();
        QCOMPARE(ListedFiles(dialog), QStringList{File(3)});
        QVERIFY(!dialog.RemoveSecondaryButton()->isEnabled());
        dialog.AddSecondaryFiles({File(4)});

        dialog.DataFileEdit()->setText(File(1));
        dialog.TempFolderEdit()->setText(dir_.path());
        dialog.RecoverButton()->click();
        QCOMPARE(messages.texts, QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.SecondaryFilePaths(), (QStringList{File(3), File(4)}));
    }

    // A listed file that is gone, or the primary file listed again, is refused before
    // any recovery starts.
    void aMissingOrRepeatedFileIsRefusedByTheDialog() {
        MessageLog messages;
        const QString gone = dir_.filePath(QStringLiteral("gone.ndf"));
        for (const QString& listed : {gone, File(1)}) {
            CPageDlg2 dialog;
            dialog.AddSecondaryFiles({File(3), listed});
            dialog.DataFileEdit()->setText(File(1));
            dialog.TempFolderEdit()->setText(dir_.path());
            dialog.RecoverButton()->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QCOMPARE(messages.texts,
                 (QStringList{QStringLiteral("The secondary file %1 does not exist.\r\nPlease, provide a valid file path.")
                                  .arg(gone),
                              QStringLiteral("%1 is the database file itself; remove it from the secondary files.")
                                  .arg(File(1))}));
    }

    // With its secondary files the database opens whole: every table, every row, no notice.
    void theSessionOpensWithTheSecondaryFiles() {
        MessageLog messages;
        TestFrame frame;
        Open(frame, {File(4), File(3)});
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(frame.Session() != nullptr);
        QCOMPARE(frame.Session()->Pages().Secondaries().size(), std::size_t(2));
        QCOMPARE(Tables(frame), (QStringList{QStringLiteral("dbo.Local"), QStringLiteral("dbo.Notes"),
                                             QStringLiteral("dbo.Orders")}));
        QCOMPARE(frame.ListView()->DamageNoticeText(), QString());
        const auto& accounts = frame.Session()->Accounts();
        QCOMPARE(accounts.at(sample::kOrders).rowsRecovered, std::uint64_t{sample::kOrderRows});
        QCOMPARE(accounts.at(sample::kNotes).rowsRecovered, std::uint64_t{sample::kNoteRows});
        QVERIFY(!accounts.at(sample::kOrders).Incomplete());
        messages.answers.push_back(QMessageBox::Yes);
        frame.close();
    }

    // A file left out: the rest opens, and the notice names the file and its tables
    // in the words the command line warns with.
    void aFileLeftOutIsNamedWithItsTables() {
        MessageLog messages;
        TestFrame frame;
        Open(frame, {File(3)});
        QCOMPARE(messages.texts, QStringList());
        QVERIFY(frame.Session() != nullptr);
        const std::vector<std::u16string> lines = AbsentFileLines(*frame.Session());
        QCOMPARE(lines.size(), std::size_t(1));
        QVERIFY(lines[0].starts_with(u"File id 4 of the database was not given"));
        const QString notice = frame.ListView()->DamageNoticeText();
        QVERIFY2(notice.endsWith(QStringLiteral("; ") + ToQString(lines[0])), qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral("dbo.Orders")), qPrintable(notice));
        QVERIFY(frame.Session()->Accounts().at(sample::kOrders).Incomplete());
        QVERIFY(!frame.Session()->Accounts().at(sample::kLocal).Incomplete());
        messages.answers.push_back(QMessageBox::Yes);
        frame.close();
    }

    // A file of another database refuses the set, with the session's own message.
    void aFileOfAnotherDatabaseIsRefusedAsTheCommandLineDoes() {
        const QString foreign = dir_.filePath(QStringLiteral("foreign.ndf"));
        {
            ts::MultiFileSample other(ts::CatalogLayout::Sql2008);
            ts::BindingGuid binding = sample::kBinding;
            binding[0] ^= 0xFF;
            ts::writeFileHeaderPage(other.files.at(3), binding, 3, 2);
            other.files.at(3).writeTo(ToPath(foreign));
        }
        MessageLog messages;
        TestFrame frame;
        Open(frame, {foreign, File(4)});
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(messages.texts[0], ToQString(frame.Session()->ErrorText()));
        QVERIFY2(messages.texts[0].startsWith(foreign + QStringLiteral(" belongs to another database")),
                 qPrintable(messages.texts[0]));
        QCOMPARE(Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables")), nullptr);
        messages.answers.push_back(QMessageBox::Yes);
        frame.close();
    }
};

QTEST_MAIN(SecondaryFilesTest)

#include "secondary_files_test.moc"
