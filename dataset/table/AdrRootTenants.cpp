/*
 * Reads the tenant names from the address root table; the field is looked up once and read again
 * for each record.
 */
#include "dataset/table/AdrRootTenants.h"

#include "dataset/framework/TField.h"
#include "dataset/table/TQELTable.h"

std::vector<String> ReadAdrRootTenants() {
  std::vector<String> names;
  TQELTable table;
  table.InitForAdrRootTable(kAdrRootTableName, true);
  TField* name = table.FieldByName(u"DBName");
  for (table.First(); !table.Eof(); table.Next()) names.push_back(name->AsString());
  table.Close();
  return names;
}
