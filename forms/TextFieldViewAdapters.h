// The controls the dataset layer's text field files show their records in
// (dataset/textfiles/TextFieldView.h), on the toolkit's widgets: a
// TQELListView in item mode (one column per field, one item per record) and
// a QScrollArea holding a label and a TQELEdit per field (the edit's tag is
// the field's number). Neither widget is owned; a widget that is gone reads
// as empty and takes nothing.
#pragma once

#include <QPointer>
#include <QScrollArea>
#include <vector>

#include "dataset/textfiles/TextFieldView.h"
#include "forms/TQELListView.h"

class TQELEdit;

class TQELListViewAdapter : public IListViewAdapter {
 public:
  explicit TQELListViewAdapter(TQELListView* ListView) : FListView(ListView) {}

  void BeginUpdate() override;
  void EndUpdate() override;
  int32_t ColumnCount() const override;
  String ColumnCaption(int32_t Idx) const override;
  void ClearColumns() override;
  // An auto-sized column fits its contents at the end of the update (or at
  // once outside one).
  void AddColumn(const String& Caption, bool AutoSize) override;
  int32_t ItemCount() const override;
  TListViewItem Item(int32_t Idx) const override;
  void ClearItems() override;
  void AddItem(const TListViewItem& Item) override;

 private:
  QPointer<TQELListView> FListView;
};

class TQELScrollBoxAdapter : public IScrollBoxAdapter {
 public:
  // The area gets a content widget of its own when it has none.
  explicit TQELScrollBoxAdapter(QScrollArea* ScrollBox);

  void ClearControls() override;
  int32_t ClientWidth() const override;
  int32_t AddLabel(const String& Caption, int32_t Left, int32_t Top) override;
  void AddEdit(const String& Text, int32_t Left, int32_t Top, int32_t Width, int32_t Tag) override;
  int32_t EditCount() const override;
  String EditText(int32_t Idx) const override;
  int32_t EditTag(int32_t Idx) const override;

 private:
  QWidget* Content() const;
  std::vector<TQELEdit*> Edits() const;
  TQELEdit* Edit(int32_t Idx) const;
  // The content grows to hold every control (the area scrolls over it).
  void FitContent(const QWidget* Control);

  QPointer<QScrollArea> FScrollBox;
};
