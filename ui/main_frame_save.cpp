// The Save command: the checked objects of the tree, exported in run order into a
// folder of batch files or through a SQL Server connection.
#include <QCoreApplication>
#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>
#include <QTreeWidgetItem>

#include "engine/dropped_objects.h"
#include "engine/object_tree.h"
#include "export/row_sink.h"
#include "export/save_format.h"
#include "export/save_run.h"
#include "export/save_run_folder.h"
#include "export/log_manager.h"
#include "export/save_run_report.h"
#include "ui/app_state.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/progress_dialogs.h"
#include "ui/qt_text.h"

namespace pendrel::ui {
namespace {

constexpr const char* kNothingRecovered = "There is nothing to save yet. Please, open a SQL database first.";
constexpr const char* kNothingChecked = "Please, check the object(s) to save in the tree.";

// The checked objects of the tree, in run order. The system tables belong to the
// server and are never saved; category and folder items only pass their marks down.
std::vector<SaveItem> CheckedSaveItems(QTreeWidget* tree) {
    std::vector<SaveItem> items;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
        QTreeWidgetItem* root = tree->topLevelItem(r);
        for (int c = 0; c < root->childCount(); ++c) {
            QTreeWidgetItem* categoryItem = root->child(c);
            const std::u16string categoryText = ToU16(categoryItem->text(0));
            const std::u16string category(CategoryName(categoryText));
            if (category == kCategorySystemTables) continue;
            // The records of dropped or unknown objects, each saved as a table of its own.
            if (category == kDroppedObjectsNode) {
                for (int o = 0; o < categoryItem->childCount(); ++o) {
                    QTreeWidgetItem* object = categoryItem->child(o);
                    if (object->checkState(0) != Qt::Checked) continue;
                    SaveItem item{ToU16(object->text(0)), ObjectKind::Table, u"", category};
                    item.droppedObject = true;
                    items.push_back(std::move(item));
                }
                continue;
            }
            for (int o = 0; o < categoryItem->childCount(); ++o) {
                QTreeWidgetItem* object = categoryItem->child(o);
                const std::u16string objectText = ToU16(object->text(0));
                if (object->checkState(0) == Qt::Checked) {
                    items.push_back({objectText, KindOfCategory(category), u"", category});
                }
                if (category != kCategoryTables) continue;
                for (int f = 0; f < object->childCount(); ++f) {
                    QTreeWidgetItem* folder = object->child(f);
                    // The table's deleted rows, saved apart from its live rows.
                    if (folder->data(0, kDeletedRecordsRole).toBool()) {
                        if (folder->checkState(0) == Qt::Checked) {
                            items.push_back({objectText, ObjectKind::Table, u"", category, true});
                        }
                        continue;
                    }
                    const std::u16string folderText = ToU16(folder->text(0));
                    for (int p = 0; p < folder->childCount(); ++p) {
                        QTreeWidgetItem* part = folder->child(p);
                        if (part->checkState(0) != Qt::Checked) continue;
                        items.push_back({ToU16(part->text(0)), KindOfCategory(folderText), objectText, folderText});
                    }
                }
            }
        }
    }
    SortIntoRunOrder(items);
    return items;
}

// The saving folder as the scripts name it: absolute, without a final separator.
std::filesystem::path ScriptFolder(const QString& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(ToPath(folder), error).lexically_normal();
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

}  // namespace

bool CMainFrame::PrepareFormat(const SaveFormat& format, std::vector<SaveItem>& items) {
    const QString label = ToQString(format.label);
    // The command line refuses --deleted with the same formats.
    if (!format.savesDeletedRows &&
        std::ranges::any_of(items, [](const SaveItem& item) { return item.deletedRows || item.droppedObject; })) {
        PendrelMessageBox(this, QStringLiteral("The deleted records cannot be saved as %1; they are saved in the "
                                               "T-SQL scripts.\r\nPlease, choose the scripts, or uncheck the "
                                               "Deleted Records items.")
                                    .arg(label));
        return false;
    }
    KeepItemsTheFormatSaves(format, items);
    if (items.empty()) {
        PendrelMessageBox(this, QStringLiteral("%1 hold the tables only.\r\nPlease, check the table(s) to save in the "
                                               "tree.")
                                    .arg(label));
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> CMainFrame::FormatOutput(const SaveFormat& format,
                                                               const std::filesystem::path& folder) {
    if (format.target == SaveFormatTarget::NewFile) {
        // One new file in the folder, named after the data file.
        std::filesystem::path file = folder / session_->SourcePath().stem();
        file += std::string(format.fileExtension);
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
            PendrelMessageBox(this, QStringLiteral("%1 already exists; a new save needs a new database file.\r\n"
                                                   "Please, choose another folder.")
                                        .arg(FromPath(file)));
            return std::nullopt;
        }
        return file;
    }
    // Files of an earlier save would be appended to or overwritten.
    const std::vector<std::filesystem::path> earlier = EarlierSaveFiles(folder);
    if (!earlier.empty()) {
        const bool manifest = earlier.front().filename() == "tables.json";
        PendrelMessageBox(this, QStringLiteral("The folder already holds %1 of an earlier save (%2); a new save would "
                                               "append to them.\r\nPlease, choose an empty folder.")
                                    .arg(manifest ? QStringLiteral("files") : QStringLiteral("scripts"),
                                         FromPath(earlier.front().filename()) +
                                             (earlier.size() > 1 ? QStringLiteral(", ...") : QString())));
        return std::nullopt;
    }
    return folder;
}

void CMainFrame::OnFileSave() {
    if (g_busy) return;
    if (!session_ || session_->Results().objects.empty() || treeView_->TreeCtrl()->topLevelItemCount() == 0) {
        PendrelMessageBox(this, QString::fromLatin1(kNothingRecovered), QMessageBox::Ok, QMessageBox::Information);
        return;
    }
    std::vector<SaveItem> items = CheckedSaveItems(treeView_->TreeCtrl());
    if (items.empty()) {
        PendrelMessageBox(this, QString::fromLatin1(kNothingChecked), QMessageBox::Ok, QMessageBox::Information);
        return;
    }

    savingMode_->LoadFields();
    savingMode_->SetHelpFile(HelpFilePath());
    if (RunModal(*savingMode_) != QDialog::Accepted) return;

    SaveTarget target;
    target.batchFileMode = savingMode_->savingMode == CDlgSavingMode::BatchFile;
    target.withoutIdentity = saveWithoutIdentity;
    const SaveFormat& format = savingMode_->Format();
    std::unique_ptr<ISaveSink> sink;
    if (target.batchFileMode) {
        if (!PrepareFormat(format, items)) return;
        target.savingFolder = ScriptFolder(savingMode_->savingFolder);
        const std::optional<std::filesystem::path> output = FormatOutput(format, target.savingFolder);
        if (!output) return;
        if (!format.IsScripts()) sink = format.makeSink(*output);
        target.sink = sink.get();
    } else {
        target.connection = connection_.get();
        if (target.connection == nullptr) return;
    }

    SaveReport report;
    {
        const BusyScope busy(*this);
        g_saving = true;
        abort_ = false;
        savingProgress_->SetCurrentObject(QString());
        savingProgress_->show();
        QCoreApplication::processEvents();

        report = RunSave(*session_, target, items, [this](std::size_t done, std::size_t total, const SaveItem& next) {
            // The rows of the table before: as many as it finally wrote.
            ShowSavingRows(true);
            savingProgress_->SetCurrentObject(
                QStringLiteral("(%1 of %2)  %3").arg(done + 1).arg(total).arg(ToQString(next.name)));
            savingTable_ = next.kind == ObjectKind::Table;
            savingTableClock_.start();
            ShowSavingRows(true);
        });
        ShowSavingRows(true);
        savingTable_ = false;

        savingProgress_->hide();
        g_saving = false;
    }
    QCoreApplication::processEvents();
    KeepSaveErrorLog(report);

    CDlgProcessCompleted done(ToQString(CompletionReportText(report)), this);
    RunModal(done);
}

void CMainFrame::ShowSavingRows(bool now) {
    if (!savingTable_) {
        savingProgress_->SetRowsWritten(std::nullopt, 0);
        return;
    }
    // Between tables and pages at most a few times a second: the text costs more than a row.
    if (!now && savingRowsShown_.isValid() && savingRowsShown_.elapsed() < kSavingRowsInterval) return;
    savingRowsShown_.start();
    savingProgress_->SetRowsWritten(session_->Save().rowsWritten,
                                    static_cast<double>(savingTableClock_.nsecsElapsed()) / 1e9);
}

void CMainFrame::KeepSaveErrorLog(SaveReport& report) {
    // The temporary folder goes when the program closes: the log (the save's lines and
    // the recovery's before them) is copied beside the scripts, or into the user's data
    // folder for a save to a server, and the report names the copy.
    std::error_code error;
    if (std::filesystem::file_size(report.errorLog, error) == 0 || error) return;
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/pendrel");
    QString folder = dataFolder;
    if (!report.batchFileMode) {
        folder += QLatin1Char('/') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    }
    if (!QDir().mkpath(dataFolder) || !QDir().mkpath(folder)) return;
    const std::filesystem::path target = report.batchFileMode ? report.savingFolder : ToPath(folder);
    std::string keepError;
    if (const auto kept = pendrel::KeepErrorLog(report.errorLog, target, ToPath(dataFolder), keepError)) {
        report.errorLog = *kept;
    }
}

}  // namespace pendrel::ui
