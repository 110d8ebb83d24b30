// The components a setup offers (unit QELComponents): each tied to a price
// book, a tariff catalogue whose data file "<price book>AT.DAT" lies in the
// installation folder. The script registers the components, marks the ones
// the user chose, and asks which chosen ones would overwrite price-book data
// already installed, so that it can warn before copying.
//
// One list per process (cCompList::getInstance), sorted by name with an
// exact, case-sensitive comparison ("a" after "B"), freed with the library.
// Components are only ever added.
#pragma once

#include "core/lists/cNamedList.h"

namespace tarnwick {

class cCompInfo : public cNamedListEle {
 public:
  cCompInfo(const String& name, const String& title, const String& preisbuch, bool selected)
      : cNamedListEle(name), FTitle(title), FPreisbuch(preisbuch), FSelected(selected) {}

  // Whether the component's price-book file exists in the folder, when the
  // component is selected or checkSelected is false (else false).
  bool wouldOverwrite(const String& folder, bool checkSelected) const;
  // A second registration: when its title or price book differs from the
  // stored one, a box without owner says "Fatal: compdata <> " (caption: the
  // component's name, OK); the stored data stay.
  void check(const String& preisbuch, const String& title) const;

  // folder joined with FPreisbuch + "AT.DAT".
  String preisbuchFile(const String& folder) const;

  String FTitle;
  String FPreisbuch;
  bool FSelected = false;
};

class cCompList : public cSortedNamedList {
 public:
  static cCompList& getInstance();
  // Frees the process's list (the library's unload; tests).
  static void freeInstance();

  cCompInfo* getCompItem(int32_t idx) const { return ItemAs<cCompInfo>(idx); }
  // The component of that name; made (no title, no price book, not
  // selected) and added when unknown.
  cCompInfo* getCompInfo(const String& name);
  // The names in list order, each followed by CR LF.
  String getAllCompNames() const;
  // The titles (getTitle) or price books of the components, in list order,
  // whose wouldOverwrite(folder, true) holds; each followed by CR LF.
  String getOverwriteKapitels(const String& folder, bool getTitle) const;
  // QELSetupCanCompInstall: registers a new component as selected, or checks
  // a known one (cCompInfo::check). Always true.
  bool getCanInstall(const String& name, const String& preisbuch, const String& title);
};

}  // namespace tarnwick
