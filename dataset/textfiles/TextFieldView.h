// The controls that text field files show their records in and read them
// from: a list view (one column per field, one item per record) and a scroll
// box (a label and an edit per field). The dataset layer knows them only
// through these adapters; the form toolkit adapts its Qt controls, tests use
// recording fakes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text/text.h"

// One item of a list view: its caption and sub-items.
struct TListViewItem {
  String Caption;
  std::vector<String> SubItems;
};

class IListViewAdapter {
 public:
  virtual ~IListViewAdapter() = default;
  // The update bracket (Items.BeginUpdate / EndUpdate).
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

  virtual int32_t ColumnCount() const = 0;
  virtual String ColumnCaption(int32_t Idx) const = 0;
  virtual void ClearColumns() = 0;
  virtual void AddColumn(const String& Caption, bool AutoSize) = 0;

  virtual int32_t ItemCount() const = 0;
  virtual TListViewItem Item(int32_t Idx) const = 0;
  virtual void ClearItems() = 0;
  virtual void AddItem(const TListViewItem& Item) = 0;
};

class IScrollBoxAdapter {
 public:
  virtual ~IScrollBoxAdapter() = default;
  // Frees every control of the box.
  virtual void ClearControls() = 0;
  virtual int32_t ClientWidth() const = 0;
  // A label at (Left, Top); answers its width in pixels.
  virtual int32_t AddLabel(const String& Caption, int32_t Left, int32_t Top) = 0;
  virtual void AddEdit(const String& Text, int32_t Left, int32_t Top, int32_t Width, int32_t Tag) = 0;
  // The edits of the box, in any order.
  virtual int32_t EditCount() const = 0;
  virtual String EditText(int32_t Idx) const = 0;
  virtual int32_t EditTag(int32_t Idx) const = 0;
};
