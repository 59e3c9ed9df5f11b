// The long operations of the main window: the Open command and the recovery,
// the message pump, showing a tree item and moving between list pages.
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTreeWidgetItem>
#include <functional>
#include <optional>
#include <utility>

#include "engine/data_file_check.h"
#include "engine/object_tree.h"
#include "engine/deleted_rows.h"
#include "engine/dropped_objects.h"
#include "engine/table_fetch.h"
#include "export/deleted_rows_list.h"
#include "export/save_run_items.h"
#include "platform/folders.h"
#include "ui/app_state.h"
#include "ui/cell_order.h"
#include "ui/main_frame.h"
#include "ui/message_box.h"
#include "ui/progress_dialogs.h"
#include "ui/qt_text.h"
#include "ui/right_list_view.h"
#include "ui/select_database_dialog.h"

namespace pendrel::ui {
namespace {

// The kind of object an item of the category shows as: the kind the save takes.
ObjectKind KindOfItemCategory(std::u16string_view category) { return KindOfCategory(category); }

}  // namespace

bool CMainFrame::PumpMessages() {
    ++pumpDepth_;
    if (g_saving) ShowSavingRows(false);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --pumpDepth_;
    return abort_;
}

void CMainFrame::EmptyPanes() {
    treeView_->TreeCtrl()->clear();
    dataViewer_.categories.fill(nullptr);
    CSortMFCListCtrl* list = listView_->ListCtrl();
    list->DeleteAllItems();
    listView_->ScriptEdit()->clear();
    list->DeleteAllColumns();
    listView_->SendMessage(UM_UPDATERECORDCOUNT, 1, 0);
    listView_->SendMessage(UM_SETPAGEINFO, 0, 0);
    listView_->SendMessage(UM_ENABLESTOP, 0, 0);
}

void CMainFrame::OnFileOpen() {
    if (g_busy) return;
    CPageDlg2 dialog(this);
    if (!proposedDataFile_.isEmpty()) dialog.DataFileEdit()->setText(std::exchange(proposedDataFile_, QString()));
    if (RunModal(dialog) != QDialog::Accepted) return;
    CTreeCtrlCustom* tree = treeView_->TreeCtrl();
    {
        const BusyScope busy(*this);
        QCoreApplication::processEvents();
        abort_ = false;

        EmptyPanes();
        QCoreApplication::processEvents();
        RecoverDatabase(dialog.DataFilePath(), dialog.SecondaryFilePaths(), dialog.TemporaryFolder(), dialog.Version(),
                        dialog.ScanModeValue(), dialog.SearchDeletedRecords());

        // The type catalog, read without rows: it gives the code page of char data, so
        // it comes before any table is shown.
        listView_->ScriptEdit()->clear();
        listView_->ListCtrl()->DeleteAllItems();
        if (session_) {
            session_->ShowCatalogTable(session_->IsSql2000() ? u"dbo.systypes" : u"sys.sysscalartypes", listView_,
                                       listView_, false);
        }
        listView_->ListCtrl()->setEnabled(true);
    }
    tree->setFocus();

    if (abort_) {
        tree->clear();
        dataViewer_.categories.fill(nullptr);
        listView_->ListCtrl()->DeleteAllItems();
        listView_->ScriptEdit()->clear();
        if (session_) session_->SourceFile().Close();
        PendrelMessageBox(this, QString::fromLatin1(kUserAborted), QMessageBox::Ok, QMessageBox::Information);
    }
    // Now that the command is over, a failed detection gets the dialog again.
    if (reopenSelectDatabase_) {
        reopenSelectDatabase_ = false;
        PostMessage(UM_OPENDATABASE, 0, 0);
    }
}

void CMainFrame::RecoverDatabase(const QString& dataFile, const QStringList& secondaryFiles, const QString& tempFolder,
                                 SqlVersion version, ScanMode scanMode, bool searchDeleted) {
    progress_->Reset();
    progress_->show();
    QCoreApplication::processEvents();

    // The select-database dialog has just made the new working folder empty and
    // private; the previous one goes unless it is the same folder.
    session_.reset();
    const std::filesystem::path newFolder = ToPath(tempFolder);
    if (!tempFolder_.empty() && tempFolder_.lexically_normal() != newFolder.lexically_normal()) {
        DeleteFolderTree(tempFolder_);
    }
    tempFolder_ = newFolder;

    listView_->SetDamageNotice(QString());
    session_ = std::make_unique<CVantorSQLParser>();
    session_->progressCallback = [this] { return PumpMessages(); };
    session_->owner = this;
    session_->considerAllPagesCorrupted = considerAllPagesCorrupted;
    session_->scanMode = scanMode;
    session_->version = version;

    auto* tree = reinterpret_cast<QTreeWidget*>(treeView_->SendMessage(UM_GETTREECTRL, 0, 0));
    std::u16string errorText;
    std::vector<std::filesystem::path> files{ToPath(dataFile)};
    for (const QString& secondary : secondaryFiles) files.push_back(ToPath(secondary));
    if (!session_->Parse(files)) {
        errorText = session_->ErrorText();
        // Neither a boot page nor a catalog page: no version picked by hand will help.
        if (errorText == kAutoDetectError && !LooksLikeDataFile(ToPath(dataFile))) errorText = kNotADataFileMessage;
        if (!errorText.empty()) PendrelMessageBox(this, ToQString(errorText));
    } else if (!abort_) {
        if (session_->Results().objects.empty()) {
            PendrelMessageBox(this, ToQString(LooksLikeDataFile(ToPath(dataFile)) ? kNoObjectsMessage
                                                                                   : kNotADataFileMessage));
        } else {
            dataViewer_.progressCallback = [this] { return PumpMessages(); };
            dataViewer_.FillTree(session_.get(), tree, treeView_->ImageList());
            // Every table's pages are read once more to tell what the damage cost each.
            if (AccountUserTables(*session_)) {
                dataViewer_.MarkTableAccounts(session_->Accounts());
                // Files of the database that were not given are named, with their tables, as the command line does.
                QString notice = ToQString(DamageNotice(TotalAccounts(session_->Accounts())));
                for (const std::u16string& line : AbsentFileLines(*session_)) {
                    notice += (notice.isEmpty() ? QString() : QStringLiteral("; ")) + ToQString(line);
                }
                listView_->SetDamageNotice(notice);
            }
            // Asked for in the select-database dialog: every table's pages once more.
            if (searchDeleted && !abort_) {
                const auto deleted = CountDeletedRowsOfUserTables(*session_);
                if (!abort_) dataViewer_.AddDeletedRecords(deleted, treeView_->ImageList());
                if (!abort_) {
                    const std::vector<DroppedObjectRows> dropped = CountDroppedObjectRows(*session_);
                    if (!abort_) dataViewer_.AddDroppedObjects(dropped, treeView_->ImageList());
                }
            }
            // Fitted once the marks are in: an incomplete table's note is part of its line.
            FitTreePane();
        }
    }

    QCoreApplication::processEvents();
    progress_->show();
    progress_->hide();
    QCoreApplication::processEvents();

    // A failed detection opens the select-database dialog again once the Open command
    // ends, with the file filled in: only the version is left to choose.
    reopenSelectDatabase_ = errorText == kAutoDetectError;
    if (reopenSelectDatabase_) proposedDataFile_ = dataFile;
}

std::intptr_t CMainFrame::ShowTreeItem(QTreeWidgetItem* item) {
    listView_->SendMessage(UM_UPDATERECORDCOUNT, 1, 0);
    listView_->SendMessage(UM_SETPAGEINFO, 0, 0);
    listView_->SendMessage(UM_ENABLESTOP, 0, 0);
    if (item == nullptr) return 0;

    const BusyScope busy(*this);
    g_listFilling = true;
    CSortMFCListCtrl* list = listView_->ListCtrl();
    listView_->ScriptEdit()->clear();
    abort_ = false;
    list->DeleteAllColumns();

    const bool droppedObject = item->data(0, kDroppedObjectRole).toBool();
    if ((item->data(0, kDeletedRecordsRole).toBool() && item->parent() != nullptr) || droppedObject) {
        if (droppedObject) {
            ShowDroppedObjectRecords(item);
        } else {
            ShowDeletedRecords(item->parent());
        }
        list->setEnabled(true);
        g_listFilling = false;
        return 1;
    }
    const std::u16string name = ToU16(item->text(0));
    QTreeWidgetItem* parent = item->parent();
    const std::u16string parentText = parent != nullptr ? ToU16(parent->text(0)) : std::u16string();
    const ObjectKind kind = KindOfItemCategory(CategoryName(parentText));
    std::u16string owner;
    const bool tablePart = kind == ObjectKind::PrimaryKey || kind == ObjectKind::UniqueKey ||
                           kind == ObjectKind::CheckConstraint || kind == ObjectKind::TableDefault ||
                           kind == ObjectKind::ForeignKey || kind == ObjectKind::Index;
    if (tablePart && parent->parent() != nullptr) owner = ToU16(parent->parent()->text(0));
    // Rows are drawn once the page is in: the pump runs between records, and repainting
    // the list for each one would cost more than reading the page.
    list->setUpdatesEnabled(false);
    if (session_) session_->ShowObject(name, listView_, listView_, kind, owner, false);
    if (kind == ObjectKind::Table) {
        TakeColumnOrders();
        list->FitColumns();
    }
    list->setUpdatesEnabled(true);
    listView_->update();

    list->setEnabled(true);
    g_listFilling = false;
    return 1;
}

void CMainFrame::ShowDeletedRecords(QTreeWidgetItem* table) {
    ShowRowsWithOrigin([&](CSysTableReader& layout) {
        if (session_) ListDeletedRows(*session_, ToU16(table->text(0)), *listView_, &layout);
    });
}

void CMainFrame::ShowDroppedObjectRecords(QTreeWidgetItem* item) {
    ShowRowsWithOrigin([&](CSysTableReader& layout) {
        if (!session_) return;
        const std::optional<DroppedObject> object = FindDroppedObject(*session_, ToU16(item->text(0)));
        if (object) ListDroppedObjectRows(*session_, *object, *listView_, &layout);
    });
}

void CMainFrame::ShowRowsWithOrigin(const std::function<void(CSysTableReader& layout)>& list) {
    CSortMFCListCtrl* listCtrl = listView_->ListCtrl();
    listCtrl->setUpdatesEnabled(false);
    CSysTableReader layout;
    list(layout);
    // The origin columns (the file, page and offset by value, the kind as text), then
    // the layout's columns by their types.
    const int origins = listCtrl->columnCount() - static_cast<int>(layout.Columns().size());
    if (origins >= 0) {
        for (int k = 0; k < origins; ++k) {
            const bool kind = listCtrl->horizontalHeaderItem(k)->text() == ToQString(kOriginKindColumn);
            listCtrl->SetColumnOrder(k, kind ? ValueOrder::Text : ValueOrder::Number);
        }
        for (std::size_t k = 0; k < layout.Columns().size(); ++k) {
            listCtrl->SetColumnOrder(origins + static_cast<int>(k), OrderOfType(layout.Columns()[k].typeId));
        }
    }
    listCtrl->FitColumns();
    listCtrl->setUpdatesEnabled(true);
    // Every deleted row is in the list: one page, nothing to page to.
    listView_->SendMessage(UM_SETPAGEINFO, 1, 0);
    listView_->SendMessage(UM_UPDATERECORDCOUNT, 0, 0);
    listView_->update();
}

void CMainFrame::TakeColumnOrders() {
    if (!session_) return;
    CSortMFCListCtrl* list = listView_->ListCtrl();
    const auto& columns = session_->Preview().reader.Columns();
    // Only the layout of the table now in the list says how its columns sort.
    if (static_cast<int>(columns.size()) != list->columnCount()) return;
    for (int k = 0; k < list->columnCount(); ++k) {
        const QTableWidgetItem* header = list->horizontalHeaderItem(k);
        if (header == nullptr || ToU16(header->text()) != columns[static_cast<std::size_t>(k)].name) return;
    }
    for (int k = 0; k < list->columnCount(); ++k) {
        list->SetColumnOrder(k, OrderOfType(columns[static_cast<std::size_t>(k)].typeId));
    }
}

std::intptr_t CMainFrame::MovePage(CVantorSQLParser::PageMove move) {
    if (!session_ || !session_->SelectPreviewPage(move)) return 0;
    const BusyScope busy(*this);
    g_listFilling = true;
    abort_ = false;
    CSortMFCListCtrl* list = listView_->ListCtrl();
    list->DeleteAllItems();
    list->setUpdatesEnabled(false);
    session_->LoadPage(listView_, true);
    list->setUpdatesEnabled(true);
    g_listFilling = false;
    return 0;
}

}  // namespace pendrel::ui
