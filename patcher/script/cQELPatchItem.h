// One item of a patch script: a section "Patch<n>".
//
// Keys, read in this order (names without regard to case):
//
//   TestVal    identity of the item in the done list; "DoAlways" (exact
//              case) runs on every call and is never recorded
//   Comment    description
//   Flags      numbers separated by ","; only the first counts: 1 skips an
//              input file that does not exist, anything else (or nothing)
//              does not
//   InpFile    file specification of the file read ("name,path,kind,len")
//   OutFile    file specification of the file written
//   Action<N>  the actions, for N = 0, 1, 2 ... up to the first missing or
//              empty one (at most Action9998)
//   Filter<N>  optional filter of action N ("type,pos,len,from,to")
//   Comment<N> description of action N
#pragma once

#include <cstdint>
#include <memory>

#include "core/lists/cList.h"
#include "core/text/text.h"
#include "patcher/actions/cQELPatchAction.h"
#include "patcher/script/cQELPatchFile.h"

class cPatchReader;

class cQELPatchItem : public cList {
 public:
  // Reads the item from the reader's current section; raises the script
  // errors of its actions.
  explicit cQELPatchItem(cPatchReader& reader);

  const String& testVal() const { return FTestVal; }
  const String& comment() const { return FComment; }
  bool skipIfInpFileDoesntExist() const { return FSkipIfInpFileDoesntExist; }
  const cQELPatchFile& inpFile() const { return *FInpFile; }
  const cQELPatchFile& outFile() const { return *FOutFile; }

  int32_t actionCount() const { return Count(); }
  cQELPatchAction* getAction(int32_t index) const { return ItemAs<cQELPatchAction>(index); }

 private:
  String FTestVal;
  String FComment;
  bool FSkipIfInpFileDoesntExist = false;
  std::unique_ptr<cQELPatchFile> FInpFile;
  std::unique_ptr<cQELPatchFile> FOutFile;
};

// The highest number of an item section and of an action key.
constexpr int32_t kMaxPatchKeyNumber = 9998;
