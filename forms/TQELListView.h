// TQELListView: the list view of the toolkit, a QTreeView over its own
// model (TQELListViewModel) in item or owner-data mode.
//
// Filling: SetTabbedInfo fills an item from tab-separated text
// "[check TAB] caption TAB sub-item 1 TAB sub-item 2 ...": the leading
// check field is read only when asked for and the view shows the platform's
// check boxes (a number, 0 when it is none; not 0 checks the item); fields
// are not quoted; a text without TAB is the caption alone; a trailing TAB
// adds no sub-item.
//
// Sorting (ListViewSort.h): a click on a column header with AutoSort sorts
// by that column, of the kind SortArt gives it: ascending when LastSortCol is
// another column, else descending; afterwards LastSortCol is -1 when it was
// the column, else the column, so the clicks go ascending, descending,
// ascending. While sorting, Compare is the OnCompare handler; the handler
// it replaces is called after it when CallOrgCmpType is 1 (with the
// sub-item index: column - 1, 0 for the caption) or 2 (with the column),
// with the same two items, and may change the result. An item that has the
// column's text comes before one that does not, in both directions.
// Deleting all items (or the last one while a sort column is recorded)
// resets LastSortCol and LastSortColumn to -1 and LastSortWasSmall2Great to
// true.
//
// Layout text (ini key = the component's name): "DPI96," view style (0
// icons, 1 small icons, 2 list, 3 report), then "," and each column's width
// at 96 pixels per inch. The widths are recorded (TakeColWidthes) when the
// user finishes dragging a column divider and after a layout is applied,
// converted by the owner form's pixels per inch (width x 96 / PPI, rounded);
// reading applies a style of 1 to 3 only, and each width n that is not 0 to
// an existing column as n x PPI / 96. The view is always drawn as a table:
// the view style is kept and written, and the header shows in report style
// only. Loaded when the ini section or link is assigned and on message 2049;
// saved on 2050 and when the view is freed; 2052 applies the view style
// again.
//
// Virtual check boxes (QELVirtCheckboxes): the owner keeps the checked
// state. The view installs two state images (unchecked, checked; 16 pixels
// at 96 PPI, scaled to the form's monitor, white transparent) and asks
// QELOnIsChecked for the item each time it paints it. A left click inside
// an item left of its label (x > 3 and x at most the label's left edge - 4)
// and Space on a selected item fire QELOnCheckedIsToggled and repaint the
// item. Turning it off restores the state images and image handler it
// replaced.
//
// Drag and drop (QELAutoDrag): a drop of selected items on an item that is
// not selected moves them, in list order, in front of it (the drop logic
// is the model's), selects them and fires OnItemDraged for each. A drop on
// a selected item does nothing; data from another view is refused.
//
// Data server: assigning one registers the view and fills it (one
// AddTabbedText per line of the server). The server's event 0 selects and
// focuses the item of its index, 1 drops the server, 2 fills again. A change
// of selection or focus reports the index of that item to the server while
// some item is selected, else -1.
//
// Owner-data mode: OnData fills each item on demand; SetItemCount sets the
// number of items. The item cursor (TListViewCursor) sees each item painted.
#pragma once

#include <QTreeView>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/config/QELIniFiles.h"
#include "core/text/text.h"
#include "forms/ListViewSort.h"
#include "forms/TIniControlLink.h"
#include "forms/TListViewCursor.h"
#include "forms/TQELListViewModel.h"
#include "platform/qt/component.h"
#include "platform/qt/image_list.h"

class TCtrlDtaServer;
class TQELListViewDelegate;

enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };
// Whether and how the saved comparison handler is called after Compare.
enum TQELLVOrgCompCall : uint8_t { occNone, occSubItemIndex, occColumnIndex };

class TQELListView : public QTreeView, public platform::qt::TComponent {
 public:
  using TLVCompareEvent =
      std::function<void(TQELListView* Sender, TQELListItem* Item1, TQELListItem* Item2, intptr_t Data, int& Compare)>;
  using TLVItemNotify = std::function<void(TQELListView* Sender, TQELListItem* Item)>;
  using TQELItemEvent = std::function<void(TQELListView* Sender, TQELListItem* Item, String& Text)>;
  using TQELIsCheckedEvent = std::function<void(TQELListView* Sender, TQELListItem* Item, bool& Checked)>;

  // The parent defaults to the owner when that is a widget.
  explicit TQELListView(platform::qt::TComponent* AOwner = nullptr, QWidget* Parent = nullptr);
  // Saves the layout, leaves the data server and the ini link.
  ~TQELListView() override;

  // ------------------------------------------------ published properties
  bool AutoSort = false;
  String SortArt;
  TQELLVOrgCompCall CallOrgCmpType = occNone;
  // true sets CallOrgCmpType to 1 when it was 0; false sets it to 0.
  bool CallOrgCmp() const { return CallOrgCmpType != occNone; }
  void SetCallOrgCmp(bool Value);
  TQELItemEvent QELGetCaption;  // kept for the forms that set it; nothing here fires it
  bool QELAutoDrag() const { return FAutoDrag; }
  void SetQELAutoDrag(bool Value);
  TLVItemNotify OnItemDraged;
  bool QELVirtCheckboxes() const { return FVirtCheckboxes; }
  void SetQELVirtCheckboxes(bool Value);
  TLVItemNotify QELOnCheckedIsToggled;
  TQELIsCheckedEvent QELOnIsChecked;

  TUrExtIniFile* IniFile() const { return FIni.IniFile(); }
  // Assigning loads the layout.
  void SetIniFile(TUrExtIniFile* IniFile);
  TIniFileLink* IniLink() const { return FIni.IniLink(); }
  void SetIniLink(TIniFileLink* Link);
  TCtrlDtaServer* DataServer() const { return FDataServer; }
  void SetDataServer(TCtrlDtaServer* Server);

  // ------------------------------------------------ public state
  int LastSortCol = -1;
  int LastSortColumn = -1;
  bool LastSortWasSmall2Great = true;

  // ------------------------------------------------ the platform's list view
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle Style);
  bool Checkboxes() const { return FCheckboxes; }
  void SetCheckboxes(bool Value);
  bool MultiSelect() const;
  void SetMultiSelect(bool Value);
  bool OwnerData() const { return FModel->OwnerData(); }
  void SetOwnerData(bool Value);
  void SetItemCount(int Count) { FModel->SetItemCount(Count); }
  TLVItemNotify OnData;           // owner-data mode: fill the item of Item->Index()
  TLVCompareEvent OnCompare;      // CustomSort's comparison
  TLVItemNotify OnGetImageIndex;  // asked before an item's state image is drawn
  platform::qt::TImageList* StateImages() const { return FStateImages; }
  void SetStateImages(platform::qt::TImageList* Images);

  int ColumnCount() const { return FModel->ColumnCount(); }
  void AddColumn(const String& Caption, int Width = 50, bool AutoSize = false);
  void ClearColumns() { FModel->ClearColumns(); }
  String ColumnCaption(int Column) const { return FModel->ColumnCaption(Column); }
  int ColumnWidth(int Column) const;
  void SetColumnWidth(int Column, int Width);

  int ItemCount() const { return FModel->Count(); }
  TQELListItem* Item(int Index) const { return FModel->Item(Index); }
  TQELListItem* AddItem() { return FModel->Add(); }
  TQELListItem* InsertItem(int Index) { return FModel->Insert(Index); }
  void DeleteItem(int Index);
  void ClearItems();
  // Repaints the item after its data changed.
  void UpdateItem(const TQELListItem* Item) { FModel->ItemChanged(Item); }
  void InvalidateItem(int Index);

  bool IsSelected(int Index) const;
  void SetSelected(int Index, bool Selected);
  int SelCount() const;
  // The first selected item, or nullptr.
  TQELListItem* Selected() const;
  bool IsFocused(int Index) const;
  TQELListItem* ItemFocused() const;
  void SetItemFocused(int Index);
  void MakeVisible(int Index);
  // The item's label (its caption without the state image), in viewport
  // coordinates.
  QRect ItemLabelRect(int Index) const;

  // The update bracket of the items (counted): the view is not repainted
  // inside; at its end auto-sized columns fit their contents.
  void BeginUpdate();
  void EndUpdate();
  // Sorts with OnCompare and Data.
  void CustomSort(intptr_t Data);
  // The owner form's pixels per inch (the screen's without a form).
  int PixelsPerInch() const;
  TQELListViewModel* Model() const { return FModel; }

  // ------------------------------------------------ the toolkit's operations
  TQELListItem* SetTabbedText(TQELListItem* Item, const String& Text, bool withCheckBoxes);
  TQELListItem* SetTabbedInfo(TQELListItem* Item, const String& Text, bool withCheckBoxes);
  TQELListItem* AddTabbedTextExt(const String& Text, bool withCheckBoxes);
  TQELListItem* AddTabbedText(const String& Text) { return AddTabbedTextExt(Text, false); }
  void SelectAll(bool Select);
  // Reads the layout from the key (default: the component's name).
  void LoadColWidth(const String& Key = String());
  void SaveColWidth();
  void TakeColWidthes();
  const std::vector<int>& RecordedColWidths() const { return FColWidths; }
  virtual String GetColWidthText();
  virtual void SetColWidthText(const String& Text);
  // The comparison installed while sorting by a column (Data = column).
  void Compare(TQELListView* Sender, TQELListItem* Item1, TQELListItem* Item2, intptr_t Data, int& Result);
  // What a click on the column's header does with AutoSort.
  void SortByColumn(int Column);
  // The form moved to a monitor of another resolution: the state images are
  // made for it and the view style is applied anew.
  void DpiChanged(int OldPPI, int NewPPI);
  TListViewCursor* Cursor();

  // The state image of the item (asks OnGetImageIndex first); none when
  // there is no state image list or the index is outside it.
  QVariant StateImageOf(TQELListItem* Item) const;

 protected:
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void startDrag(Qt::DropActions SupportedActions) override;
  void selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) override;
  void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;

 private:
  void ResetSortState();
  void ApplyViewStyle();
  void ApplyAutoSize();
  void BuildCheckBoxImages();
  int MonitorPPI() const;
  void FireToggled(int Index);
  void AcceptOwnDrag(QDragMoveEvent* Event);
  void ServerAction(int32_t Event, int32_t Param);
  void FillFromServer();
  void ReportSelection();
  QModelIndex RowIndex(int Row) const;

  TQELListViewModel* FModel;
  TQELListViewDelegate* FDelegate;
  TIniControlLink FIni;
  TViewStyle FViewStyle = vsReport;
  bool FCheckboxes = false;
  bool FAutoDrag = false;
  bool FVirtCheckboxes = false;
  int FUpdateCount = 0;
  std::vector<int> FColWidths;  // recorded at 96 DPI
  TLVCompareEvent FSavedOnCompare;
  bool FSorting = false;
  platform::qt::TImageList* FStateImages = nullptr;
  // Kept while the view's own check-box images are installed.
  platform::qt::TImageList* FSavedStateImages = nullptr;
  TLVItemNotify FSavedOnGetImageIndex;
  std::unique_ptr<platform::qt::TImageList> FCheckBoxImages;
  std::unique_ptr<TListViewCursor> FCursor;
  TCtrlDtaServer* FDataServer = nullptr;
  bool FServerSelecting = false;
  bool FHeaderPressed = false;
  bool FColumnDragged = false;
};
