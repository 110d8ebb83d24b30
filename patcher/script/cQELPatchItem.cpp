/*
 * Reads one item from the reader's current section. The header keys and file specs come first,
 * then the numbered actions. Each action is made from its value by cQELPatchAction::getInstance
 * and is owned by the item list.
 */
#include "patcher/script/cQELPatchItem.h"

#include "core/strings/Conversions.h"
#include "patcher/script/cPatchReader.h"
#include "patcher/script/cPatchTokenReader.h"

namespace {

std::unique_ptr<cQELPatchFile> ReadFileSpec(cPatchReader& reader, const String& key) {
  cPatchTokenReader tokens(reader.readString(key));
  return std::make_unique<cQELPatchFile>(tokens);
}

}  // namespace

cQELPatchItem::cQELPatchItem(cPatchReader& reader) {
  FTestVal = reader.readString(u"TestVal");
  FComment = reader.readString(u"Comment");
  cPatchTokenReader flags(reader.readString(u"Flags"));
  // "1,0" and " 1" give true; an empty or missing Flags reads 0.
  FSkipIfInpFileDoesntExist = flags.number() == 1;
  FInpFile = ReadFileSpec(reader, u"InpFile");
  FOutFile = ReadFileSpec(reader, u"OutFile");

  for (int32_t n = 0; n <= kMaxPatchKeyNumber; ++n) {
    const String number = IntToString(n);
    const String value = reader.readString(u"Action" + number);
    // A gap ends the actions: after a missing Action1, Action2 is never read.
    if (value.empty()) break;
    std::unique_ptr<cQELPatchAction> action = cQELPatchAction::getInstance(value);
    const String filter = reader.readString(u"Filter" + number);
    if (!filter.empty()) {
      cPatchTokenReader tokens(filter);
      action->setFilter(std::make_unique<cQELPatchFilter>(tokens));
    }
    action->setComment(reader.readString(u"Comment" + number));
    // The action is released only after the filter, whose literals can raise, has been built, so a
    // failure there frees the action.
    Add(action.release());
  }
}
