// The controls of the forms as components (the platform's TButton, TLabel,
// TCheckBox, ...): each is a Qt widget, shown in its parent widget, and a
// component owned by its owner (usually the form), so that walks of the
// owner tree (translation, scaling) reach it by name. Whichever tree frees a
// control first, it leaves the other on its way out (component.h).
//
// A class derived from one of these (or from the Qt widget below it) is of
// the same kind for code that matches controls by their Qt class.
//
// A button may close its form with a modal result (TButton::ModalResult), be
// its default button (Enter and Return press it) or its cancel button (Escape
// presses it). A radio group is a group box of radio buttons made from its
// item texts; a header control is a horizontal header whose sections have
// texts.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <string>
#include <vector>

#include "platform/qt/component.h"

class QButtonGroup;
class QStandardItemModel;
class QVBoxLayout;

namespace platform::qt {

template <class W>
class TWinControl : public W, public TComponent {
 public:
  TWinControl(TComponent* AOwner, QWidget* Parent, const std::u16string& Name = std::u16string())
      : W(Parent), TComponent(AOwner) {
    SetName(Name);
  }
};

class TButton : public TWinControl<QPushButton> {
 public:
  TButton(TComponent* AOwner, QWidget* Parent, const std::u16string& Name = std::u16string());

  // The result a click gives the button's form (mrNone: the form stays).
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int Value) { FModalResult = Value; }
  // Enter and Return (Default), Escape (Cancel) anywhere in the button's
  // window press it. Set them once the button has its parent.
  void SetDefault(bool Value);
  void SetCancel(bool Value);

 private:
  int FModalResult = 0;
};

using TSpeedButton = TWinControl<QToolButton>;
using TCheckBox = TWinControl<QCheckBox>;
using TRadioButton = TWinControl<QRadioButton>;
using TLabel = TWinControl<QLabel>;
using TGroupBox = TWinControl<QGroupBox>;
using TEdit = TWinControl<QLineEdit>;
using TMemo = TWinControl<QPlainTextEdit>;

class TRadioGroup : public TWinControl<QGroupBox> {
 public:
  TRadioGroup(TComponent* AOwner, QWidget* Parent, const std::u16string& Name = std::u16string());

  // The item texts; a new list makes new radio buttons (none checked).
  std::vector<std::u16string> Items() const;
  void SetItems(const std::vector<std::u16string>& Items);
  int ItemCount() const { return static_cast<int>(FButtons.size()); }
  std::u16string Item(int Index) const;
  void SetItem(int Index, const std::u16string& Text);
  // The checked item, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int Index);

 private:
  QVBoxLayout* FLayout;
  QButtonGroup* FGroup;
  std::vector<QRadioButton*> FButtons;
};

class THeaderControl : public QHeaderView, public TComponent {
 public:
  THeaderControl(TComponent* AOwner, QWidget* Parent, const std::u16string& Name = std::u16string());

  int SectionCount() const;
  void AddSection(const std::u16string& Text, int Width = 100);
  std::u16string SectionText(int Index) const;
  void SetSectionText(int Index, const std::u16string& Text);

 private:
  QStandardItemModel* FModel;
};

}  // namespace platform::qt
