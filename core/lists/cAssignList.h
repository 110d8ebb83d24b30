// A list that copies another list of exactly its own class.
//
// `Assign` from a list of the same class clears this list and adds a copy of
// each source element (`AddCopyOf`) inside one change; assigning a list to
// itself does nothing; any other source raises EConvertError. Because
// `AddCopyOf` is virtual, a "create as a copy of" constructor belongs to the
// concrete subclass (cLongList, cStrList), never to this class.
#pragma once

#include "core/lists/cList.h"

class cAssignList : public cList {
 public:
  explicit cAssignList(bool sorted = false) : cList(sorted) {}
  explicit cAssignList(cPersistentStreamer& streamer) : cList(streamer) {}

  using TPersistent::Assign;
  void Assign(const TPersistent* Source) override;

  // Adds a copy of one element of a source list.
  virtual void AddCopyOf(const cUrLstElement* Ele) = 0;

 protected:
  // Clear, then AddCopyOf for each element of Source in order.
  virtual void doAssign(const cAssignList* Source);
};
