// The folders of patch files: where a path type puts a file name, and the
// sub paths (tariff years, tenants, catalogue folders) some path types walk.
//
// Full name of name N with sub path S by path type (the current name
// server's folders; an empty N stands for "DUMMY.TXT"; "\" joins with
// exactly one backslash):
//
//   0  appOff            MakeOffName(N)
//   1  appOffTarif       MakeOffName(S) \ N                     sub path
//   2  appCurOffTarif    MakeOffTarifName(N)
//   3  appSourcePath     the folder of this module's file \ N
//   4  appAbsPath        N as given
//   5  appLikeInputFile  the current input file's full name (cPatchFileNames)
//   6  appAdrMandant     MakeAdrRootName(S) \ N                 sub path
//   7  appCurAdrMandant  MakeAdrName(N)
//   8  appAdress         MakeAdrRootName(N)
//   9  appMakros         MakeMakroName(N)
//   10 appBrellock       MakeExeName(N)
//   11 appBLDat          MakeBLName(N)
//   12 appBLDatTarif     MakeBLName("\Sys\Kat\" + S) \ N        sub path
//   other                N as given
//
// Groups of sub paths: tariff years for 0 to 2, tenants for 6 to 8,
// catalogue folders for 11 and 12, none for the others.
//   Tariff years      the keys of section "TarifJahr" of the main ini file,
//                     each replaced by its value, in key order
//   Tenants           the field "DBName" of every record of "DBNRDATA.DAT"
//                     in the address folder, in table order (TenantSource)
//   Catalogue folders the folders of MakeBLName("\Sys\Kat") whose names
//                     hold no "." (Windows' "*."), except "0000", by name
#pragma once

#include <functional>
#include <vector>

#include "core/text/text.h"
#include "patcher/script/PatchTypes.h"

class cQELPatchPathes {
 public:
  enum class Group { kNone, kTariffYears, kTenants, kCatalogue };

  // The name that stands for an empty file name.
  static constexpr char16_t kDummyName[] = u"DUMMY.TXT";

  // The full name of a file name by path type (table above); type 5 gives
  // the name as given (the patch file's names resolve it).
  static String makeFullName(TQELPatchPathes pathType, const String& name, const String& subPath);

  // The first sub path of a file's names: the name server's current tenant
  // for types 6 and 7, its current tariff year for the others.
  static String getSubPath(TQELPatchPathes pathType);
  // Types 1, 6 and 12 repeat over their sub paths.
  static bool needSubPath(TQELPatchPathes pathType);
  static Group group(TQELPatchPathes pathType);

  // Clears the list and fills it by the input's group. When the input has a
  // group, the output's group must be the same or none, else EPathInvalid
  // "Der Ausgabepfad ist nicht kompatible mit dem Eingabepfad". When the
  // input has none: the tenants when the output's group is tenants, else the
  // tariff years. An output of type 5 counts with the input's type.
  static void loadSubPathes(TQELPatchPathes inType, TQELPatchPathes outType, std::vector<String>& list);

  static void loadTariffYears(std::vector<String>& list);
  static void loadTenants(std::vector<String>& list);
  static void loadCatalogueFolders(std::vector<String>& list);

  // Where the tenants come from: a function that fills the list (tests put
  // a list in place). The default is ReadTenantsFromTable.
  using TenantSource = std::function<void(std::vector<String>&)>;
  // Installs a source (an empty function: the default) and answers the
  // previous one.
  static TenantSource SetTenantSource(TenantSource source);
  // Appends the tenants of the address root table, read through the
  // dataset layer (dataset/table/AdrRootTenants.h: every record in table
  // order, blank names kept) on its default database, which a run has
  // connected. Raises EPath naming the table when it cannot be read; the
  // list is then unchanged.
  static void ReadTenantsFromTable(std::vector<String>& list);
};
