#pragma once
// The left pane: the object tree of the last recovery, with check boxes.

#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/deleted_rows.h"
#include "engine/dropped_objects.h"
#include "engine/messages.h"
#include "engine/table_account.h"

namespace pendrel {
class CVantorSQLParser;
class ISessionOwner;
struct CatalogResults;
struct TreeItem;
}  // namespace pendrel

namespace pendrel::ui {

// Item data roles of the tree.
inline constexpr int kItemDataRole = Qt::UserRole;         // a table's object id
inline constexpr int kImageIndexRole = Qt::UserRole + 1;   // index into the image strip
inline constexpr int kLastCheckRole = Qt::UserRole + 2;    // check state before the latest change
// What damage cost a table, shown after its name (the item's text stays the name).
inline constexpr int kAccountNoteRole = Qt::UserRole + 3;
// Set on a table's "Deleted Records" item.
inline constexpr int kDeletedRecordsRole = Qt::UserRole + 4;
// Set on each item under "Dropped or unknown objects": one object's records.
inline constexpr int kDroppedObjectRole = Qt::UserRole + 5;

// The tree control: a checked or cleared item passes its state to every item below it.
class CTreeCtrlCustom : public QTreeWidget {
    Q_OBJECT
public:
    explicit CTreeCtrlCustom(QWidget* parent = nullptr);

    // Where the item's check box is drawn, in viewport coordinates.
    QRect CheckBoxRect(QTreeWidgetItem* item) const;
    // The width that shows every item's name whole, expanded or not.
    int NamesWidth() const;
    // Sets the state on every item below the item.
    void SetDescendantsCheckState(QTreeWidgetItem* item, Qt::CheckState state);

Q_SIGNALS:
    // The user asked to see the item: a click on the label or icon of an item that
    // was not the selected one, Enter, or Refresh.
    void ShowRequested(QTreeWidgetItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);

    QTreeWidgetItem* pressedItem_ = nullptr;
    bool pressedOnLabel_ = false;
    bool pressedWasSelected_ = false;
    bool cascading_ = false;
};

class CVantorLeftTreeView : public QWidget {
    Q_OBJECT
public:
    // Height of the band above the tree.
    static constexpr int kHeaderHeight = 20;

    CVantorLeftTreeView(ISessionOwner* mainWindow, QWidget* parent = nullptr);

    // UM_GETTREECTRL returns the tree control.
    std::intptr_t SendMessage(UserMessage message, std::uintptr_t wParam, std::intptr_t lParam);
    CTreeCtrlCustom* TreeCtrl() const { return tree_; }
    const std::vector<QIcon>& ImageList() const { return images_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ISessionOwner* mainWindow_;
    CTreeCtrlCustom* tree_;
    std::vector<QIcon> images_;
};

// Fills the tree from a recovery session's result lists.
class CDataViewer {
public:
    // Asked before each object of the first pass; true stops the pass.
    std::function<bool()> progressCallback;

    // Does nothing without a session. The category items are kept for later use.
    void FillTree(CVantorSQLParser* session, QTreeWidget* tree, const std::vector<QIcon>& images);
    // The same from result lists and the data file's path.
    void FillTree(const CatalogResults& results, const std::u16string& sourcePath, QTreeWidget* tree,
                  const std::vector<QIcon>& images);
    // Marks the tables of the last fill that are incomplete: their note after the
    // name, in red, and the note as their tool tip. Complete tables lose any mark.
    void MarkTableAccounts(const TableAccounts& accounts);
    // Gives each table of the last fill that has deleted rows a "Deleted Records(N)"
    // item, last under it, which shows and saves them; the kinds are in its tool tip.
    void AddDeletedRecords(const std::map<std::uint32_t, DeletedRowCounts>& counts, const std::vector<QIcon>& images);
    // Adds a "Dropped or unknown objects(N)" item right after the Tables category, with
    // one "Dropped_<id>" item per object, which shows and saves its records; their
    // counts are in its tool tip. Nothing when there are none.
    void AddDroppedObjects(const std::vector<DroppedObjectRows>& objects, const std::vector<QIcon>& images);

    // The nine category items of the last fill, in tree order (Tables, User Data
    // Types, Views, Stored Procedures, Defaults, Rules, Triggers, Functions, System Tables).
    std::array<QTreeWidgetItem*, 9> categories{};

private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const TreeItem& model, const std::vector<QIcon>& images);
};

}  // namespace pendrel::ui
