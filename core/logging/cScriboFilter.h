// Filters of the logging library: they see every event that reaches a writer
// of an ordinary category (not "ScriboSystem"), before the writer writes it.
//
// A filter accepts an event when it is active and the level passes its
// threshold, and drops an exact repeat of the last event it accepted
// (category + level name + event text compared).
//
// The root holds one list of configured filters (cScriboFilters, in name
// order) and one of prototypes (the kinds, e.g. "MailFilter"). The list may
// carry an extra text that is put in front of each event's message as
// "(" + extra + ") " before the filters see it.
#pragma once

#include <map>
#include <memory>

#include "core/logging/TScriboLevel.h"
#include "core/logging/cScriboNamedEle.h"
#include "core/logging/cScriboParameter.h"
#include "core/logging/cScriboSubProperties.h"

class cScribo;

class cScriboFilter : public cScriboNamedEle {
 public:
  explicit cScriboFilter(String Name) : cScriboNamedEle(std::move(Name)) {}

  cScribo* Scribo() const { return FScribo; }
  virtual void SetScribo(cScribo* Root) { FScribo = Root; }

  void tusHandleLogMsg(const String& Category, cScriboParameter& Event);
  // "level" (trimmed; missing means none), then the kind's own keys.
  void tusDoConfig(const cScriboSubProperties& Props);
  std::unique_ptr<cScriboFilter> tusClone() const { return doClone(); }

  TScriboLevel Level() const { return FLevel; }
  void SetLevel(TScriboLevel Level) { FLevel = Level; }
  bool DoIt() const { return FDoIt; }
  void SetDoIt(bool DoIt) { FDoIt = DoIt; }
  const String& LastMsg() const { return FLastMsg; }

  virtual String doGetViewText() const;
  // filter.<name>=<kind>, "level".
  void doGetProperties(cScriboProperties& Props) const override;
  virtual String KindName() const = 0;

 protected:
  virtual void doHandleLogMsg(const String& Category, cScriboParameter& Event) = 0;
  virtual void doConfig(const cScriboSubProperties& Props);
  virtual std::unique_ptr<cScriboFilter> doClone() const = 0;

 private:
  cScribo* FScribo = nullptr;
  TScriboLevel FLevel = ScxLDebug;
  bool FDoIt = true;
  String FLastMsg;
};

class cScriboFilters {
 public:
  cScriboFilters() = default;
  ~cScriboFilters();

  // Passes the event (a copy carrying the extra text, when one is set) to
  // every filter in name order.
  void tusHandleLogMsg(const String& Category, cScriboParameter& Event);
  void tusSetZusMsg(String Extra) { FZusMsg = std::move(Extra); }
  const String& ZusMsg() const { return FZusMsg; }

  cScriboFilter* Find(const String& Name) const;
  // Takes the filter; false (and the filter is freed) when the name exists.
  bool Add(std::unique_ptr<cScriboFilter> Filter);
  // Frees every filter (a mail filter sends what it still holds).
  void Clear();
  bool Empty() const { return FFilters.empty(); }
  void GetProperties(cScriboProperties& Props) const;
  int32_t Count() const { return static_cast<int32_t>(FFilters.size()); }

 private:
  std::map<String, std::unique_ptr<cScriboFilter>> FFilters;
  String FZusMsg;
};
