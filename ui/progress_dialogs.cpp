#include "ui/progress_dialogs.h"

#include "pendrel_version.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "engine/session_owner.h"
#include "export/save_format.h"
#include "ui/app_state.h"
#include "ui/artwork.h"
#include "ui/manual_window.h"
#include "ui/message_box.h"
#include "ui/path_checks.h"
#include "ui/qt_text.h"

namespace pendrel::ui {
namespace {

constexpr int kHideTimerMs = 4000;

// Both Stop buttons ask first; a confirmed stop is sent to the main window.
bool ConfirmAndAbort(QWidget* owner, ISessionOwner* mainWindow) {
    if (PendrelMessageBox(owner, QString::fromLatin1(kConfirmStop), QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Question) != QMessageBox::Yes) {
        return false;
    }
    return mainWindow->SendMessage(UM_ABORTPROCESS, 0, 0) != 0;
}

}  // namespace

CDlgProgress::CDlgProgress(ISessionOwner* mainWindow, QWidget* parent)
    : QDialog(parent),
      mainWindow_(mainWindow),
      label_(new QLabel(QStringLiteral("Retrieving database objects"), this)),
      bar_(new QProgressBar(this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("retrievingDialog"));
    setWindowTitle(QString::fromUtf8(" Please wait while the current process finishes\u2026"));
    setModal(false);
    stop_->setDefault(true);
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setFixedSize(480, 110);
    connect(stop_, &QPushButton::clicked, this, &CDlgProgress::OnStop);
    connect(timer_, &QTimer::timeout, this, &CDlgProgress::OnTimer);
    timer_->start(kHideTimerMs);
}

void CDlgProgress::SetPhase(long long low, long long high) {
    label_->setText(phaseToggle_ ? QStringLiteral("Retrieving columns information")
                                 : QStringLiteral("Retrieving database objects"));
    phaseToggle_ = !phaseToggle_;
    constexpr long long kIntMax = 0x7FFFFFFF;
    bar_->setRange(static_cast<int>(std::clamp(low, 0LL, kIntMax)), static_cast<int>(std::clamp(high, 0LL, kIntMax)));
    bar_->setValue(bar_->minimum());
}

void CDlgProgress::Step() {
    if (bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
}

void CDlgProgress::Reset() {
    phaseToggle_ = false;
    label_->setText(QStringLiteral("Retrieving database objects"));
    bar_->setValue(bar_->minimum());
}

void CDlgProgress::reject() { OnStop(); }

void CDlgProgress::OnStop() {
    if (ConfirmAndAbort(this, mainWindow_)) hide();
}

void CDlgProgress::OnTimer() {
    // Removes a dialog left on screen after its operation ended.
    const bool mainVisible = parentWidget() != nullptr && parentWidget()->isVisible();
    if (!g_saving && !g_listFilling && (!mainVisible || !g_busy)) hide();
}

CSavingAnimation::CSavingAnimation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setMinimumSize(sizeHint());
    connect(timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % artwork::kSavingAnimationFrames;
        update();
    });
}

void CSavingAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    artwork::PaintSavingFrame(painter, rect(), frame_);
}

void CSavingAnimation::showEvent(QShowEvent*) { timer_->start(120); }
void CSavingAnimation::hideEvent(QHideEvent*) { timer_->stop(); }

CDlgListFillProgress::CDlgListFillProgress(ISessionOwner* mainWindow, QWidget* parent)
    : QDialog(parent),
      mainWindow_(mainWindow),
      label_(new QLabel(QStringLiteral("Saving database objects"), this)),
      current_(new QLabel(this)),
      rows_(new QLabel(this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this)),
      timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("savingDialog"));
    setWindowTitle(QString::fromUtf8("Please wait while the current process finishes\u2026"));
    setModal(false);
    stop_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(stop_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(new CSavingAnimation(this));
    layout->addWidget(current_);
    layout->addWidget(rows_);
    layout->addLayout(buttons);
    rows_->setObjectName(QStringLiteral("rowsWritten"));
    setFixedSize(480, 190);
    connect(stop_, &QPushButton::clicked, this, &CDlgListFillProgress::OnStop);
    connect(timer_, &QTimer::timeout, this, &CDlgListFillProgress::OnTimer);
    timer_->start(kHideTimerMs);
}

void CDlgListFillProgress::reject() { OnStop(); }

void CDlgListFillProgress::SetCurrentObject(const QString& text) {
    current_->setText(current_->fontMetrics().elidedText(text, Qt::ElideMiddle, current_->width()));
}

void CDlgListFillProgress::SetRowsWritten(std::optional<std::uint64_t> rows, double seconds) {
    if (!rows) {
        rows_->clear();
        return;
    }
    const double rate = seconds > 0.001 ? static_cast<double>(*rows) / seconds : 0.0;
    rows_->setText(QStringLiteral("%1 rows written (%2 rows/s)").arg(*rows).arg(std::llround(rate)));
}

void CDlgListFillProgress::OnStop() {
    if (ConfirmAndAbort(this, mainWindow_)) hide();
}

void CDlgListFillProgress::OnTimer() {
    const bool mainVisible = parentWidget() != nullptr && parentWidget()->isVisible();
    if (g_saving && !mainVisible && isVisible()) hide();
}

CDlgTempClean::CDlgTempClean(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("cleaningDialog"));
    setWindowTitle(QStringLiteral("Cleaning Temp..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Please wait while software is cleaning the temporary files created..."), this));
    setFixedSize(420, 70);
}

void CDlgTempClean::closeEvent(QCloseEvent* event) { event->ignore(); }

CDlgSavingMode::CDlgSavingMode(ISessionOwner* mainWindow, QWidget* parent)
    : QDialog(parent),
      mainWindow_(mainWindow),
      server_(new QLineEdit(this)),
      database_(new QLineEdit(this)),
      user_(new QLineEdit(this)),
      password_(new QLineEdit(this)),
      folder_(new QLineEdit(this)),
      format_(new QComboBox(this)),
      sqlServerRadio_(new QRadioButton(QStringLiteral("SQL Server"), this)),
      batchRadio_(new QRadioButton(QStringLiteral("Batch File"), this)),
      serverAuthRadio_(new QRadioButton(QStringLiteral("Server Authentication"), this)),
      windowsAuthRadio_(new QRadioButton(QStringLiteral("Windows Authentication"), this)),
      browse_(new QPushButton(QStringLiteral("&Browse"), this)),
      info_(new QPushButton(this)),
      ok_(new QPushButton(QStringLiteral("&OK"), this)) {
    setObjectName(QStringLiteral("savingModeDialog"));
    setWindowTitle(QStringLiteral("Saving Mode"));
    setModal(true);
    password_->setEchoMode(QLineEdit::Password);
    browse_->setAutoDefault(false);
    info_->setIcon(QIcon(artwork::InformationIcon()));
    info_->setIconSize(QSize(16, 16));
    info_->setFlat(true);
    info_->setCursor(Qt::PointingHandCursor);
    info_->setFixedSize(20, 20);
    info_->setAutoDefault(false);
    info_->setToolTip(QStringLiteral("Database Name"));

    auto* modeGroup = new QWidget(this);
    auto* authGroup = new QWidget(this);

    auto* instruction = new QLabel(QStringLiteral("Please select the saving mode and click OK button"), this);
    QFont bold = instruction->font();
    bold.setBold(true);
    instruction->setFont(bold);
    sqlServerRadio_->setFont(bold);
    batchRadio_->setFont(bold);

    auto* serverFrame = new QGroupBox(this);
    auto* serverGrid = new QGridLayout(serverFrame);
    serverGrid->addWidget(sqlServerRadio_, 0, 0, 1, 3);
    serverGrid->addWidget(new QLabel(QStringLiteral("Server Name"), this), 1, 0);
    serverGrid->addWidget(server_, 1, 1);
    auto* databaseLabel = new QLabel(QStringLiteral("Database Name"), this);
    databaseLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    serverGrid->addWidget(databaseLabel, 2, 0);
    serverGrid->addWidget(database_, 2, 1);
    serverGrid->addWidget(info_, 2, 2);
    auto* authLayout = new QHBoxLayout(authGroup);
    authLayout->setContentsMargins(0, 0, 0, 0);
    authLayout->addWidget(serverAuthRadio_);
    authLayout->addWidget(windowsAuthRadio_);
    serverGrid->addWidget(authGroup, 3, 0, 1, 3);
    serverGrid->addWidget(new QLabel(QStringLiteral("User Name"), this), 4, 0);
    serverGrid->addWidget(user_, 4, 1);
    serverGrid->addWidget(new QLabel(QStringLiteral("Password"), this), 5, 0);
    serverGrid->addWidget(password_, 5, 1);

    auto* batchFrame = new QGroupBox(this);
    auto* batchGrid = new QGridLayout(batchFrame);
    batchGrid->addWidget(batchRadio_, 0, 0, 1, 3);
    batchGrid->addWidget(new QLabel(QStringLiteral("Saving Folder"), this), 1, 0);
    batchGrid->addWidget(folder_, 1, 1);
    batchGrid->addWidget(browse_, 1, 2);
    // The outputs of the command line's --format, from the one list of formats.
    format_->setObjectName(QStringLiteral("formatCombo"));
    for (const SaveFormat& format : SaveFormats()) {
        format_->addItem(ToQString(format.label),
                         QString::fromLatin1(format.name.data(), static_cast<qsizetype>(format.name.size())));
    }
    batchGrid->addWidget(new QLabel(QStringLiteral("Format"), this), 2, 0);
    batchGrid->addWidget(format_, 2, 1);

    auto* modeLayout = new QVBoxLayout(modeGroup);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->addWidget(serverFrame);
    modeLayout->addWidget(batchFrame);

    auto* link = new QLabel(QStringLiteral("<a href=\"help\">To know more about this step, please click here</a>"), this);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link->setFont(bold);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok_->setDefault(true);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(link);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addWidget(modeGroup);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(560, 400);

    // The authentication radios share a parent and exclude each other; the two mode
    // radios sit in different frames and are kept exclusive by hand.
    serverAuthRadio_->setAutoExclusive(true);
    windowsAuthRadio_->setAutoExclusive(true);
    sqlServerRadio_->setAutoExclusive(false);
    batchRadio_->setAutoExclusive(false);

    connect(sqlServerRadio_, &QRadioButton::clicked, this, [this] {
        sqlServerRadio_->setChecked(true);
        batchRadio_->setChecked(false);
        UpdateModeControls();
    });
    connect(batchRadio_, &QRadioButton::clicked, this, [this] {
        batchRadio_->setChecked(true);
        sqlServerRadio_->setChecked(false);
        UpdateModeControls();
    });
    connect(serverAuthRadio_, &QRadioButton::clicked, this, &CDlgSavingMode::UpdateModeControls);
    connect(windowsAuthRadio_, &QRadioButton::clicked, this, &CDlgSavingMode::UpdateModeControls);
    connect(browse_, &QPushButton::clicked, this, &CDlgSavingMode::OnBrowse);
    connect(info_, &QPushButton::clicked, this, &CDlgSavingMode::OnInfoClicked);
    connect(link, &QLabel::linkActivated, this, &CDlgSavingMode::OnHelpLink);
    connect(ok_, &QPushButton::clicked, this, &CDlgSavingMode::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    LoadFields();
}

void CDlgSavingMode::LoadFields() {
    server_->setText(serverName);
    database_->setText(databaseName);
    user_->setText(userName);
    password_->setText(password);
    folder_->setText(savingFolder);
    format_->setCurrentIndex(std::max(0, format_->findData(formatName)));
    sqlServerRadio_->setChecked(savingMode == SqlServer);
    batchRadio_->setChecked(savingMode == BatchFile);
    serverAuthRadio_->setChecked(authentication == ServerAuthentication);
    windowsAuthRadio_->setChecked(authentication == WindowsAuthentication);
    UpdateModeControls();
}

void CDlgSavingMode::UpdateModeControls() {
    const bool server = sqlServerRadio_->isChecked();
    server_->setEnabled(server);
    database_->setEnabled(server);
    serverAuthRadio_->setEnabled(server);
    windowsAuthRadio_->setEnabled(server);
    const bool credentials = server && serverAuthRadio_->isChecked();
    user_->setEnabled(credentials);
    password_->setEnabled(credentials);
    folder_->setEnabled(!server);
    browse_->setEnabled(!server);
    // Only the scripts go to a server.
    format_->setEnabled(!server);
}

const SaveFormat& CDlgSavingMode::Format() const {
    if (savingMode != BatchFile) return ScriptsFormat();
    const SaveFormat* format = FindSaveFormat(formatName.toStdString());
    return format != nullptr ? *format : ScriptsFormat();
}

void CDlgSavingMode::OnBrowse() {
    // The browser opens at the typed folder, or at the nearest folder of it that exists.
    QString start = QDir::cleanPath(folder_->text());
    while (!start.isEmpty() && !QFileInfo(start).isDir()) {
        const QString parent = QFileInfo(start).path();
        start = parent == start ? QString() : parent;
    }
    const QString folder = BrowseForFolder(start);
    if (folder.isEmpty()) return;
    if (!folder.isEmpty() && IsOpticalDiscPath(folder)) {
        PendrelMessageBox(this, QStringLiteral("Please, select an appropriate path for saving the repaired file(s)."));
        folder_->clear();
        return;
    }
    folder_->setText(folder);
}

QString CDlgSavingMode::BrowseForFolder(const QString& start) {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Select location to save recovered file(s)"), start);
}

void CDlgSavingMode::OnInfoClicked() {
    const QString text = QStringLiteral(
        "<b>Database Name</b><br>Create new database in SQL Server Management Studio.<br>"
        "Enter the database name here, all data will be restored in the new database.<br>"
        "Existing database name can be provided but restored objects will be merged with the existing objects.");
    QToolTip::showText(database_->mapToGlobal(QPoint(0, database_->height())), text, database_);
}

void CDlgSavingMode::OnHelpLink() {
    if (helpFile_.isEmpty() || !QFileInfo::exists(helpFile_)) {
        PendrelMessageBox(this, HelpFileMissingText());
        return;
    }
    QUrl url = QUrl::fromLocalFile(helpFile_);
    url.setFragment(QString::fromLatin1(kSavingHelpTopic));
    if (BrowserRegistered() && QDesktopServices::openUrl(url)) return;
    auto* manual = findChild<CManualWindow*>();
    if (manual == nullptr) manual = new CManualWindow(this);
    manual->ShowPage(url);
}

void CDlgSavingMode::Fail(const char* message) { PendrelMessageBox(this, QString::fromUtf8(message)); }

void CDlgSavingMode::OnOk() {
    serverName = server_->text();
    databaseName = database_->text();
    userName = user_->text();
    password = password_->text();
    savingFolder = folder_->text();
    formatName = format_->currentData().toString();
    savingMode = batchRadio_->isChecked() ? BatchFile : SqlServer;
    authentication = windowsAuthRadio_->isChecked() ? WindowsAuthentication : ServerAuthentication;

    if (savingMode == BatchFile) {
        if (savingFolder.isEmpty()) return Fail("Please, provide a valid file path.");
        if (IsNetworkPath(savingFolder)) return Fail("Network path not allowed.\r\nPlease, provide a valid file path.");
        if (!savingFolder.endsWith(QLatin1Char('/'))) savingFolder += QLatin1Char('/');
        const QFileInfo folder(QDir::cleanPath(savingFolder));
        if (folder.exists() && !folder.isDir()) return Fail("Please, provide a valid file path.");
        if (savingFolder.size() > kMaxFolderLength) {
            return Fail("Path is too long to save data.\r\nPlease, provide a valid file path.");
        }
        if (!folder.exists()) {
            // A folder not made yet is offered; nothing is made without the user's yes.
            if (PendrelMessageBox(this, QStringLiteral("The folder %1 does not exist.\r\nDo you want to create it?")
                                            .arg(QDir::toNativeSeparators(savingFolder)),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) != QMessageBox::Yes) {
                return;
            }
            if (!QDir().mkpath(savingFolder)) return Fail("The folder could not be created.\r\nPlease, provide a valid file path.");
        }
        accept();
        return;
    }
    if (serverName.isEmpty()) return Fail("Please, provide a valid Server Name.");
    if (databaseName.isEmpty()) return Fail("Please, provide a valid Database Name.");
    if (authentication == ServerAuthentication && userName.isEmpty()) return Fail("Please, provide a valid User Name.");
    if (mainWindow_->SendMessage(UM_TESTCONNECTION, 0, 0) != 0) accept();
}

CDlgProcessCompleted::CDlgProcessCompleted(const QString& report, QWidget* parent)
    : QDialog(parent), text_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("processCompletedDialog"));
    setWindowTitle(QStringLiteral("Process Completed"));
    setModal(true);
    QString shown = report;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text_->setPlainText(shown);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);
    resize(640, 420);
}

QString CDlgProcessCompleted::ReportText() const { return text_->toPlainText(); }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Pendrel"));
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(artwork::ApplicationIcon().pixmap(48, 48));
    auto* version = new QLabel(QStringLiteral("Pendrel version %1").arg(QStringLiteral(PENDREL_VERSION)), this);
    QFont big = version->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    version->setFont(big);
    auto link = [this](const QString& url, const QString& text) {
        auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url, text), this);
        label->setOpenExternalLinks(true);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        return label;
    };
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* text = new QVBoxLayout;
    text->addWidget(version);
    text->addWidget(new QLabel(QStringLiteral("Recovers SQL Server primary data files (.mdf) without a server."), this));
    text->addWidget(link(QString::fromLatin1(kHomepageUrl), QString::fromLatin1(kHomepageUrl)));
    text->addWidget(link(QString::fromLatin1(kSalesMail), QStringLiteral("Sales: ") + QString::fromLatin1(kSalesMail).mid(7)));
    text->addWidget(
        link(QString::fromLatin1(kSupportMail), QStringLiteral("Support: ") + QString::fromLatin1(kSupportMail).mid(7)));
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
}

}  // namespace pendrel::ui
