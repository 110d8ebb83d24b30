// What a dataset asks of its external edit fields (the editable calculated
// text fields whose values live beside the record) at the points of its
// edit cycle: edit begins, insert begins, cancel, before post, after post.
// The keyed table gives its datasets their list of external fields.
#pragma once

class IQELExternalEditFields {
 public:
  virtual ~IQELExternalEditFields() = default;
  virtual void setEditMode() = 0;
  virtual void setInsertMode() = 0;
  virtual void cancelEditMode() = 0;
  virtual void beforePost() = 0;
  virtual void afterPost() = 0;
};
