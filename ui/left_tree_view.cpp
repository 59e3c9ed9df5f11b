#include "ui/left_tree_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <utility>

#include "engine/object_tree.h"
#include "engine/recovery_session.h"
#include "ui/artwork.h"
#include "ui/qt_text.h"

namespace pendrel::ui {

namespace {

// Shows a table's loss note after its name without making the note part of the name.
class AccountNoteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString note = index.data(kAccountNoteRole).toString();
        if (!note.isEmpty()) option->text += note;
    }
};

}  // namespace

CTreeCtrlCustom::CTreeCtrlCustom(QWidget* parent) : QTreeWidget(parent) {
    setItemDelegate(new AccountNoteDelegate(this));
    setObjectName(QStringLiteral("tree"));
    setHeaderHidden(true);
    setColumnCount(1);
    // Long names scroll sideways instead of being cut.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setRootIsDecorated(true);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setIconSize(QSize(artwork::kTreeImageSize, artwork::kTreeImageSize));
    connect(this, &QTreeWidget::itemChanged, this, &CTreeCtrlCustom::OnItemChanged);
}

int CTreeCtrlCustom::NamesWidth() const {
    const QFontMetrics metrics = fontMetrics();
    const int checkBox = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
    // The check box, the icon and the gaps around them.
    const int decoration = checkBox + iconSize().width() + 16;
    int widest = 0;
    std::vector<std::pair<const QTreeWidgetItem*, int>> pending;
    for (int i = 0; i < topLevelItemCount(); ++i) pending.emplace_back(topLevelItem(i), 1);
    while (!pending.empty()) {
        const auto [item, depth] = pending.back();
        pending.pop_back();
        // An incomplete table's note is drawn after its name, in bold like the name.
        const QString shown = item->text(0) + item->data(0, kAccountNoteRole).toString();
        const QFont font = item->font(0);
        const int textWidth = QFontMetrics(font).horizontalAdvance(shown);
        widest = std::max(widest, depth * indentation() + decoration + std::max(textWidth, metrics.horizontalAdvance(shown)));
        for (int c = 0; c < item->childCount(); ++c) pending.emplace_back(item->child(c), depth + 1);
    }
    return widest + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QRect CTreeCtrlCustom::CheckBoxRect(QTreeWidgetItem* item) const {
    if (item == nullptr) return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = indexFromItem(item);
    option.rect = visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                       QStyleOptionViewItem::HasDecoration;
    option.checkState = item->checkState(0);
    option.text = item->text(0);
    option.icon = item->icon(0);
    option.decorationSize = iconSize();
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void CTreeCtrlCustom::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    // Dotted blue lines between the items and a box with + or - on items with children.
    painter->save();
    QPen line(QColor(0, 0, 255));
    line.setStyle(Qt::DotLine);
    painter->setPen(line);
    const int indent = indentation();
    const int slot = rect.right() - indent + 1;
    const int midX = slot + indent / 2;
    const int midY = rect.center().y();
    const bool firstTop = !index.parent().isValid() && index.row() == 0;
    const bool hasNext = index.sibling(index.row() + 1, 0).isValid();
    painter->drawLine(midX, firstTop ? midY : rect.top(), midX, hasNext ? rect.bottom() : midY);
    painter->drawLine(midX, midY, slot + indent - 2, midY);
    int ancestorSlot = slot - indent;
    for (QModelIndex ancestor = index.parent(); ancestor.isValid(); ancestor = ancestor.parent()) {
        if (ancestor.sibling(ancestor.row() + 1, 0).isValid()) {
            painter->drawLine(ancestorSlot + indent / 2, rect.top(), ancestorSlot + indent / 2, rect.bottom());
        }
        ancestorSlot -= indent;
    }
    if (model()->hasChildren(index)) {
        painter->setPen(QColor(120, 120, 120));
        painter->setBrush(Qt::white);
        painter->drawRect(QRect(midX - 4, midY - 4, 8, 8));
        painter->setPen(Qt::black);
        painter->drawLine(midX - 2, midY, midX + 2, midY);
        if (!isExpanded(index)) painter->drawLine(midX, midY - 2, midX, midY + 2);
    }
    painter->restore();
}

void CTreeCtrlCustom::SetDescendantsCheckState(QTreeWidgetItem* item, Qt::CheckState state) {
    const bool wasCascading = cascading_;
    cascading_ = true;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        child->setData(0, kLastCheckRole, static_cast<int>(state));
        child->setCheckState(0, state);
        SetDescendantsCheckState(child, state);
    }
    cascading_ = wasCascading;
}

void CTreeCtrlCustom::OnItemChanged(QTreeWidgetItem* item, int column) {
    if (cascading_ || column != 0) return;
    // Only a change of the check box counts, not a new text or font.
    const Qt::CheckState state = item->checkState(0);
    if (item->data(0, kLastCheckRole).toInt() == static_cast<int>(state)) return;
    item->setData(0, kLastCheckRole, static_cast<int>(state));
    SetDescendantsCheckState(item, state);
}

void CTreeCtrlCustom::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    pressedItem_ = itemAt(pos);
    pressedWasSelected_ = pressedItem_ != nullptr && pressedItem_ == currentItem() && pressedItem_->isSelected();
    pressedOnLabel_ = pressedItem_ != nullptr && visualItemRect(pressedItem_).contains(pos) &&
                      !CheckBoxRect(pressedItem_).contains(pos);
    // A right click selects nothing; the context menu belongs to the selected item only.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CTreeCtrlCustom::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const bool show = item != nullptr && item == pressedItem_ && pressedOnLabel_ && !pressedWasSelected_;
    pressedItem_ = nullptr;
    if (show) Q_EMIT ShowRequested(item);
    setFocus();
}

void CTreeCtrlCustom::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (QTreeWidgetItem* item = currentItem()) Q_EMIT ShowRequested(item);
        setFocus();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void CTreeCtrlCustom::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* item = itemAt(event->pos());
    if (item == nullptr || item != currentItem()) return;
    QMenu menu(this);
    QAction* refresh = menu.addAction(QStringLiteral("Refresh"));
    if (menu.exec(event->globalPos()) == refresh) {
        if (QTreeWidgetItem* selected = currentItem()) Q_EMIT ShowRequested(selected);
        setFocus();
    }
}

CVantorLeftTreeView::CVantorLeftTreeView(ISessionOwner* mainWindow, QWidget* parent)
    : QWidget(parent), mainWindow_(mainWindow), tree_(new CTreeCtrlCustom(this)), images_(artwork::TreeImageList()) {
    setObjectName(QStringLiteral("treeView"));
    connect(tree_, &CTreeCtrlCustom::ShowRequested, this, [this](QTreeWidgetItem* item) {
        mainWindow_->SendMessage(UM_SHOWTREEITEM, reinterpret_cast<std::uintptr_t>(item), 0);
    });
}

std::intptr_t CVantorLeftTreeView::SendMessage(UserMessage message, std::uintptr_t, std::intptr_t) {
    if (message == UM_GETTREECTRL) return reinterpret_cast<std::intptr_t>(tree_);
    return 0;
}

void CVantorLeftTreeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect band(0, 0, width(), kHeaderHeight);
    painter.fillRect(band, QColor(228, 234, 242));
    const QRect textRect(5, 3, width() - 10, kHeaderHeight - 3);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     fontMetrics().elidedText(QStringLiteral("SQL Database Objects"), Qt::ElideRight, textRect.width()));
}

void CVantorLeftTreeView::resizeEvent(QResizeEvent*) {
    tree_->setGeometry(0, kHeaderHeight, width(), std::max(0, height() - kHeaderHeight));
}

QTreeWidgetItem* CDataViewer::AddItem(QTreeWidgetItem* parent, const TreeItem& model, const std::vector<QIcon>& images) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, ToQString(model.text));
    item->setData(0, kImageIndexRole, model.image);
    if (model.image >= 0 && static_cast<std::size_t>(model.image) < images.size()) {
        item->setIcon(0, images[static_cast<std::size_t>(model.image)]);
    }
    item->setData(0, kItemDataRole, static_cast<qulonglong>(model.itemData));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
    item->setData(0, kLastCheckRole, static_cast<int>(Qt::Unchecked));
    if (model.bold) {
        QFont font = item->font(0);
        font.setBold(true);
        item->setFont(0, font);
    }
    for (const TreeItem& child : model.children) AddItem(item, child, images);
    return item;
}

void CDataViewer::FillTree(CVantorSQLParser* session, QTreeWidget* tree, const std::vector<QIcon>& images) {
    if (session == nullptr) return;
    FillTree(session->Results(), ToU16(FromPath(session->SourcePath())), tree, images);
}

void CDataViewer::FillTree(const CatalogResults& results, const std::u16string& sourcePath, QTreeWidget* tree,
                           const std::vector<QIcon>& images) {
    if (tree == nullptr) return;
    const ObjectTree model = BuildObjectTree(results, sourcePath, progressCallback);
    tree->setUpdatesEnabled(false);
    const QString rootText = ToQString(model.root.text);
    QTreeWidgetItem* root = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == rootText) root = tree->topLevelItem(i);
    }
    if (root == nullptr) {
        TreeItem top = model.root;
        top.children.clear();
        root = AddItem(nullptr, top, images);
        tree->addTopLevelItem(root);
    }
    categories.fill(nullptr);
    std::size_t slot = 0;
    for (const TreeItem& category : model.root.children) {
        QTreeWidgetItem* existing = nullptr;
        for (int i = 0; i < root->childCount(); ++i) {
            if (CategoryName(ToU16(root->child(i)->text(0))) == CategoryName(category.text)) existing = root->child(i);
        }
        if (existing != nullptr) delete existing;  // a later fill replaces the category whole
        QTreeWidgetItem* item = AddItem(root, category, images);
        if (slot < categories.size()) categories[slot++] = item;
    }
    root->setExpanded(true);
    tree->setUpdatesEnabled(true);
}

void CDataViewer::AddDeletedRecords(const std::map<std::uint32_t, DeletedRowCounts>& counts,
                                    const std::vector<QIcon>& images) {
    QTreeWidgetItem* tables = categories[0];
    if (tables == nullptr) return;
    for (int i = 0; i < tables->childCount(); ++i) {
        QTreeWidgetItem* table = tables->child(i);
        const auto found = counts.find(static_cast<std::uint32_t>(table->data(0, kItemDataRole).toULongLong()));
        if (found == counts.end() || found->second.Total() == 0) continue;
        TreeItem model;
        model.text = std::u16string(kSubDeletedRecords) + u"(" + ToU16(QString::number(found->second.Total())) + u")";
        model.image = tree_image::kFolder;
        QTreeWidgetItem* item = AddItem(table, model, images);
        item->setData(0, kDeletedRecordsRole, true);
        item->setToolTip(0, ToQString(DeletedRowsNote(found->second)).mid(2));
    }
}

void CDataViewer::AddDroppedObjects(const std::vector<DroppedObjectRows>& objects, const std::vector<QIcon>& images) {
    QTreeWidgetItem* tables = categories[0];
    if (tables == nullptr || tables->parent() == nullptr || objects.empty()) return;
    QTreeWidgetItem* root = tables->parent();
    TreeItem model;
    model.text = std::u16string(kDroppedObjectsNode) + u"(" + ToU16(QString::number(objects.size())) + u")";
    model.image = tree_image::kFolder;
    for (const DroppedObjectRows& dropped : objects) {
        TreeItem object;
        object.text = dropped.object.name;
        object.image = tree_image::kTable;
        object.bold = true;  // as the tables that hold rows are
        model.children.push_back(std::move(object));
    }
    QTreeWidgetItem* node = AddItem(nullptr, model, images);
    root->insertChild(root->indexOfChild(tables) + 1, node);
    for (int k = 0; k < node->childCount(); ++k) {
        const DeletedRowCounts& rows = objects[static_cast<std::size_t>(k)].rows;
        QTreeWidgetItem* item = node->child(k);
        item->setData(0, kDroppedObjectRole, true);
        item->setToolTip(0, ToQString(DeletedRowsNote(rows)).mid(2));
    }
}

void CDataViewer::MarkTableAccounts(const TableAccounts& accounts) {
    QTreeWidgetItem* tables = categories[0];
    if (tables == nullptr) return;
    for (int i = 0; i < tables->childCount(); ++i) {
        QTreeWidgetItem* table = tables->child(i);
        const auto account = accounts.find(static_cast<std::uint32_t>(table->data(0, kItemDataRole).toULongLong()));
        const bool incomplete = account != accounts.end() && account->second.Incomplete();
        const QString note = incomplete ? ToQString(AccountNote(account->second)) : QString();
        table->setData(0, kAccountNoteRole, note);
        table->setData(0, Qt::ForegroundRole, incomplete ? QVariant(QColor(192, 0, 0)) : QVariant());
        table->setToolTip(0, incomplete ? table->text(0) + note : QString());
    }
}

}  // namespace pendrel::ui
