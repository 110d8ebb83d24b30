// The model behind TQELListView: one table model for both ways a list view
// holds its items.
//
// Item mode: the model keeps the items (TQELListItem: caption, sub-items,
// check mark, state image, data), in list order. Owner-data mode: the
// program keeps the data and sets only the item count; whenever the view
// needs an item, the model fills a scratch item through OnData (the logging
// library's list-view writer works this way).
//
// Column 0 shows the caption, column c > 0 sub-item c - 1 (empty when the
// item has fewer sub-items). The view is asked for the check state of the
// platform's check boxes and for the state image (virtual check boxes) each
// time Qt asks for an item's data, that is at each paint.
//
// Drag and drop within one view: the dragged rows travel as the MIME type
// "application/x-qel-listview-rows" (the model's address and the rows); a
// drop of this model's own rows on a row that is not itself dragged moves
// them, in list order, in front of that row (dropMimeData). Data of another
// model, or a drop on a dragged row, is refused.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/text/text.h"

class TQELListView;

class TQELListItem {
 public:
  String Caption;
  std::vector<String> SubItems;
  bool Checked = false;  // the platform's check boxes
  int StateIndex = -1;   // the state image (virtual check boxes); -1 none
  intptr_t Data = 0;

  // The item's row (in owner-data mode the row being asked for).
  int Index() const { return FIndex; }

 private:
  friend class TQELListViewModel;
  int FIndex = -1;
};

class TQELListViewModel : public QAbstractTableModel {
 public:
  static constexpr const char* kMimeType = "application/x-qel-listview-rows";
  using TItemEvent = std::function<void(TQELListItem* Item)>;

  explicit TQELListViewModel(TQELListView* View);
  ~TQELListViewModel() override;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& Indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  bool canDropMimeData(const QMimeData* Data, Qt::DropAction Action, int Row, int Column,
                       const QModelIndex& Parent) const override;
  // Moves the dragged rows in front of Parent's row (see above); the moved
  // items are kept for TakeDropped.
  bool dropMimeData(const QMimeData* Data, Qt::DropAction Action, int Row, int Column,
                    const QModelIndex& Parent) override;
  // The items the last drop moved (the list is emptied).
  std::vector<TQELListItem*> TakeDropped();

  // Columns (Qt sees one column at least).
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  void AddColumn(const String& Caption, bool AutoSize);
  void ClearColumns();
  String ColumnCaption(int Column) const;
  bool ColumnAutoSize(int Column) const;

  // Items. Item answers nullptr outside the list; in owner-data mode it is
  // the scratch item, filled through OnData for that row.
  int Count() const;
  TQELListItem* Item(int Index) const;
  TQELListItem* Add();
  TQELListItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  // The item's data changed (item mode; nothing for the scratch item).
  void ItemChanged(const TQELListItem* Item);
  // Every shown item changed (a repaint of all rows).
  void AllChanged();
  // Orders the items by the comparison (negative: Item1 first), stably;
  // selection and current item stay with their items.
  void Sort(const std::function<int(TQELListItem* Item1, TQELListItem* Item2)>& Compare);
  // Moves the rows (in list order) in front of the row Target, which is not
  // one of them; answers the moved items.
  std::vector<TQELListItem*> MoveBefore(std::vector<int> Rows, int Target);

  // Owner-data mode (switching empties the list).
  bool OwnerData() const { return FOwnerData; }
  void SetOwnerData(bool Value);
  void SetItemCount(int Count);
  TItemEvent OnData;

 private:
  // Puts the items into the new order (the same items), keeping Qt's
  // persistent indexes with their items.
  void Reorder(const std::vector<TQELListItem*>& Order);
  void Renumber(int From);
  bool DecodeRows(const QMimeData* Data, std::vector<int>& Rows) const;

  struct Column {
    String Caption;
    bool AutoSize = false;
  };

  TQELListView* FView;
  std::vector<Column> FColumns;
  std::vector<std::unique_ptr<TQELListItem>> FItems;
  bool FOwnerData = false;
  int FItemCount = 0;
  mutable TQELListItem FScratch;  // owner-data mode
  std::vector<TQELListItem*> FDropped;
};
