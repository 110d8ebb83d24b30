/*
 * Implements a list view on QTreeView with its own item model. Items live in TQELListViewModel and
 * are filled from tab-separated strings; the delegate and StateImageOf supply state pictures,
 * including the virtual check boxes. Column widths are kept as a text scaled to 96 DPI and loaded
 * or saved through the ini link under the view's name, and a header event filter catches user
 * resizes. Header clicks sort through SortByColumn, which installs Compare as OnCompare for one
 * CustomSort and chains the previous handler. An optional TCtrlDtaServer fills the list and
 * exchanges selection with it, with FServerSelecting stopping echoes.
 */
#include "forms/TQELListView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <algorithm>

#include "core/base/StringList.h"
#include "core/strings/Conversions.h"
#include "core/strings/Tokens.h"
#include "forms/ControlParent.h"
#include "forms/TCtrlDtaServer.h"
#include "platform/qt/form.h"
#include "platform/qt/geometry.h"
#include "platform/qt/guard.h"
#include "platform/qt/screens.h"
#include "platform/qt/window_message.h"

using platform::qt::Guard;
using platform::qt::MulDiv;
using platform::qt::TForm;
using platform::qt::TImageList;

// The delegate shows each painted item to the item cursor (owner-data mode)
// and lends the view its style options for the label's rectangle.
class TQELListViewDelegate : public QStyledItemDelegate {
 public:
  explicit TQELListViewDelegate(TQELListView* View) : QStyledItemDelegate(View), FView(View) {}

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    // Only column 0 moves the cursor, so it is positioned once per painted row, before that cell
    // is drawn.
    if (FView->OwnerData() && Index.column() == 0) FView->Cursor()->paintItem(Index.row());
    QStyledItemDelegate::paint(Painter, Option, Index);
  }

  // Makes the protected initStyleOption available, so ItemLabelRect measures the label with the
  // same options that painting uses.
  void InitOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const { initStyleOption(Option, Index); }

 private:
  TQELListView* FView;
};

namespace {

// A check box picture of the size, drawn by the style on white; white is
// transparent.
QPixmap CheckBoxImage(QStyle* Style, int Size, bool Checked) {
  QPixmap image(Size, Size);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, Size, Size);
    option.state = QStyle::State_Enabled | (Checked ? QStyle::State_On : QStyle::State_Off);
    Style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
  }
  // The style draws over a white fill, and the mask built from white makes the untouched
  // background transparent.
  image.setMask(image.createMaskFromColor(Qt::white));
  return image;
}

}  // namespace

TQELListView::TQELListView(platform::qt::TComponent* AOwner, QWidget* Parent)
    : QTreeView(ControlParent(Parent, AOwner)), TComponent(AOwner), FIni(this) {
  FModel = new TQELListViewModel(this);
  // The model's data request is passed on to the view's OnData with the view as sender; with
  // OnData unset nothing runs.
  FModel->OnData = [this](TQELListItem* Item) {
    if (OnData) OnData(this, Item);
  };
  setModel(FModel);
  FDelegate = new TQELListViewDelegate(this);
  setItemDelegate(FDelegate);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setStretchLastSection(false);
  header()->setMinimumSectionSize(0);
  header()->setSectionsClickable(true);
  header()->setSectionsMovable(false);
  // Watching the header's viewport lets eventFilter see the press and the release around a column
  // resize, so widths are recorded only after a user drag.
  header()->viewport()->installEventFilter(this);
  platform::qt::GuardedConnect(header(), &QHeaderView::sectionClicked, this, [this](int Column) {
    if (AutoSort) SortByColumn(Column);
  });
  platform::qt::GuardedConnect(header(), &QHeaderView::sectionResized, this, [this](int, int, int) {
    // Resizes made while no header button is pressed, such as AddColumn, SetColumnWidth or loading
    // a layout, leave FColumnDragged clear.
    if (FHeaderPressed) FColumnDragged = true;
  });
}

TQELListView::~TQELListView() {
  try {
    SaveColWidth();
  } catch (...) {
    // A layout that cannot be saved does not keep the view.
  }
  if (FDataServer != nullptr) FDataServer->DelActionFunc(this);
  // Puts back the images and image-index handler that SetQELVirtCheckboxes replaced.
  if (FVirtCheckboxes) {
    FStateImages = FSavedStateImages;
    OnGetImageIndex = FSavedOnGetImageIndex;
  }
}

// ---------------------------------------------------------------- properties

void TQELListView::SetCallOrgCmp(bool Value) {
  // occNone means no chaining. Turning chaining on keeps a mode already chosen and otherwise picks
  // occSubItemIndex.
  if (!Value) CallOrgCmpType = occNone;
  else if (CallOrgCmpType == occNone) CallOrgCmpType = occSubItemIndex;
}

void TQELListView::SetQELAutoDrag(bool Value) {
  FAutoDrag = Value;
  setDragEnabled(Value);
  setAcceptDrops(Value);
  viewport()->setAcceptDrops(Value);
  // Drag and drop are enabled together so the view can drop onto itself; startDrag and dropEvent
  // handle moves only.
  setDragDropMode(Value ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

void TQELListView::SetQELVirtCheckboxes(bool Value) {
  // The early return stops a second true from overwriting the saved images with the check-box
  // list.
  if (Value == FVirtCheckboxes) return;
  FVirtCheckboxes = Value;
  if (Value) {
    FSavedStateImages = FStateImages;
    FSavedOnGetImageIndex = OnGetImageIndex;
    BuildCheckBoxImages();
    FStateImages = FCheckBoxImages.get();
    // The replacement handler asks QELOnIsChecked for each item; without that handler every item
    // shows image 0, unchecked.
    OnGetImageIndex = [](TQELListView* Sender, TQELListItem* Item) {
      bool checked = false;
      if (Sender->QELOnIsChecked) Sender->QELOnIsChecked(Sender, Item, checked);
      Item->StateIndex = checked ? 1 : 0;
    };
  } else {
    FStateImages = FSavedStateImages;
    OnGetImageIndex = FSavedOnGetImageIndex;
    FSavedStateImages = nullptr;
    FSavedOnGetImageIndex = nullptr;
  }
  // AllChanged makes every row fetch its state picture again.
  FModel->AllChanged();
}

void TQELListView::BuildCheckBoxImages() {
  // The box side is 16 px at 96 DPI, scaled by the monitor: at 144 PPI it is 24 px.
  const int size = MulDiv(16, MonitorPPI(), 96);
  FCheckBoxImages = std::make_unique<TImageList>(nullptr, size, size);
  FCheckBoxImages->Add(CheckBoxImage(style(), size, false));
  FCheckBoxImages->Add(CheckBoxImage(style(), size, true));
  setIconSize(QSize(size, size));
  // The old list has just been replaced, so FStateImages is pointed at the new one while check
  // boxes are on.
  if (FVirtCheckboxes) FStateImages = FCheckBoxImages.get();
}

int TQELListView::MonitorPPI() const {
  // Uses the monitor of the window's form when there is one, and otherwise falls back to the
  // screen's PPI.
  if (const TForm* form = dynamic_cast<const TForm*>(window())) {
    if (auto monitor = form->Monitor()) return monitor->PixelsPerInch;
  }
  return platform::qt::ScreenPixelsPerInch();
}

int TQELListView::PixelsPerInch() const {
  // Stored widths are scaled with this value: first the owning form's PPI, then the window's form,
  // then the screen.
  if (const TForm* form = FindOwnerOfType<TForm>()) return form->PixelsPerInch();
  if (const TForm* form = dynamic_cast<const TForm*>(window())) return form->PixelsPerInch();
  return platform::qt::ScreenPixelsPerInch();
}

void TQELListView::SetIniFile(TUrExtIniFile* IniFile) {
  // Setting the same ini again does not reload the widths, and a null ini only detaches.
  if (IniFile == FIni.IniFile()) return;
  FIni.SetIniFile(IniFile);
  if (IniFile != nullptr) LoadColWidth();
}

void TQELListView::SetIniLink(TIniFileLink* Link) {
  if (Link == FIni.IniLink()) return;
  FIni.SetIniLink(Link);
  if (Link != nullptr) LoadColWidth();
}

void TQELListView::SetViewStyle(TViewStyle Style) {
  FViewStyle = Style;
  ApplyViewStyle();
}

// Only vsReport shows the header; every other style hides it.
void TQELListView::ApplyViewStyle() { header()->setVisible(FViewStyle == vsReport); }

void TQELListView::SetCheckboxes(bool Value) {
  FCheckboxes = Value;
  FModel->AllChanged();
}

bool TQELListView::MultiSelect() const { return selectionMode() == QAbstractItemView::ExtendedSelection; }

void TQELListView::SetMultiSelect(bool Value) {
  setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TQELListView::SetOwnerData(bool Value) {
  FModel->SetOwnerData(Value);
  // Dropping the cursor makes Cursor() build a new one for the new mode.
  FCursor.reset();
}

void TQELListView::SetStateImages(TImageList* Images) {
  // While virtual check boxes are on, images set here are put aside and return when check boxes
  // are turned off.
  if (FVirtCheckboxes) FSavedStateImages = Images;
  else FStateImages = Images;
  FModel->AllChanged();
}

QVariant TQELListView::StateImageOf(TQELListItem* Item) const {
  if (FStateImages == nullptr) return QVariant();
  if (OnGetImageIndex) {
    // Guard catches exceptions from the handler, and a failed handler gives no picture. A
    // StateIndex outside the list, such as -1 or 2 with the two check-box images, also gives none.
    bool ok = Guard([&] { OnGetImageIndex(const_cast<TQELListView*>(this), Item); });
    if (!ok) return QVariant();
  }
  if (Item->StateIndex < 0 || Item->StateIndex >= FStateImages->Count()) return QVariant();
  return FStateImages->Image(Item->StateIndex);
}

// ---------------------------------------------------------------- columns and items

void TQELListView::AddColumn(const String& Caption, int Width, bool AutoSize) {
  FModel->AddColumn(Caption, AutoSize);
  // The new section is the last one; an auto-size column first gets the given width, then the
  // width of its contents.
  header()->resizeSection(ColumnCount() - 1, Width);
  if (AutoSize) resizeColumnToContents(ColumnCount() - 1);
}

int TQELListView::ColumnWidth(int Column) const { return header()->sectionSize(Column); }

void TQELListView::SetColumnWidth(int Column, int Width) {
  if (Column >= 0 && Column < ColumnCount()) header()->resizeSection(Column, Width);
}

void TQELListView::DeleteItem(int Index) {
  // Deleting the only item resets the sort state as ClearItems does, so the next header click
  // sorts ascending.
  const bool last = ItemCount() == 1 && Index == 0;
  FModel->Delete(Index);
  if (last && LastSortCol != -1) ResetSortState();
}

void TQELListView::ClearItems() {
  FModel->Clear();
  ResetSortState();
}

void TQELListView::ResetSortState() {
  LastSortCol = -1;
  LastSortColumn = -1;
  LastSortWasSmall2Great = true;
}

QModelIndex TQELListView::RowIndex(int Row) const { return FModel->index(Row, 0); }

void TQELListView::InvalidateItem(int Index) {
  QRect row = visualRect(RowIndex(Index));
  // An empty rect means there is nothing to repaint. Otherwise the row is widened to the full
  // viewport, so every column of it repaints.
  if (row.isEmpty()) return;
  row.setLeft(0);
  row.setRight(viewport()->width());
  viewport()->update(row);
}

bool TQELListView::IsSelected(int Index) const {
  return Index >= 0 && Index < ItemCount() && selectionModel()->isRowSelected(Index, QModelIndex());
}

void TQELListView::SetSelected(int Index, bool Selected) {
  if (Index < 0 || Index >= ItemCount()) return;
  selectionModel()->select(RowIndex(Index), (Selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                QItemSelectionModel::Rows);
}

int TQELListView::SelCount() const { return static_cast<int>(selectionModel()->selectedRows().size()); }

TQELListItem* TQELListView::Selected() const {
  // A linear scan, so the result is the lowest selected row, not the current one.
  for (int i = 0; i < ItemCount(); ++i) {
    if (IsSelected(i)) return Item(i);
  }
  return nullptr;
}

bool TQELListView::IsFocused(int Index) const { return currentIndex().isValid() && currentIndex().row() == Index; }

TQELListItem* TQELListView::ItemFocused() const {
  return currentIndex().isValid() ? Item(currentIndex().row()) : nullptr;
}

void TQELListView::SetItemFocused(int Index) {
  // NoUpdate moves focus without changing the selection.
  selectionModel()->setCurrentIndex(RowIndex(Index), QItemSelectionModel::NoUpdate);
}

void TQELListView::MakeVisible(int Index) { scrollTo(RowIndex(Index)); }

QRect TQELListView::ItemLabelRect(int Index) const {
  const QModelIndex index = RowIndex(Index);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  FDelegate->InitOption(&option, index);
  return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
}

void TQELListView::BeginUpdate() {
  // Calls nest. Only the outermost pair turns painting off and on, and that final EndUpdate
  // auto-sizes the columns once.
  if (FUpdateCount++ == 0) setUpdatesEnabled(false);
}

void TQELListView::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount > 0) return;
  ApplyAutoSize();
  setUpdatesEnabled(true);
}

void TQELListView::ApplyAutoSize() {
  for (int c = 0; c < ColumnCount(); ++c) {
    if (FModel->ColumnAutoSize(c)) resizeColumnToContents(c);
  }
}

void TQELListView::CustomSort(intptr_t Data) {
  // Without OnCompare every pair compares as 0.
  FModel->Sort([&](TQELListItem* a, TQELListItem* b) {
    int result = 0;
    if (OnCompare) OnCompare(this, a, b, Data, result);
    return result;
  });
}

TListViewCursor* TQELListView::Cursor() {
  // The cursor is built on first use and rebuilt after SetOwnerData has dropped it.
  if (FCursor == nullptr) FCursor = std::make_unique<TListViewCursor>(this);
  return FCursor.get();
}

// ---------------------------------------------------------------- tabbed text

TQELListItem* TQELListView::SetTabbedText(TQELListItem* Item, const String& Text, bool withCheckBoxes) {
  if (Item == nullptr) return nullptr;
  // Clearing first stops a shorter text from leaving old sub-items behind; SetTabbedInfo alone
  // appends to the existing ones.
  Item->Caption.clear();
  Item->SubItems.clear();
  return SetTabbedInfo(Item, Text, withCheckBoxes);
}

TQELListItem* TQELListView::SetTabbedInfo(TQELListItem* Item, const String& Text, bool withCheckBoxes) {
  if (Item == nullptr) return nullptr;
  // pos is 1-based and each GetToken moves it on, so with check boxes "1\tA\tB" gives Checked
  // true, caption A and sub-item B.
  int32_t pos = 1;
  const int32_t length = static_cast<int32_t>(Text.size());
  // The check field is read only when both withCheckBoxes and Checkboxes are set; otherwise the
  // first field is the caption.
  if (withCheckBoxes && FCheckboxes) Item->Checked = StrToIntZero(GetToken(Text, pos, u'\t')) != 0;
  Item->Caption = GetToken(Text, pos, u'\t');
  while (pos <= length) Item->SubItems.push_back(GetToken(Text, pos, u'\t'));
  FModel->ItemChanged(Item);
  return Item;
}

TQELListItem* TQELListView::AddTabbedTextExt(const String& Text, bool withCheckBoxes) {
  TQELListItem* item = AddItem();
  SetTabbedInfo(item, Text, withCheckBoxes);
  // Outside BeginUpdate each add auto-sizes at once; inside, EndUpdate does it once for the whole
  // batch.
  if (FUpdateCount == 0) ApplyAutoSize();
  return item;
}

void TQELListView::SelectAll(bool Select) {
  if (Select) selectionModel()->select(QItemSelection(RowIndex(0), FModel->index(ItemCount() - 1, 0)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  else selectionModel()->clearSelection();
}

// ---------------------------------------------------------------- sorting

void TQELListView::Compare(TQELListView*, TQELListItem* Item1, TQELListItem* Item2, intptr_t Data, int& Result) {
  // Data is the column: 0 is the caption, and n is sub-item n-1.
  const int column = static_cast<int>(Data);
  auto text_of = [column](const TQELListItem* item, bool& has) -> const String* {
    if (column == 0) {
      has = true;
      return &item->Caption;
    }
    const size_t sub = static_cast<size_t>(column - 1);
    // A negative column, or an item with fewer sub-items, counts as having no text.
    has = column > 0 && sub < item->SubItems.size();
    return has ? &item->SubItems[sub] : nullptr;
  };
  bool has1 = false;
  bool has2 = false;
  const String* text1 = text_of(Item1, has1);
  const String* text2 = text_of(Item2, has2);
  TQELListItem* first = Item1;
  TQELListItem* second = Item2;
  // A descending sort swaps the operands, which reverses the comparison; the chained handler gets
  // them swapped too.
  if (!LastSortWasSmall2Great) {
    std::swap(first, second);
    std::swap(text1, text2);
  }
  if (has1 != has2) Result = has1 ? -1 : 1;  // the item with the text first, in both directions
  else if (!has1) Result = 0;
  else Result = CompareSortTexts(*text1, *text2, SortArtOfColumn(SortArt, column));
  if (CallOrgCmpType != occNone && FSavedOnCompare) {
    // occSubItemIndex passes the sub-item index (column 2 gives 1, and the caption gives 0); any
    // other mode passes the column itself.
    const intptr_t data = CallOrgCmpType == occSubItemIndex ? std::max(0, column - 1) : column;
    FSavedOnCompare(this, first, second, data, Result);
  }
}

void TQELListView::SortByColumn(int Column) {
  // The user's handler is set aside while Compare serves as OnCompare, and it is put back even
  // when sorting throws.
  FSavedOnCompare = OnCompare;
  OnCompare = [this](TQELListView* Sender, TQELListItem* A, TQELListItem* B, intptr_t Data, int& Result) {
    Compare(Sender, A, B, Data, Result);
  };
  // Repeated clicks on one column alternate. The first sorts ascending and sets LastSortCol; the
  // second finds LastSortCol equal, sorts descending and resets it to -1; the third sorts
  // ascending again.
  LastSortWasSmall2Great = LastSortCol != Column;
  LastSortColumn = Column;
  try {
    CustomSort(Column);
  } catch (...) {
    OnCompare = FSavedOnCompare;
    FSavedOnCompare = nullptr;
    throw;
  }
  OnCompare = FSavedOnCompare;
  FSavedOnCompare = nullptr;
  // LastSortColumn records the column in both directions, while LastSortCol keeps it only after an
  // ascending sort.
  LastSortCol = LastSortCol == Column ? -1 : Column;
  // The selected row stays in view after its position has changed.
  if (TQELListItem* selected = Selected()) MakeVisible(selected->Index());
}

// ---------------------------------------------------------------- layout

void TQELListView::TakeColWidthes() {
  const int ppi = PixelsPerInch();
  FColWidths.clear();
  // Widths are stored at 96 DPI, so 150 px at 144 PPI is saved as 100. A PPI of 0 or below counts
  // as 96.
  for (int c = 0; c < ColumnCount(); ++c) FColWidths.push_back(MulDiv(ColumnWidth(c), 96, ppi > 0 ? ppi : 96));
}

String TQELListView::GetColWidthText() {
  // Gives, for example, "DPI96,<style>,100,80": the marker, the view style, then one width per
  // column.
  String text = u"DPI96," + IntToString(FViewStyle);
  for (int width : FColWidths) text += u"," + IntToString(width);
  return text;
}

void TQELListView::SetColWidthText(const String& Text) {
  const int32_t length = static_cast<int32_t>(Text.size());
  int32_t pos = 1;
  String field = GetToken(Text, pos, u',');
  // The DPI marker is optional; without it the first field is the style.
  if (field.compare(0, 3, u"DPI") == 0) field = GetToken(Text, pos, u',');
  const int32_t style = StrToIntZero(field);
  // A style outside vsSmallIcon..vsReport leaves the current style unchanged.
  if (style >= vsSmallIcon && style <= vsReport) SetViewStyle(static_cast<TViewStyle>(style));
  const int ppi = PixelsPerInch();
  for (int column = 0; pos <= length; ++column) {
    const int32_t width = GetTokenInt(Text, pos, u',', 0);
    // A width of 0 keeps the column's current width, and fields beyond the last column are
    // skipped. A stored 100 becomes 150 at 144 PPI.
    if (width != 0 && column < ColumnCount()) SetColumnWidth(column, MulDiv(width, ppi, 96));
  }
  // The widths are read back so FColWidths matches the view, including the columns whose fields
  // were skipped.
  TakeColWidthes();
}

void TQELListView::LoadColWidth(const String& Key) {
  TUrExtIniFile* ini = FIni.Active();
  // An empty key means the view's name; with no ini or no name nothing is loaded.
  const String key = Key.empty() ? Name() : Key;
  if (ini == nullptr || key.empty()) return;
  SetColWidthText(ini->ReadString(key, String()));
}

void TQELListView::SaveColWidth() {
  TUrExtIniFile* ini = FIni.Active();
  // Saving always uses the view's name, never another key.
  if (ini == nullptr || Name().empty()) return;
  ini->AutoWriteString(Name(), GetColWidthText());
}

void TQELListView::DpiChanged(int, int) {
  if (FVirtCheckboxes) BuildCheckBoxImages();
  const TViewStyle kept = FViewStyle;
  // Switches to a different style and back, so the header's visibility is set twice and ends as
  // the kept style needs.
  SetViewStyle(kept == vsSmallIcon ? vsReport : (kept >= vsReport ? vsIcon : vsSmallIcon));
  SetViewStyle(kept);
  FModel->AllChanged();
}

// ---------------------------------------------------------------- data server

void TQELListView::SetDataServer(TCtrlDtaServer* Server) {
  if (Server == FDataServer) return;
  // The previous server is detached first, so it stops calling this view.
  if (FDataServer != nullptr) FDataServer->DelActionFunc(this);
  FDataServer = Server;
  if (Server == nullptr) return;
  // The function captures this; the destructor and a later SetDataServer remove it.
  Server->AddActionFunc(this, [this](TCtrlDtaServer*, int32_t Event, int32_t Param) { ServerAction(Event, Param); });
  FillFromServer();
}

void TQELListView::FillFromServer() {
  if (FDataServer == nullptr) return;
  TStringList lines;
  FDataServer->FillInStrList(lines);
  BeginUpdate();
  // ClearItems also resets the sort state, and the update bracket leaves auto-sizing to a single
  // pass in EndUpdate.
  ClearItems();
  for (int32_t i = 0; i < lines.Count(); ++i) AddTabbedText(lines.Strings(i));
  EndUpdate();
}

void TQELListView::ServerAction(int32_t Event, int32_t) {
  switch (Event) {
    case kDtaSrvSelect: {
      if (FDataServer == nullptr) return;
      const int index = FDataServer->ItemIndex();
      // FServerSelecting stops ReportSelection from sending this change back to the server.
      FServerSelecting = true;
      selectionModel()->setCurrentIndex(RowIndex(index), QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
      FServerSelecting = false;
      // Only an index that lies inside the rows is scrolled to.
      if (index >= 0 && index < ItemCount()) MakeVisible(index);
      setFocus();
      break;
    }
    case kDtaSrvGone:
      // The pointer is dropped without calling DelActionFunc, so neither the destructor nor
      // SetDataServer calls this server again.
      FDataServer = nullptr;
      break;
    case kDtaSrvRefill:
      FillFromServer();
      break;
    default:
      break;
  }
}

void TQELListView::ReportSelection() {
  if (FDataServer == nullptr || FServerSelecting) return;
  int index = -1;
  // Reports the current row when it is selected, otherwise the lowest selected row; with nothing
  // selected it reports -1.
  if (SelCount() > 0) index = currentIndex().isValid() && IsSelected(currentIndex().row())
                                  ? currentIndex().row()
                                  : Selected()->Index();
  FDataServer->SelChange(this, index);
}

void TQELListView::selectionChanged(const QItemSelection& Selected, const QItemSelection& Deselected) {
  QTreeView::selectionChanged(Selected, Deselected);
  // Guard keeps exceptions from the server out of Qt's virtual call.
  Guard([this] { ReportSelection(); });
}

void TQELListView::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
  QTreeView::currentChanged(Current, Previous);
  Guard([this] { ReportSelection(); });
}

// ---------------------------------------------------------------- input

void TQELListView::FireToggled(int Index) {
  TQELListItem* item = Item(Index);
  if (item == nullptr) return;
  if (QELOnCheckedIsToggled) Guard([&] { QELOnCheckedIsToggled(this, item); });
  InvalidateItem(Index);
  FModel->ItemChanged(item);
}

void TQELListView::mousePressEvent(QMouseEvent* Event) {
  if (FVirtCheckboxes && Event->button() == Qt::LeftButton) {
    const QPoint at = Event->position().toPoint();
    const QModelIndex index = indexAt(at);
    // A left click counts as a check-box click when x lies between 4 and 4 px left of the label's
    // text rectangle, over the state picture. The click then also goes on to Qt's selection
    // handling.
    if (index.isValid() && at.x() > 3 && at.x() <= ItemLabelRect(index.row()).left() - 4) FireToggled(index.row());
  }
  QTreeView::mousePressEvent(Event);
}

void TQELListView::keyPressEvent(QKeyEvent* Event) {
  // Space toggles only when the current row is also selected, and the key is then consumed.
  if (FVirtCheckboxes && Event->key() == Qt::Key_Space && currentIndex().isValid() &&
      IsSelected(currentIndex().row())) {
    FireToggled(currentIndex().row());
    return;
  }
  QTreeView::keyPressEvent(Event);
}

void TQELListView::AcceptOwnDrag(QDragMoveEvent* Event) {
  // Dragging over itself is accepted: rows of this view's own model.
  if (FAutoDrag && FModel->canDropMimeData(Event->mimeData(), Qt::MoveAction, -1, -1, QModelIndex())) {
    Event->setDropAction(Qt::MoveAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

void TQELListView::dragEnterEvent(QDragEnterEvent* Event) { AcceptOwnDrag(Event); }

void TQELListView::dragMoveEvent(QDragMoveEvent* Event) { AcceptOwnDrag(Event); }

void TQELListView::dropEvent(QDropEvent* Event) {
  const QModelIndex target = indexAt(Event->position().toPoint());
  if (!FAutoDrag || !target.isValid() ||
      !FModel->dropMimeData(Event->mimeData(), Qt::MoveAction, -1, -1, RowIndex(target.row()))) {
    Event->ignore();
    return;
  }
  Event->setDropAction(Qt::MoveAction);
  Event->accept();
  // TakeDropped hands over the moved items; they are selected by their new indexes and reported to
  // OnItemDraged one by one.
  const std::vector<TQELListItem*> moved = FModel->TakeDropped();
  selectionModel()->clearSelection();
  for (TQELListItem* item : moved) SetSelected(item->Index(), true);
  for (TQELListItem* item : moved) {
    if (OnItemDraged) Guard([&] { OnItemDraged(this, item); });
  }
}

void TQELListView::startDrag(Qt::DropActions) {
  // The drop moves the items itself; Qt's own drag would remove the rows
  // again after a move.
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(FModel->mimeData(rows));
  // exec runs a nested event loop until the drop ends.
  drag->exec(Qt::MoveAction);
}

bool TQELListView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == header()->viewport()) {
    if (Event->type() == QEvent::MouseButtonPress) {
      FHeaderPressed = true;
      FColumnDragged = false;
    } else if (Event->type() == QEvent::MouseButtonRelease) {
      // Widths are taken once, on release, and only when a resize happened while the button was
      // held.
      const bool dragged = FColumnDragged;
      FHeaderPressed = false;
      FColumnDragged = false;
      if (dragged) Guard([this] { TakeColWidthes(); });
    }
  }
  return QTreeView::eventFilter(Watched, Event);
}

bool TQELListView::event(QEvent* Event) {
  // Ini messages load or save the layout, and the view-style window message applies the style
  // again; both are consumed.
  if (FIni.HandleMessage(Event, [this] { LoadColWidth(); }, [this] { SaveColWidth(); })) return true;
  const platform::qt::TWindowMessage* message = platform::qt::TWindowMessage::From(Event);
  if (message != nullptr && message->Msg() == platform::qt::kWmViewStyle) {
    ApplyViewStyle();
    return true;
  }
  return QTreeView::event(Event);
}
