// Fuzz target: the menu description parser. Any bytes are read as a
// description file (every encoding and line end). The entries must be
// sorted by id, FMaxId must cover every id and jump, the kind and jump
// queries must answer, and every entry written back as a TAB line must read
// back to the same fields.
#include <string>

#include "core/strings/Conversions.h"
#include "fuzz/fuzz_support.h"
#include "menu/model/cMenuList.h"

namespace {

String Flag(bool value) { return value ? u"1" : u"0"; }

// The entry as a line of the file.
String LineOf(const cMenuItem& m) {
  const String t = u"\t";
  return IntToString(m.FId) + t + IntToString(m.FParId) + t + m.FdTxt + t + m.FfTxt + t + m.FiTxt + t +
         m.FProgName + t + m.FBitmap + t + Flag(m.FListBox) + t + Flag(m.FGerman) + t + Flag(m.FFrench) + t +
         Flag(m.FItal) + t + IntToString(m.FJump) + t + m.FNewsD + t + m.FNewsF + t + m.FNewsI + t + m.FKvTarJahr +
         t + IntToString(m.FIdxDefinition) + t + Flag(m.FIsNewInstallation);
}

bool SameFields(const cMenuItem& a, const cMenuItem& b) {
  return a.FId == b.FId && a.FParId == b.FParId && a.FdTxt == b.FdTxt && a.FfTxt == b.FfTxt && a.FiTxt == b.FiTxt &&
         a.FProgName == b.FProgName && a.FBitmap == b.FBitmap && a.FListBox == b.FListBox &&
         a.FGerman == b.FGerman && a.FFrench == b.FFrench && a.FItal == b.FItal && a.FJump == b.FJump &&
         a.FNewsD == b.FNewsD && a.FNewsF == b.FNewsF && a.FNewsI == b.FNewsI && a.FKvTarJahr == b.FKvTarJahr &&
         a.FIdxDefinition == b.FIdxDefinition && a.FIsNewInstallation == b.FIsNewInstallation;
}

}  // namespace

int fuzz_menu_description(const uint8_t* data, size_t size) {
  qelfuzz::Setup();
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  cMenuList list;
  list.LoadFromStream(stream);

  qelfuzz::Check(list.FMaxId >= 0, "FMaxId below 0");
  for (int32_t i = 0; i < list.Count(); ++i) {
    const cMenuItem* m = list.GetItem(i);
    qelfuzz::Check(i == 0 || list.GetItem(i - 1)->FId <= m->FId, "entries not sorted by id");
    qelfuzz::Check(m->FId <= list.FMaxId && m->FJump <= list.FMaxId, "FMaxId below an id or a jump");
    qelfuzz::Check(m->FKvTarJahr.empty() || m->FKvTarJahr.size() >= 2, "a tariff year of one character");

    const cMIProgType kind = list.TypeOfProg(m);
    const cMenuItem* target = list.findJumpItem(m);
    qelfuzz::Check(target == nullptr || kind == miJump || kind == miParent, "a jump target for no jump");
    if (target != nullptr)
      qelfuzz::Check(target->FId == list.GetIdOfJump(m->ProgNameAsInt()), "a jump target of another jump number");
    int32_t id = 0, command = 0;
    String file;
    if (m->HlpStartPara(m->FParId, u"HELP", id, command, file, u"/nonexistent"))
      qelfuzz::Check(command == 1 || (command == 3 && id == 0), "a help call without command");

    const auto again = cMenuItem::FileCreate(LineOf(*m));
    qelfuzz::Check(SameFields(*again, *m), "an entry does not read back from its line");
  }
  return 0;
}
