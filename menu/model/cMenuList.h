// The entries of the menu description file, sorted by id.
//
// The file ("MENUDATA\QELFOLIO.TXT" under the program folder by default) is
// text, decoded by its byte-order mark (UTF-8, UTF-16LE, UTF-16BE) and as
// Windows-1252 without one. Lines end at CR LF, LF or a lone CR. Every line
// is one record:
//   - a line longer than four characters that begins with "PRP-" is a
//     property line: the rest of it goes to FJavaProperties (pairs on one
//     line, name= "value" name2=value2); nothing in the menu reads them;
//   - every other line, an empty one and "PRP-" alone included, is an entry
//     line (its fields: cMenuItem.h). An empty line is an entry with id 0 and
//     parent 0, which is never shown at the top level (-1).
// After the last line the entries are sorted by FId (equal ids in no defined
// order) and FMaxId is the largest FId or FJump of any entry line (0 for a
// file without entries).
//
// Lookups by id, parent id and jump number go through an index made on the
// first lookup after a change of the list (entries are not changed in place
// while they are in a list), so that walking a menu of n entries costs
// n log n, not n squared.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/lists/cList.h"
#include "core/streams/TStream.h"
#include "core/values/cJavaProperties.h"
#include "menu/model/cMIProgType.h"
#include "menu/model/cMenuItem.h"

class cMenuList : public cList {
 public:
  cMenuList() = default;
  ~cMenuList() override;

  // Fetches the file through the current data loader (a name under the
  // program folder from the loader's source, any other name, a relative one
  // from the working folder, read directly) and reads it line by line (the
  // file is never held whole). The loader's error (a missing file, one above
  // the limit) is raised; the list is then unchanged. A read error part way
  // through the file raises too, with the entries read before it.
  void LoadFromFile(const String& name);
  // Clears the list and reads the rest of the stream, one line at a time.
  void LoadFromStream(TStream& stream);

  cMenuItem* GetItem(int32_t index) const { return ItemAs<cMenuItem>(index); }

  // Some entry has FParId equal to id.
  bool IsParent(int32_t id) const;
  // The entry's kind, the first rule that applies: miParent when an entry of
  // this list has it as parent, miJump when ProgNameAsInt is not -1, miHelp
  // when FProgName in lower case holds ".hlp", miProgram when FProgName is
  // not empty, else miNone.
  cMIProgType TypeOfProg(const cMenuItem* item) const;
  // FId of the first entry, in list order, whose FJump equals the number;
  // -1 when none.
  int32_t GetIdOfJump(int32_t jump) const;
  // The entry that the entry jumps to (FId = GetIdOfJump of its
  // ProgNameAsInt); nullptr when the entry is no jump or the target is
  // missing.
  cMenuItem* findJumpItem(const cMenuItem* item) const;
  // Some entry of that level has the flag of the language (2 French,
  // 3 Italian, any other number German).
  bool HasLang(int32_t level, int32_t language) const;
  // The entry with that id (the first in list order); nullptr when none.
  cMenuItem* FindById(int32_t id) const;

  int32_t FMaxId = 0;
  cJavaProperties FJavaProperties;

 protected:
  void Changing() override { FIndex.reset(); }
  void Changed() override { FIndex.reset(); }
  void doListRearranged() override { FIndex.reset(); }

 private:
  // The first entry in list order of each id and of each jump number, and
  // every parent id.
  struct Index {
    std::unordered_map<int32_t, cMenuItem*> byId;
    std::unordered_map<int32_t, cMenuItem*> byJump;
    std::unordered_set<int32_t> parentIds;
  };
  const Index& index() const;

  mutable std::unique_ptr<Index> FIndex;
};
