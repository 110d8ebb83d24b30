#include "dataset/table/TQELTable.h"

#include "dataset/errors/TQELDataSetException.h"

TQELTable::TQELTable() : TQELDataSet(TQELTableOnly{}) {}

TQELTable::~TQELTable() { CloseForDestroy(); }

void TQELTable::SetDatabase(const String& Value) {
  if (Active()) RaiseQELDataSetError(kQELErrGeneral, u"Property kann nicht gesetzt werden wenn DB offen ist !");
  String name = Value;
  while (!name.empty() && name.back() == u' ') name.pop_back();
  FDatabase = name;
  if (!name.empty()) SetQELPathTyp(TAPDatabase);
}
