// TQELTable: the keyed dataset that programs create (TQELDataSet made
// concrete). It opens a table of a named database (its alias file) when a
// database name is set. Key searches, ranges by key values, master links,
// blob part records and external fields build on it.
#pragma once

#include "dataset/table/TQELDataSet.h"

class TQELTable : public TQELDataSet {
 public:
  TQELTable();
  ~TQELTable() override;

  // The database (alias file) whose tables it opens: refused while open;
  // stored without trailing blanks; a non-empty name sets the folder kind
  // TAPDatabase.
  const String& Database() const { return FDatabase; }
  void SetDatabase(const String& Value);
};
