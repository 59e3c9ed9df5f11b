#pragma once
// The select-database dialog: the data file, the folder for temporary files,
// the scan mode and the catalog version, with the checks made before a recovery.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "engine/sql_version.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace pendrel::ui {

class CPageDlg2 : public QDialog {
    Q_OBJECT
public:
    explicit CPageDlg2(QWidget* parent = nullptr);

    // What the dialog hands to the Open command after Recover.
    const QString& DataFilePath() const { return dataFilePath_; }
    // The secondary data files (.ndf) of the same database, in the order added.
    const QStringList& SecondaryFilePaths() const { return secondaryFilePaths_; }
    // The completed temporary folder: ends in a separator and "VantorTempData/".
    const QString& TemporaryFolder() const { return tempFolder_; }
    SqlVersion Version() const { return version_; }
    ScanMode ScanModeValue() const { return scanMode_; }
    // Whether the recovery also searches every table's pages for deleted rows; the
    // choice is remembered for the next dialog.
    bool SearchDeletedRecords() const { return searchDeleted_; }

    QLineEdit* DataFileEdit() const { return dataFileEdit_; }
    QLineEdit* TempFolderEdit() const { return tempFolderEdit_; }
    QListWidget* SecondaryFilesList() const { return secondaryFiles_; }
    QPushButton* AddSecondaryButton() const { return addSecondary_; }
    QPushButton* RemoveSecondaryButton() const { return removeSecondary_; }
    // Adds files to the secondary list, as the file chooser of the Add button does;
    // a file already listed is not listed twice.
    void AddSecondaryFiles(const QStringList& paths);
    QRadioButton* StandardScanRadio() const { return standardScan_; }
    QRadioButton* AdvancedScanRadio() const { return advancedScan_; }
    QCheckBox* AutoDetectCheck() const { return autoDetect_; }
    QCheckBox* DeletedRecordsCheck() const { return deletedRecords_; }
    // The settings key of the deleted-records choice.
    static constexpr const char* kDeletedRecordsKey = "SearchDeletedRecords";
    // 0: 2000, 1: 2005, 2: 2008 and 2008 R2, 3: 2012 to 2016, 4: 2017, 5: 2019, 6: 2022.
    static constexpr int kVersionChoices = 7;
    QRadioButton* VersionRadio(int index) const { return versionRadios_[index]; }
    QPushButton* RecoverButton() const { return recover_; }

    // The longest completed temporary folder accepted.
    static constexpr int kMaxTempFolderLength = 200;
    static constexpr const char* kTempSubfolder = "VantorTempData/";

private:
    void OnBrowseDataFile();
    void OnBrowseTempFolder();
    void OnAddSecondaryFiles();
    void OnRemoveSecondaryFiles();
    void OnAutoDetectClicked();
    void OnRecover();
    void Fail(const char* message);

    QString dataFilePath_;
    QStringList secondaryFilePaths_;
    QString tempFolder_;
    SqlVersion version_ = SqlVersion::AutoDetect;
    ScanMode scanMode_ = ScanMode::Standard;
    bool searchDeleted_ = false;

    QLineEdit* dataFileEdit_;
    QLineEdit* tempFolderEdit_;
    QListWidget* secondaryFiles_;
    QPushButton* addSecondary_;
    QPushButton* removeSecondary_;
    QRadioButton* standardScan_;
    QRadioButton* advancedScan_;
    QCheckBox* autoDetect_;
    QCheckBox* deletedRecords_;
    QRadioButton* versionRadios_[kVersionChoices];
    QButtonGroup* versionGroup_;
    QPushButton* recover_;
};

// The options dialog: the two program options.
class CDialogOptions : public QDialog {
    Q_OBJECT
public:
    CDialogOptions(bool considerAllPagesCorrupted, bool withoutIdentity, QWidget* parent = nullptr);

    bool ConsiderAllPagesCorrupted() const;
    bool WithoutIdentity() const;
    QCheckBox* ConsiderAllCheck() const { return considerAll_; }
    QCheckBox* WithoutIdentityCheck() const { return withoutIdentity_; }

private:
    QCheckBox* considerAll_;
    QCheckBox* withoutIdentity_;
};

}  // namespace pendrel::ui
