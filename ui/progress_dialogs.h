#pragma once
// The dialogs around the long operations: retrieving and saving progress, each
// with a Stop button, the notice shown while temporary files are deleted, and the
// saving-mode dialog that chooses where a save goes.

#include <QDialog>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace pendrel {
class ISessionOwner;
struct SaveFormat;
}

namespace pendrel::ui {

// Retrieving progress (modeless). Stop asks first, then sends UM_ABORTPROCESS.
class CDlgProgress : public QDialog {
    Q_OBJECT
public:
    CDlgProgress(ISessionOwner* mainWindow, QWidget* parent);

    // UM_PROGRESSPHASE: the label of the next phase, the range, position 0.
    void SetPhase(long long low, long long high);
    // UM_PROGRESSSTEP.
    void Step();
    // Before each recovery: the first phase is the objects' phase again.
    void Reset();

    QLabel* Label() const { return label_; }
    QProgressBar* Bar() const { return bar_; }
    QPushButton* StopButton() const { return stop_; }

public Q_SLOTS:
    void reject() override;

private:
    void OnStop();
    void OnTimer();

    ISessionOwner* mainWindow_;
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* stop_;
    QTimer* timer_;
    bool phaseToggle_ = false;
};

// The running picture of the saving dialog.
class CSavingAnimation : public QWidget {
    Q_OBJECT
public:
    explicit CSavingAnimation(QWidget* parent);
    QSize sizeHint() const override { return {260, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int frame_ = 0;
};

// Saving progress (modeless).
class CDlgListFillProgress : public QDialog {
    Q_OBJECT
public:
    CDlgListFillProgress(ISessionOwner* mainWindow, QWidget* parent);

    QLabel* Label() const { return label_; }
    QPushButton* StopButton() const { return stop_; }
    // The object being saved and how far the save has got.
    void SetCurrentObject(const QString& text);
    // The rows of the table being saved written so far, and the rate since it began;
    // nothing shown for an object that is not a table.
    void SetRowsWritten(std::optional<std::uint64_t> rows, double seconds);
    QLabel* RowsLabel() const { return rows_; }

public Q_SLOTS:
    void reject() override;

private:
    void OnStop();
    void OnTimer();

    ISessionOwner* mainWindow_;
    QLabel* label_;
    QLabel* current_;
    QLabel* rows_;
    QPushButton* stop_;
    QTimer* timer_;
};

// "Process Completed": the report of a save.
class CDlgProcessCompleted : public QDialog {
    Q_OBJECT
public:
    CDlgProcessCompleted(const QString& report, QWidget* parent);
    QString ReportText() const;

private:
    QPlainTextEdit* text_;
};

// "Cleaning Temp...": cannot be closed by the user.
class CDlgTempClean : public QDialog {
    Q_OBJECT
public:
    explicit CDlgTempClean(QWidget* parent);

public Q_SLOTS:
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Where a save goes: a SQL Server database or a folder of batch files. The fields
// outlive the dialog's showings, so the next save starts with the last values.
class CDlgSavingMode : public QDialog {
    Q_OBJECT
public:
    enum Mode { SqlServer = 0, BatchFile = 1 };
    enum Authentication { ServerAuthentication = 0, WindowsAuthentication = 1 };

    CDlgSavingMode(ISessionOwner* mainWindow, QWidget* parent);

    // The fields, as OK left them.
    QString serverName = QStringLiteral("(local)");
    QString databaseName;
    QString userName = QStringLiteral("sa");
    QString password;
    int savingMode = SqlServer;
    int authentication = ServerAuthentication;
    QString savingFolder;
    // The --format name of the output a batch-file save writes (see export/save_format.h).
    QString formatName = QStringLiteral("scripts");

    // The output OK chose: the scripts in SQL Server mode.
    const SaveFormat& Format() const;

    // Puts the fields into the controls; the frame calls it before each showing.
    void LoadFields();
    // The help topic opened by the link; empty path: the manual is missing.
    void SetHelpFile(const QString& path) { helpFile_ = path; }

    QLineEdit* ServerEdit() const { return server_; }
    QLineEdit* DatabaseEdit() const { return database_; }
    QLineEdit* UserEdit() const { return user_; }
    QLineEdit* PasswordEdit() const { return password_; }
    QLineEdit* FolderEdit() const { return folder_; }
    QRadioButton* SqlServerRadio() const { return sqlServerRadio_; }
    QRadioButton* BatchFileRadio() const { return batchRadio_; }
    QRadioButton* ServerAuthRadio() const { return serverAuthRadio_; }
    QRadioButton* WindowsAuthRadio() const { return windowsAuthRadio_; }
    QPushButton* BrowseButton() const { return browse_; }
    // The batch-file outputs, one entry per format, in the format list's order.
    QComboBox* FormatCombo() const { return format_; }
    QPushButton* OkButton() const { return ok_; }

    // The longest saving folder accepted, counting the final separator.
    static constexpr int kMaxFolderLength = 180;

protected:
    // Asks for a folder, the browser opening at start; empty when cancelled. The
    // tests answer here.
    virtual QString BrowseForFolder(const QString& start);

private:
    void UpdateModeControls();
    void OnBrowse();
    void OnInfoClicked();
    void OnHelpLink();
    void OnOk();
    void Fail(const char* message);

    ISessionOwner* mainWindow_;
    QString helpFile_;
    QLineEdit* server_;
    QLineEdit* database_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* folder_;
    QComboBox* format_;
    QRadioButton* sqlServerRadio_;
    QRadioButton* batchRadio_;
    QRadioButton* serverAuthRadio_;
    QRadioButton* windowsAuthRadio_;
    QPushButton* browse_;
    QPushButton* info_;
    QPushButton* ok_;
};

// The about box.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent);
};

}  // namespace pendrel::ui
