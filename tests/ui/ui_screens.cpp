// Pictures of the window in the states a reviewer looks at, taken on a real X server
// (run under Xvfb): the damage notice of a damaged copy of a corpus file, columns fitted
// to their values, the select-database dialog reopened after a failed detection, the
// close refused during a save after Next was pressed, the deleted records of a table
// and the saving-mode dialog's formats. Not a test: it asserts nothing and is built on
// request.
//
//   xvfb-run -s "-screen 0 1280x800x24" build/tests/ui/ui_screens OUT_DIR CORPUS_DIR
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "engine/page.h"
#include "tests/ui/ui_test_support.h"
#include "ui/app_state.h"
#include "ui/left_tree_view.h"
#include "ui/message_box.h"
#include "ui/progress_dialogs.h"
#include "ui/right_list_view.h"

using namespace pendrel;
using namespace pendrel::ui;
using namespace pendrel::ui::test;

namespace {

QString g_out;

void Settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
}

void Grab(const QString& name) {
    Settle();
    const QString path = g_out + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
}

// Messages are shown as real boxes long enough to be pictured when a name is set.
QString g_nextMessagePicture;

void ShowMessagesForPictures(QWidget* owner) {
    SetMessageBoxHook([owner](const QString& text, QMessageBox::StandardButtons buttons) {
        std::printf("message: %s\n", qPrintable(text));
        if (!g_nextMessagePicture.isEmpty()) {
            QString shown = text;
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Pendrel"), shown, buttons, owner);
            box.show();
            Grab(std::exchange(g_nextMessagePicture, QString()));
        }
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
}

// Shows a dialog the frame runs as modal, takes its picture, then answers it.
TestFrame::DialogAnswer Picture(const QString& name, std::function<int(QDialog&)> answer) {
    return [name, answer](QDialog& dialog) {
        dialog.show();
        Grab(name);
        return answer(dialog);
    };
}

QString CopyToTemp(const QString& corpus, const QString& name, const QString& work) {
    const QString copy = work + QLatin1Char('/') + name;
    QFile::remove(copy);
    QFile::copy(corpus, copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return copy;
}

// Zeroes every third data page of the user's tables: the tables lose rows.
void Damage(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite)) return;
    QByteArray bytes = f.readAll();
    int seen = 0;
    for (qsizetype at = 0; at + static_cast<qsizetype>(kPageSize) <= bytes.size(); at += static_cast<qsizetype>(kPageSize)) {
        const PageHeader header =
            PageHeader::read(PageView(reinterpret_cast<const std::uint8_t*>(bytes.constData()) + at, kPageSize));
        if (header.type != page_type::kData || header.objectId < 100 || header.slotCount < 5) continue;
        if (seen++ % 3 != 0) continue;
        std::fill(bytes.begin() + at, bytes.begin() + at + static_cast<qsizetype>(kPageSize), '\0');
    }
    f.seek(0);
    f.write(bytes);
}

QTreeWidgetItem* Table(TestFrame& frame, const QString& name) {
    QTreeWidgetItem* tables = Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables"));
    if (tables == nullptr) return nullptr;
    tables->setExpanded(true);
    return Child(tables, name);
}

void Show(TestFrame& frame, QTreeWidgetItem* item) {
    if (item == nullptr) return;
    frame.TreeView()->TreeCtrl()->setCurrentItem(item);
    frame.SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(item), 0);
}

void Close(TestFrame& frame) {
    frame.close();
    Settle();
}

int Accept(QDialog&) { return QDialog::Accepted; }

// Answers the saving-mode dialog with a batch-file folder.
TestFrame::DialogAnswer AnswerFolder(const QString& folder) {
    return [folder](QDialog& dialog) {
        auto& saving = dynamic_cast<CDlgSavingMode&>(dialog);
        saving.BatchFileRadio()->click();
        saving.FolderEdit()->setText(folder);
        saving.OkButton()->click();
        return saving.result();
    };
}

// A shown main window whose messages are pictured on request.
struct PictureFrame : TestFrame {
    PictureFrame() {
        ShowMessagesForPictures(this);
        resize(1280, 760);
        show();
    }
};
int Reject(QDialog&) { return QDialog::Rejected; }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    if (argc < 3) {
        std::fprintf(stderr, "usage: ui_screens OUT_DIR CORPUS_DIR\n");
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    const QString corpus = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_out);
    const QString work = QDir::tempPath() + QStringLiteral("/pendrel-screens");
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    QSettings().clear();
    const QString northwind = corpus + QStringLiteral("/611_northwnd_1.mdf");

    {
        // The damage notice, the marked tables and the completion report of a save.
        PictureFrame frame;
        const QString damaged = CopyToTemp(northwind, QStringLiteral("northwnd-damaged.mdf"), work);
        Damage(damaged);
        OpenDatabase(frame, damaged, work);
        QTreeWidgetItem* tables = Category(frame.TreeView()->TreeCtrl(), QStringLiteral("Tables"));
        QTreeWidgetItem* marked = nullptr;
        for (int i = 0; tables != nullptr && i < tables->childCount() && marked == nullptr; ++i) {
            if (!tables->child(i)->data(0, kAccountNoteRole).toString().isEmpty()) marked = tables->child(i);
        }
        if (tables != nullptr) tables->setExpanded(true);
        // A partly recovered table, with the tree pane as narrow as a user might set it.
        if (QTreeWidgetItem* orders = Table(frame, QStringLiteral("dbo.Orders")); orders != nullptr) marked = orders;
        if (auto* splitter = frame.findChild<QSplitter*>(QStringLiteral("splitter")); splitter != nullptr) {
            splitter->setSizes({300, 980});
        }
        Show(frame, marked);
        Grab(QStringLiteral("damage-notice"));
        if (tables != nullptr) tables->setCheckState(0, Qt::Checked);
        const QString folder = work + QStringLiteral("/damaged-save");
        QDir().mkpath(folder);
        frame.dialogAnswers.push_back(AnswerFolder(folder));
        frame.dialogAnswers.push_back(Picture(QStringLiteral("damage-completion-report"), Accept));
        frame.OnFileSave();
        Close(frame);
    }
    {
        // Columns fitted to the first page of values.
        PictureFrame frame;
        OpenDatabase(frame, northwind, work);
        Show(frame, Table(frame, QStringLiteral("dbo.Orders")));
        Grab(QStringLiteral("fitted-columns"));
        Close(frame);
    }
    {
        // A failed detection: the message, then the select-database dialog once more.
        PictureFrame frame;
        const QString unknown = CopyToTemp(northwind, QStringLiteral("unknown-version.mdf"), work);
        {
            QFile file(unknown);
            file.open(QIODevice::ReadWrite);
            file.seek(9 * 8192);
            const QByteArray boot = file.read(8192);
            const QByteArray zeros(8192, '\0');
            file.seek(0);
            for (qint64 at = 0; at < file.size(); at += zeros.size()) file.write(zeros);
            file.seek(9 * 8192);
            file.write(boot);
            file.seek(static_cast<qint64>(kBootVersionOffset));
            file.write("\x64\x00", 2);
        }
        g_nextMessagePicture = QStringLiteral("reopen-1-detection-failed");
        frame.dialogAnswers.push_back(AnswerSelectDatabase(unknown, work));
        frame.dialogAnswers.push_back(Picture(QStringLiteral("reopened-select-database"), Reject));
        frame.OnFileOpen();
        for (int i = 0; i < 20 && !frame.dialogAnswers.empty(); ++i) Settle();
        Close(frame);
    }
    {
        // Next pressed during a save, then the window's close: refused.
        PictureFrame frame;
        OpenDatabase(frame, northwind, work);
        Show(frame, Table(frame, QStringLiteral("dbo.Order Details")));
        frame.TreeView()->TreeCtrl()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        const QString folder = work + QStringLiteral("/refused-close");
        QDir().mkpath(folder);
        bool pressed = false;
        QTimer presser;
        presser.setInterval(0);
        QObject::connect(&presser, &QTimer::timeout, [&] {
            if (pressed || !g_saving) return;
            pressed = true;
            frame.ListView()->NextButton()->click();
            g_nextMessagePicture = QStringLiteral("refused-close-during-save");
            frame.close();
        });
        presser.start();
        frame.dialogAnswers.push_back(AnswerFolder(folder));
        frame.dialogAnswers.push_back(Accept);
        frame.OnFileSave();
        presser.stop();
        Close(frame);
    }
    {
        // Deleted records of a table, and the saving-mode dialog's formats.
        PictureFrame frame;
        frame.dialogAnswers.push_back(AnswerSelectDatabaseWithDeletedRecords(
            corpus + QStringLiteral("/611_littleitalyvineyard_1.mdf"), work));
        frame.OnFileOpen();
        QTreeWidgetItem* orders = Table(frame, QStringLiteral("dbo.OrderDetails"));
        if (orders != nullptr) {
            orders->setExpanded(true);
            Show(frame, orders->child(orders->childCount() - 1));
        }
        Grab(QStringLiteral("deleted-records"));
        frame.TreeView()->TreeCtrl()->topLevelItem(0)->setCheckState(0, Qt::Checked);
        frame.dialogAnswers.push_back([](QDialog& dialog) {
            auto& saving = dynamic_cast<CDlgSavingMode&>(dialog);
            saving.BatchFileRadio()->click();
            saving.FormatCombo()->setCurrentIndex(saving.FormatCombo()->findData(QStringLiteral("sqlite")));
            return Picture(QStringLiteral("saving-mode-formats"), Reject)(dialog);
        });
        frame.OnFileSave();
        Close(frame);
    }
    QSettings().clear();
    QDir(work).removeRecursively();
    return 0;
}
