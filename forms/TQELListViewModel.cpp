/*
 * Implements the table model behind the list view. In item mode it owns the items in list order
 * and keeps each item's FIndex equal to its row through Renumber after every insert, delete or
 * reorder. In owner-data mode it stores only a count and refills one mutable scratch item through
 * OnData on every Item call. Sorting and drops both end in Reorder, which installs a permutation
 * of the same items and carries Qt's persistent indexes along. A drop decodes and checks the
 * dragged rows, MoveBefore rearranges them, and the moved items wait in FDropped until TakeDropped
 * collects them.
 */
#include "forms/TQELListViewModel.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <algorithm>
#include <set>

#include "forms/TQELListView.h"

TQELListViewModel::TQELListViewModel(TQELListView* View) : QAbstractTableModel(View), FView(View) {}

TQELListViewModel::~TQELListViewModel() = default;

// Only the root has rows; a valid parent has none, which keeps the model flat.
int TQELListViewModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : Count(); }

// Qt always sees one column at least, so that a view without columns still
// holds selectable items (their captions).
int TQELListViewModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : std::max(1, ColumnCount());
}

QVariant TQELListViewModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid()) return QVariant();
  // In owner-data mode this is the scratch item, refilled on each call, so the pointer holds only
  // until the next Item call.
  TQELListItem* item = Item(Index.row());
  if (item == nullptr) return QVariant();
  const int column = Index.column();
  switch (Role) {
    case Qt::DisplayRole: {
      if (column == 0) return QString::fromStdU16String(item->Caption);
      // Column c shows sub-item c - 1; column 3 of an item with two sub-items is past the end and
      // shows empty text.
      const size_t sub = static_cast<size_t>(column - 1);
      return sub < item->SubItems.size() ? QString::fromStdU16String(item->SubItems[sub]) : QString();
    }
    case Qt::CheckStateRole:
      // Only the platform's check boxes answer here; virtual check boxes reach the view as the
      // state image through DecorationRole.
      if (column == 0 && FView->Checkboxes()) return item->Checked ? Qt::Checked : Qt::Unchecked;
      return QVariant();
    case Qt::DecorationRole:
      return column == 0 ? FView->StateImageOf(item) : QVariant();
    default:
      return QVariant();
  }
}

bool TQELListViewModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
  // Only the caption column's check state is editable, and only in item mode, because a scratch
  // item's change would be lost at the next Item call.
  if (Role != Qt::CheckStateRole || !Index.isValid() || Index.column() != 0 || FOwnerData) return false;
  TQELListItem* item = Item(Index.row());
  if (item == nullptr) return false;
  // Any state other than Checked, PartiallyChecked included, clears the mark.
  item->Checked = Value.toInt() == Qt::Checked;
  ItemChanged(item);
  return true;
}

Qt::ItemFlags TQELListViewModel::flags(const QModelIndex& Index) const {
  // The root index stands for the empty area below the rows; it accepts drops only with
  // QELAutoDrag.
  if (!Index.isValid()) return FView->QELAutoDrag() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (Index.column() == 0 && FView->Checkboxes() && !FOwnerData) result |= Qt::ItemIsUserCheckable;
  if (FView->QELAutoDrag()) result |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
  return result;
}

QVariant TQELListViewModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 || Section >= ColumnCount())
    return QVariant();
  return QString::fromStdU16String(FColumns[static_cast<size_t>(Section)].Caption);
}

// ---------------------------------------------------------------- drag and drop

QStringList TQELListViewModel::mimeTypes() const { return {QString::fromLatin1(kMimeType)}; }

// The set drops duplicates and sorts: with two columns selected, rows 4 and 1 come as four indexes
// but travel as rows {1, 4}.
QMimeData* TQELListViewModel::mimeData(const QModelIndexList& Indexes) const {
  std::set<int> rows;
  for (const QModelIndex& index : Indexes) {
    if (index.isValid()) rows.insert(index.row());
  }
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  // The model's own address leads the payload so that DecodeRows can refuse rows dragged from
  // another model.
  out << quint64(reinterpret_cast<quintptr>(this)) << qint32(rows.size());
  for (int row : rows) out << qint32(row);
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), bytes);
  return data;
}

bool TQELListViewModel::DecodeRows(const QMimeData* Data, std::vector<int>& Rows) const {
  if (Data == nullptr || !Data->hasFormat(QString::fromLatin1(kMimeType))) return false;
  QDataStream in(Data->data(QString::fromLatin1(kMimeType)));
  quint64 source = 0;
  qint32 count = 0;
  in >> source >> count;
  // A short stream, another model's address or a negative count refuses the whole payload.
  if (in.status() != QDataStream::Ok || source != quint64(reinterpret_cast<quintptr>(this)) || count < 0) return false;
  Rows.clear();
  for (qint32 i = 0; i < count; ++i) {
    qint32 row = -1;
    in >> row;
    // Rows are checked against the current count, so a row that has gone since the drag began
    // refuses the drop.
    if (in.status() != QDataStream::Ok || row < 0 || row >= Count()) return false;
    Rows.push_back(row);
  }
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  return !Rows.empty();
}

bool TQELListViewModel::canDropMimeData(const QMimeData* Data, Qt::DropAction, int, int, const QModelIndex&) const {
  std::vector<int> rows;
  return !FOwnerData && DecodeRows(Data, rows);
}

bool TQELListViewModel::dropMimeData(const QMimeData* Data, Qt::DropAction, int Row, int, const QModelIndex& Parent) {
  std::vector<int> rows;
  if (FOwnerData || !DecodeRows(Data, rows)) return false;
  // A drop onto an item gives that item as Parent; a drop between rows gives the root and Row.
  const int target = Parent.isValid() ? Parent.row() : Row;
  // Row -1 (the empty area), a row past the last item and a dragged row are all refused.
  if (target < 0 || target >= Count() || std::binary_search(rows.begin(), rows.end(), target)) return false;
  // An earlier list that TakeDropped never collected is replaced here.
  FDropped = MoveBefore(rows, target);
  return true;
}

std::vector<TQELListItem*> TQELListViewModel::TakeDropped() {
  std::vector<TQELListItem*> dropped;
  dropped.swap(FDropped);
  return dropped;
}

// ---------------------------------------------------------------- columns

void TQELListViewModel::AddColumn(const String& Caption, bool AutoSize) {
  const int column = ColumnCount();
  // columnCount already reports one column while there are none, so the first real column inserts
  // no Qt column; only header 0 changes.
  if (column == 0) {  // Qt's one column becomes the first real one
    FColumns.push_back({Caption, AutoSize});
    emit headerDataChanged(Qt::Horizontal, 0, 0);
    return;
  }
  beginInsertColumns(QModelIndex(), column, column);
  FColumns.push_back({Caption, AutoSize});
  endInsertColumns();
}

void TQELListViewModel::ClearColumns() {
  if (FColumns.empty()) return;
  // Columns 1 and up are removed from Qt's view; column 0 stays as Qt's minimum and only its
  // header changes.
  if (ColumnCount() > 1) {
    beginRemoveColumns(QModelIndex(), 1, ColumnCount() - 1);
    FColumns.resize(1);
    endRemoveColumns();
  }
  FColumns.clear();
  emit headerDataChanged(Qt::Horizontal, 0, 0);
}

String TQELListViewModel::ColumnCaption(int Column) const {
  return Column >= 0 && Column < ColumnCount() ? FColumns[static_cast<size_t>(Column)].Caption : String();
}

bool TQELListViewModel::ColumnAutoSize(int Column) const {
  return Column >= 0 && Column < ColumnCount() && FColumns[static_cast<size_t>(Column)].AutoSize;
}

// ---------------------------------------------------------------- items

int TQELListViewModel::Count() const { return FOwnerData ? FItemCount : static_cast<int>(FItems.size()); }

TQELListItem* TQELListViewModel::Item(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  if (!FOwnerData) return FItems[static_cast<size_t>(Index)].get();
  // The reset keeps the previous row's fields from leaking into a row whose OnData sets fewer of
  // them.
  FScratch = TQELListItem();
  FScratch.FIndex = Index;
  if (OnData) OnData(&FScratch);
  return &FScratch;
}

TQELListItem* TQELListViewModel::Add() { return Insert(Count()); }

TQELListItem* TQELListViewModel::Insert(int Index) {
  if (FOwnerData) return nullptr;
  // Out-of-range indexes clamp: -5 inserts at the front, anything past Count appends.
  Index = std::clamp(Index, 0, Count());
  beginInsertRows(QModelIndex(), Index, Index);
  FItems.insert(FItems.begin() + Index, std::make_unique<TQELListItem>());
  Renumber(Index);
  endInsertRows();
  return FItems[static_cast<size_t>(Index)].get();
}

void TQELListViewModel::Delete(int Index) {
  if (FOwnerData || Index < 0 || Index >= Count()) return;
  beginRemoveRows(QModelIndex(), Index, Index);
  FItems.erase(FItems.begin() + Index);
  Renumber(Index);
  endRemoveRows();
}

void TQELListViewModel::Clear() {
  beginResetModel();
  FItems.clear();
  FItemCount = 0;
  endResetModel();
}

void TQELListViewModel::ItemChanged(const TQELListItem* Item) {
  // Only an item still at its recorded row in this model repaints; the scratch item and a deleted
  // item's pointer do nothing.
  if (FOwnerData || Item == nullptr || Item->FIndex < 0 || Item->FIndex >= Count() ||
      FItems[static_cast<size_t>(Item->FIndex)].get() != Item)
    return;
  emit dataChanged(index(Item->FIndex, 0), index(Item->FIndex, columnCount() - 1));
}

void TQELListViewModel::AllChanged() {
  if (Count() == 0) return;
  emit dataChanged(index(0, 0), index(Count() - 1, columnCount() - 1));
}

void TQELListViewModel::Renumber(int From) {
  for (size_t i = static_cast<size_t>(std::max(0, From)); i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
}

void TQELListViewModel::Reorder(const std::vector<TQELListItem*>& Order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Records which item each persistent index (selection, current item) points at before the order
  // changes.
  const QModelIndexList before = persistentIndexList();
  std::vector<TQELListItem*> held;
  for (const QModelIndex& index : before) held.push_back(FItems[static_cast<size_t>(index.row())].get());
  // The same items in the new order (Order is a permutation of them).
  for (auto& item : FItems) item.release();
  FItems.clear();
  for (TQELListItem* item : Order) FItems.emplace_back(item);
  Renumber(0);
  QModelIndexList after;
  // After Renumber each held item's FIndex is its new row; each persistent index keeps its column.
  for (size_t i = 0; i < held.size(); ++i) after.push_back(index(held[i]->FIndex, before[static_cast<int>(i)].column()));
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TQELListViewModel::Sort(const std::function<int(TQELListItem*, TQELListItem*)>& Compare) {
  if (FOwnerData || FItems.size() < 2) return;
  std::vector<TQELListItem*> order;
  for (auto& item : FItems) order.push_back(item.get());
  // A merge sort: a comparison that is not a strict order (text and number
  // fallbacks mixed in one column) gives some order, never a fault.
  std::stable_sort(order.begin(), order.end(), [&](TQELListItem* a, TQELListItem* b) { return Compare(a, b) < 0; });
  Reorder(order);
}

std::vector<TQELListItem*> TQELListViewModel::MoveBefore(std::vector<int> Rows, int Target) {
  std::vector<TQELListItem*> moved;
  if (FOwnerData || Target < 0 || Target >= Count()) return moved;
  // Target is skipped even when it is among the rows, so it never moves in front of itself.
  std::sort(Rows.begin(), Rows.end());
  Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
  for (int row : Rows) {
    if (row >= 0 && row < Count() && row != Target) moved.push_back(FItems[static_cast<size_t>(row)].get());
  }
  if (moved.empty()) return moved;
  // Each moved item in list order goes in front of the target.
  const TQELListItem* target = FItems[static_cast<size_t>(Target)].get();
  std::vector<TQELListItem*> order;
  for (auto& item : FItems) {
    // Items A B C D, rows {1, 3}, target 0: A receives B and D in front of it, giving B D A C.
    if (item.get() == target) order.insert(order.end(), moved.begin(), moved.end());
    if (std::find(moved.begin(), moved.end(), item.get()) == moved.end()) order.push_back(item.get());
  }
  Reorder(order);
  return moved;
}

void TQELListViewModel::SetOwnerData(bool Value) {
  if (Value == FOwnerData) return;
  // Either direction discards all items and the count in a single reset.
  beginResetModel();
  FItems.clear();
  FItemCount = 0;
  FOwnerData = Value;
  endResetModel();
}

void TQELListViewModel::SetItemCount(int Count) {
  if (!FOwnerData) return;
  // A negative count clamps to 0; rows are added or removed at the end only, so earlier rows keep
  // their selection.
  Count = std::max(0, Count);
  if (Count > FItemCount) {
    beginInsertRows(QModelIndex(), FItemCount, Count - 1);
    FItemCount = Count;
    endInsertRows();
  } else if (Count < FItemCount) {
    beginRemoveRows(QModelIndex(), Count, FItemCount - 1);
    FItemCount = Count;
    endRemoveRows();
  }
  // The owner's data behind the rows may have moved: every row anew.
  AllChanged();
}
