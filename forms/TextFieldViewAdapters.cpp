/*
 * Adapts the text field view interfaces to a TQELListView and a QScrollArea. Both are held through
 * QPointer, so a destroyed widget makes reads return zero or empty and writes do nothing. The
 * scroll box side creates labels and TQELEdits as direct children of the area's content widget and
 * grows that widget to enclose each new control. Edits are read back by searching those children
 * again, so an edit's index is its position among the content's direct TQELEdit children.
 */
#include "forms/TextFieldViewAdapters.h"

#include <QLabel>
#include <QScrollBar>
#include <algorithm>

#include "forms/TQELEdit.h"

// ---------------------------------------------------------------- list view

void TQELListViewAdapter::BeginUpdate() {
  if (FListView) FListView->BeginUpdate();
}

void TQELListViewAdapter::EndUpdate() {
  if (FListView) FListView->EndUpdate();
}

int32_t TQELListViewAdapter::ColumnCount() const { return FListView ? FListView->ColumnCount() : 0; }

String TQELListViewAdapter::ColumnCaption(int32_t Idx) const {
  return FListView ? FListView->ColumnCaption(Idx) : String();
}

void TQELListViewAdapter::ClearColumns() {
  if (FListView) FListView->ClearColumns();
}

void TQELListViewAdapter::AddColumn(const String& Caption, bool AutoSize) {
  // Every new column starts 50 pixels wide; the AutoSize flag is passed on to the list view
  // unchanged.
  if (FListView) FListView->AddColumn(Caption, 50, AutoSize);
}

int32_t TQELListViewAdapter::ItemCount() const { return FListView ? FListView->ItemCount() : 0; }

TListViewItem TQELListViewAdapter::Item(int32_t Idx) const {
  TListViewItem result;
  // A missing view or a null item yields an empty TListViewItem instead of a failure.
  if (const TQELListItem* item = FListView ? FListView->Item(Idx) : nullptr) {
    result.Caption = item->Caption;
    result.SubItems = item->SubItems;
  }
  return result;
}

void TQELListViewAdapter::ClearItems() {
  if (FListView) FListView->ClearItems();
}

void TQELListViewAdapter::AddItem(const TListViewItem& Item) {
  if (!FListView) return;
  TQELListItem* item = FListView->AddItem();
  item->Caption = Item.Caption;
  item->SubItems = Item.SubItems;
  // UpdateItem runs after both caption and sub-items are set, so the view draws the complete
  // record.
  FListView->UpdateItem(item);
}

// ---------------------------------------------------------------- scroll box

TQELScrollBoxAdapter::TQELScrollBoxAdapter(QScrollArea* ScrollBox) : FScrollBox(ScrollBox) {
  // After this Content() is non-null for as long as the area lives, which the add methods rely on.
  if (FScrollBox && FScrollBox->widget() == nullptr) FScrollBox->setWidget(new QWidget);
}

QWidget* TQELScrollBoxAdapter::Content() const { return FScrollBox ? FScrollBox->widget() : nullptr; }

void TQELScrollBoxAdapter::ClearControls() {
  QWidget* content = Content();
  if (content == nullptr) return;
  // Only direct children are deleted; anything under them goes with them as Qt children. The
  // resize to 0x0 lets FitContent grow the content afresh for the next layout.
  for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  content->resize(0, 0);
}

int32_t TQELScrollBoxAdapter::ClientWidth() const { return FScrollBox ? FScrollBox->viewport()->width() : 0; }

void TQELScrollBoxAdapter::FitContent(const QWidget* Control) {
  QWidget* content = Content();
  // right() is the last pixel column, hence +1: a control at x 10 and 100 wide has right 109 and
  // needs a content width of 110. The content only grows here and never shrinks.
  content->resize(std::max(content->width(), Control->geometry().right() + 1),
                  std::max(content->height(), Control->geometry().bottom() + 1));
}

int32_t TQELScrollBoxAdapter::AddLabel(const String& Caption, int32_t Left, int32_t Top) {
  QWidget* content = Content();
  if (content == nullptr) return 0;
  // Parented to the content widget, so ClearControls frees the label along with the other
  // controls.
  auto* label = new QLabel(QString::fromStdU16String(Caption), content);
  label->adjustSize();
  label->move(Left, Top);
  label->show();
  FitContent(label);
  // Returns the label's fitted width so the caller can place the next control after it.
  return label->width();
}

void TQELScrollBoxAdapter::AddEdit(const String& Text, int32_t Left, int32_t Top, int32_t Width, int32_t Tag) {
  QWidget* content = Content();
  if (content == nullptr) return;
  auto* edit = new TQELEdit(nullptr, content);
  edit->SetText(Text);
  edit->SetTag(Tag);
  // The width is clamped to at least 1 pixel; the height comes from the edit's size hint.
  edit->setGeometry(Left, Top, std::max(Width, 1), edit->sizeHint().height());
  edit->show();
  FitContent(edit);
}

std::vector<TQELEdit*> TQELScrollBoxAdapter::Edits() const {
  std::vector<TQELEdit*> edits;
  QWidget* content = Content();
  if (content == nullptr) return edits;
  // Our widget classes carry no meta object of their own: found as line
  // edits, then told apart by their C++ type.
  for (QLineEdit* edit : content->findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (auto* field = dynamic_cast<TQELEdit*>(edit)) edits.push_back(field);
  }
  return edits;
}

TQELEdit* TQELScrollBoxAdapter::Edit(int32_t Idx) const {
  const std::vector<TQELEdit*> edits = Edits();
  // An out-of-range index gives nullptr, which EditText turns into an empty string and EditTag
  // into -1.
  return Idx >= 0 && static_cast<size_t>(Idx) < edits.size() ? edits[static_cast<size_t>(Idx)] : nullptr;
}

// Each call scans the children again, and so does each EditText or EditTag call.
int32_t TQELScrollBoxAdapter::EditCount() const { return static_cast<int32_t>(Edits().size()); }

String TQELScrollBoxAdapter::EditText(int32_t Idx) const {
  const TQELEdit* edit = Edit(Idx);
  return edit != nullptr ? edit->Text() : String();
}

int32_t TQELScrollBoxAdapter::EditTag(int32_t Idx) const {
  const TQELEdit* edit = Edit(Idx);
  return edit != nullptr ? static_cast<int32_t>(edit->Tag()) : -1;
}
