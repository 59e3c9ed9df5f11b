#include "ui/select_database_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QVBoxLayout>

#include "platform/folders.h"
#include "ui/artwork.h"
#include "ui/message_box.h"
#include "ui/path_checks.h"
#include "ui/qt_text.h"

namespace pendrel::ui {
namespace {

// This user's own folder for temporary files, ending in a separator; empty when
// there is none (the user then names one).
QString SystemTempPath() {
    QString path = FromPath(DefaultTemporaryParent());
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

QPushButton* BrowseButton(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(artwork::BrowseIcon(), text, parent);
    button->setToolTip(tip);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CPageDlg2::CPageDlg2(QWidget* parent)
    : QDialog(parent),
      dataFileEdit_(new QLineEdit(this)),
      tempFolderEdit_(new QLineEdit(this)),
      secondaryFiles_(new QListWidget(this)),
      addSecondary_(new QPushButton(QStringLiteral("&Add..."), this)),
      removeSecondary_(new QPushButton(QStringLiteral("Re&move"), this)),
      standardScan_(new QRadioButton(QStringLiteral("Standard Scan (Quick Process, Recommended)"), this)),
      advancedScan_(new QRadioButton(
          QStringLiteral("Advanced Scan (Slow Proccess but preferred when \"Out of Memory\" message appears)"), this)),
      autoDetect_(new QCheckBox(QStringLiteral("Auto detect database version ( uncheck if you want to select manually )"),
                                this)),
      deletedRecords_(new QCheckBox(
          QStringLiteral("Also search for deleted records (rows deleted or replaced that the pages still hold)"), this)),
      versionRadios_{new QRadioButton(QStringLiteral("SQL Server 2000 database"), this),
                     new QRadioButton(QStringLiteral("SQL Server 2005 database"), this),
                     new QRadioButton(QStringLiteral("SQL Server 2008, 2008 R2 database"), this),
                     new QRadioButton(QStringLiteral("SQL Server 2012, 2014, 2016 database"), this),
                     new QRadioButton(QStringLiteral("SQL Server 2017 database"), this),
                     new QRadioButton(QStringLiteral("SQL Server 2019 database"), this),
                     new QRadioButton(QStringLiteral("SQL Server 2022 database"), this)},
      versionGroup_(new QButtonGroup(this)),
      recover_(new QPushButton(QStringLiteral("&Recover"), this)) {
    setObjectName(QStringLiteral("selectDatabaseDialog"));
    setWindowTitle(QStringLiteral("Select SQL Database"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    auto* instruction = new QLabel(QStringLiteral("Please click the Browse button and select the SQL database."), this);
    QPalette blue = instruction->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    instruction->setPalette(blue);

    auto* browseData = BrowseButton(QStringLiteral("&Browse"), QStringLiteral("Select .MDF database to recover"), this);
    auto* browseTemp =
        BrowseButton(QStringLiteral("Brows&e"), QStringLiteral("Select location for temporary file(s)"), this);
    dataFileEdit_->setObjectName(QStringLiteral("dataFileEdit"));
    tempFolderEdit_->setObjectName(QStringLiteral("tempFolderEdit"));
    tempFolderEdit_->setText(SystemTempPath());

    auto* files = new QGridLayout;
    files->addWidget(new QLabel(QStringLiteral("Select Database"), this), 0, 0, 1, 2);
    files->addWidget(dataFileEdit_, 1, 0);
    files->addWidget(browseData, 1, 1);
    files->addWidget(new QLabel(QStringLiteral("Select Temp File Path"), this), 2, 0, 1, 2);
    files->addWidget(tempFolderEdit_, 3, 0);
    files->addWidget(browseTemp, 3, 1);
    // A database spread over several files: its primary file above, its secondary files here.
    files->addWidget(new QLabel(QStringLiteral("Add secondary files (.ndf) of the same database"), this), 4, 0, 1, 2);
    secondaryFiles_->setObjectName(QStringLiteral("secondaryFilesList"));
    secondaryFiles_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    secondaryFiles_->setMaximumHeight(90);
    addSecondary_->setObjectName(QStringLiteral("addSecondaryButton"));
    addSecondary_->setToolTip(QStringLiteral("Add secondary data files (.ndf) of the database"));
    addSecondary_->setAutoDefault(false);
    removeSecondary_->setObjectName(QStringLiteral("removeSecondaryButton"));
    removeSecondary_->setToolTip(QStringLiteral("Remove the selected files from the list"));
    removeSecondary_->setAutoDefault(false);
    removeSecondary_->setEnabled(false);
    auto* secondaryButtons = new QVBoxLayout;
    secondaryButtons->addWidget(addSecondary_);
    secondaryButtons->addWidget(removeSecondary_);
    secondaryButtons->addStretch();
    files->addWidget(secondaryFiles_, 5, 0);
    files->addLayout(secondaryButtons, 5, 1);

    auto* modeBox = new QGroupBox(QStringLiteral("Select a recovery mode to recover SQL database"), this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    modeLayout->addWidget(standardScan_);
    modeLayout->addWidget(advancedScan_);
    standardScan_->setChecked(true);
    deletedRecords_->setObjectName(QStringLiteral("deletedRecordsCheck"));
    deletedRecords_->setChecked(QSettings().value(QString::fromLatin1(kDeletedRecordsKey), false).toBool());
    modeLayout->addWidget(deletedRecords_);

    auto* versionBox = new QGroupBox(QStringLiteral("Select SQL database version"), this);
    auto* versionLayout = new QVBoxLayout(versionBox);
    versionLayout->addWidget(autoDetect_);
    versionLayout->addWidget(new QLabel(QStringLiteral("Manually select database version"), this));
    for (int i = 0; i < kVersionChoices; ++i) {
        versionGroup_->addButton(versionRadios_[i], i);
        versionLayout->addWidget(versionRadios_[i]);
        versionRadios_[i]->setEnabled(false);
    }
    autoDetect_->setChecked(true);

    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    recover_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(recover_);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(instruction);
    layout->addLayout(files);
    layout->addWidget(modeBox);
    layout->addWidget(versionBox);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(640, 600);

    connect(browseData, &QPushButton::clicked, this, &CPageDlg2::OnBrowseDataFile);
    connect(browseTemp, &QPushButton::clicked, this, &CPageDlg2::OnBrowseTempFolder);
    connect(addSecondary_, &QPushButton::clicked, this, &CPageDlg2::OnAddSecondaryFiles);
    connect(removeSecondary_, &QPushButton::clicked, this, &CPageDlg2::OnRemoveSecondaryFiles);
    connect(secondaryFiles_, &QListWidget::itemSelectionChanged, this,
            [this] { removeSecondary_->setEnabled(!secondaryFiles_->selectedItems().isEmpty()); });
    connect(autoDetect_, &QCheckBox::clicked, this, &CPageDlg2::OnAutoDetectClicked);
    connect(recover_, &QPushButton::clicked, this, &CPageDlg2::OnRecover);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CPageDlg2::OnBrowseDataFile() {
    QFileDialog dialog(this, QStringLiteral("Select Database to Recover"), QString(), QStringLiteral("SQL Files (*.mdf)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("mdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    dataFileEdit_->setText(QFileInfo(dialog.selectedFiles().front()).absoluteFilePath());
}

void CPageDlg2::OnBrowseTempFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select location for temporary file(s)"));
    if (!folder.isEmpty() && IsOpticalDiscPath(folder)) {
        PendrelMessageBox(this, QStringLiteral("Please select an appropriate path for temporary file(s)."));
        tempFolderEdit_->clear();
        return;
    }
    tempFolderEdit_->setText(folder);
}

void CPageDlg2::OnAddSecondaryFiles() {
    QFileDialog dialog(this, QStringLiteral("Add Secondary Files of the Database"), QString(),
                       QStringLiteral("Secondary data files (*.ndf);;All files (*)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return;
    AddSecondaryFiles(dialog.selectedFiles());
}

void CPageDlg2::AddSecondaryFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (secondaryFiles_->findItems(absolute, Qt::MatchExactly).isEmpty()) secondaryFiles_->addItem(absolute);
    }
}

void CPageDlg2::OnRemoveSecondaryFiles() {
    for (QListWidgetItem* item : secondaryFiles_->selectedItems()) delete secondaryFiles_->takeItem(secondaryFiles_->row(item));
}

void CPageDlg2::OnAutoDetectClicked() {
    const bool manual = !autoDetect_->isChecked();
    for (QRadioButton* radio : versionRadios_) radio->setEnabled(manual);
}

void CPageDlg2::Fail(const char* message) { PendrelMessageBox(this, QString::fromUtf8(message)); }

void CPageDlg2::OnRecover() {
    dataFilePath_ = dataFileEdit_->text();
    tempFolder_ = tempFolderEdit_->text();

    if (dataFilePath_.right(3).toLower() != QStringLiteral("mdf")) {
        return Fail("Please, provide a valid SQL (*.mdf) file path.");
    }
    const QFileInfo dataFile(dataFilePath_);
    if (!dataFile.exists() || dataFile.isDir()) return Fail("Please, provide a valid file path.");
    secondaryFilePaths_.clear();
    for (int i = 0; i < secondaryFiles_->count(); ++i) {
        const QString path = secondaryFiles_->item(i)->text();
        const QFileInfo secondary(path);
        if (!secondary.exists() || secondary.isDir()) {
            PendrelMessageBox(this, QStringLiteral("The secondary file %1 does not exist.\r\nPlease, provide a valid file "
                                                   "path.").arg(path));
            return;
        }
        if (secondary.canonicalFilePath() == dataFile.canonicalFilePath()) {
            PendrelMessageBox(this, QStringLiteral("%1 is the database file itself; remove it from the secondary files.")
                                        .arg(path));
            return;
        }
        secondaryFilePaths_ << path;
    }
    if (tempFolder_.isEmpty()) return Fail("Please, provide a valid temp file path.");
    if (IsNetworkPath(tempFolder_)) return Fail("Network path not allowed.\r\nPlease, provide a valid temp file path.");
    if (!tempFolder_.endsWith(QLatin1Char('/'))) tempFolder_ += QLatin1Char('/');
    if (!QFileInfo(tempFolder_).isDir()) return Fail("Please, provide a valid temp file path.");
    tempFolder_ += QString::fromLatin1(kTempSubfolder);
    if (tempFolder_.size() > kMaxTempFolderLength) {
        return Fail("Temp file path is too long.\r\nPlease, provide a valid temp file path.");
    }
    // The working folder is this user's alone: a link or another user's folder in its
    // place is refused, never followed or reused.
    std::string folderError;
    if (!MakePrivateFolder(ToPath(tempFolder_.chopped(1)), folderError)) {
        PendrelMessageBox(this, QStringLiteral("The temp folder cannot be used: %1.\r\nPlease, provide a valid temp "
                                               "file path.")
                                    .arg(QString::fromStdString(folderError)));
        return;
    }

    scanMode_ = advancedScan_->isChecked() ? ScanMode::Advanced : ScanMode::Standard;
    searchDeleted_ = deletedRecords_->isChecked();
    QSettings().setValue(QString::fromLatin1(kDeletedRecordsKey), searchDeleted_);
    // Every server from 2008 on writes the 2008 catalog layout.
    static constexpr SqlVersion kRadioVersions[kVersionChoices] = {
        SqlVersion::Sql2000, SqlVersion::Sql2005, SqlVersion::Sql2008, SqlVersion::Sql2008,
        SqlVersion::Sql2008, SqlVersion::Sql2008, SqlVersion::Sql2008};
    for (int i = 0; i < kVersionChoices; ++i) {
        if (versionRadios_[i]->isChecked()) {
            version_ = kRadioVersions[i];
            break;
        }
    }
    if (autoDetect_->isChecked()) {
        version_ = SqlVersion::AutoDetect;
        accept();
        return;
    }
    if (version_ == SqlVersion::AutoDetect) return Fail("Please, select a SQL database version.");
    accept();
}

CDialogOptions::CDialogOptions(bool considerAllPagesCorrupted, bool withoutIdentity, QWidget* parent)
    : QDialog(parent),
      considerAll_(new QCheckBox(QStringLiteral("Consider all pages as corrupted"), this)),
      withoutIdentity_(new QCheckBox(QStringLiteral("Save the tables without identity property"), this)) {
    setObjectName(QStringLiteral("optionsDialog"));
    setWindowTitle(QStringLiteral("Options"));
    setModal(true);
    considerAll_->setChecked(considerAllPagesCorrupted);
    withoutIdentity_->setChecked(withoutIdentity);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(considerAll_);
    layout->addWidget(withoutIdentity_);
    layout->addWidget(buttons);
}

bool CDialogOptions::ConsiderAllPagesCorrupted() const { return considerAll_->isChecked(); }
bool CDialogOptions::WithoutIdentity() const { return withoutIdentity_->isChecked(); }

}  // namespace pendrel::ui
