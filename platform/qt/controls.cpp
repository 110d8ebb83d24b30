/*
 * Implements the button, radio group and header controls on Qt widgets. A button with a non-zero
 * modal result hands it to its form when clicked. Default and cancel buttons add shortcuts to
 * their window that click them only while they are enabled and visible. The radio group rebuilds
 * its buttons, button-group ids and layout together, so a button's place in the list is its id in
 * the group. The header view shows the column headers of its own row-less item model, one column
 * per section.
 */
#include "platform/qt/controls.h"

#include <QButtonGroup>
#include <QKeySequence>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "platform/qt/form.h"
#include "platform/qt/guard.h"

namespace platform::qt {

TButton::TButton(TComponent* AOwner, QWidget* Parent, const std::u16string& Name)
    : TWinControl<QPushButton>(AOwner, Parent, Name) {
  // Keeps Qt from making a focused button the dialog's default; SetDefault handles Return itself.
  setAutoDefault(false);
  GuardedConnect(this, &QPushButton::clicked, this, [this](bool) {
    // A zero modal result leaves the form alone. The form is found as the button's top-level
    // window.
    if (FModalResult == 0) return;
    if (auto* form = dynamic_cast<TForm*>(window())) form->SetModalResult(FModalResult);
  });
}

void TButton::SetDefault(bool Value) {
  setDefault(Value);
  if (!Value) return;
  // Return and keypad Enter each get a shortcut on the window. Passing false only clears Qt's
  // default flag and adds no shortcut.
  for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), window());
    GuardedConnect(shortcut, &QShortcut::activated, this, [this] {
      if (isEnabled() && isVisible()) click();
    });
  }
}

void TButton::SetCancel(bool Value) {
  if (!Value) return;
  // The shortcut belongs to the window, so Escape pressed anywhere in it reaches this button.
  auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window());
  GuardedConnect(shortcut, &QShortcut::activated, this, [this] {
    if (isEnabled() && isVisible()) click();
  });
}

TRadioGroup::TRadioGroup(TComponent* AOwner, QWidget* Parent, const std::u16string& Name)
    : TWinControl<QGroupBox>(AOwner, Parent, Name), FLayout(new QVBoxLayout(this)), FGroup(new QButtonGroup(this)) {}

std::vector<std::u16string> TRadioGroup::Items() const {
  std::vector<std::u16string> items;
  for (QRadioButton* button : FButtons) items.push_back(button->text().toStdU16String());
  return items;
}

void TRadioGroup::SetItems(const std::vector<std::u16string>& Items) {
  // Deleting a button also takes it out of the layout and the button group, so the new ids start
  // again at 0.
  for (QRadioButton* button : FButtons) delete button;
  FButtons.clear();
  for (const std::u16string& text : Items) {
    auto* button = new QRadioButton(QString::fromStdU16String(text), this);
    // The id is the button's index: items "A", "B", "C" get ids 0, 1, 2, which ItemIndex answers
    // back.
    FGroup->addButton(button, static_cast<int>(FButtons.size()));
    FLayout->addWidget(button);
    FButtons.push_back(button);
  }
}

std::u16string TRadioGroup::Item(int Index) const {
  return FButtons.at(static_cast<size_t>(Index))->text().toStdU16String();
}

void TRadioGroup::SetItem(int Index, const std::u16string& Text) {
  FButtons.at(static_cast<size_t>(Index))->setText(QString::fromStdU16String(Text));
}

// checkedId answers -1 when no button is checked, as after SetItemIndex(-1) or an out-of-range
// index.
int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
  if (Index >= 0 && Index < ItemCount()) {
    FButtons[static_cast<size_t>(Index)]->setChecked(true);
    return;
  }
  // No item checked: the group must let go of the one it holds.
  FGroup->setExclusive(false);
  for (QRadioButton* button : FButtons) button->setChecked(false);
  FGroup->setExclusive(true);
}

THeaderControl::THeaderControl(TComponent* AOwner, QWidget* Parent, const std::u16string& Name)
    : QHeaderView(Qt::Horizontal, Parent), TComponent(AOwner), FModel(new QStandardItemModel(0, 0, this)) {
  SetName(Name);
  setModel(FModel);
}

int THeaderControl::SectionCount() const { return FModel->columnCount(); }

void THeaderControl::AddSection(const std::u16string& Text, int Width) {
  const int column = FModel->columnCount();
  FModel->insertColumn(column);
  FModel->setHeaderData(column, Qt::Horizontal, QString::fromStdU16String(Text));
  // The width is set only after the column exists, so the new section takes it as its size.
  resizeSection(column, Width);
}

std::u16string THeaderControl::SectionText(int Index) const {
  return FModel->headerData(Index, Qt::Horizontal).toString().toStdU16String();
}

void THeaderControl::SetSectionText(int Index, const std::u16string& Text) {
  FModel->setHeaderData(Index, Qt::Horizontal, QString::fromStdU16String(Text));
}

}  // namespace platform::qt
