/*
 * Implements the filter base and the name-ordered filter list. The list hands each event to every
 * filter, and puts the extra text in front of the message on a copy when one is set. Each filter
 * checks its active flag, its level threshold and the repeat rule before passing the event to its
 * kind's doHandleLogMsg. Configuration reads the level before the kind's own keys.
 */
#include "core/logging/cScriboFilter.h"

#include "core/logging/cScribo.h"
#include "core/logging/cScriboProperties.h"
#include "core/strings/TextEdit.h"

void cScriboFilter::tusHandleLogMsg(const String& Category, cScriboParameter& Event) {
  if (!FDoIt || !ScriboLevelPasses(Event.Level(), FLevel)) return;
  // getLogMsg builds and caches the event text here, so the kind later sees the text already
  // built.
  String text = Category + ScriboLevelToName(Event.Level()) + Event.getLogMsg();
  if (text == FLastMsg) return;
  // Stored before the kind runs, so an event the kind fails on still counts as the last one and an
  // identical follow-up is dropped.
  FLastMsg = std::move(text);
  doHandleLogMsg(Category, Event);
}

void cScriboFilter::tusDoConfig(const cScriboSubProperties& Props) {
  FLevel = ScriboNameToLevel(TrimBlanksRight(TrimBlanksLeft(Props.GetValue(u"level"))));
  // Runs after the level is set, so a kind's doConfig can read Level() or override it.
  doConfig(Props);
}

void cScriboFilter::doConfig(const cScriboSubProperties&) {}

void cScriboFilter::doGetProperties(cScriboProperties& Props) const {
  Props.tusSetFilterProp(Name(), KindName());
  Props.tusSetFilterProp(Name(), ScriboLevelToName(FLevel), u"level");
}

String cScriboFilter::doGetViewText() const { return cScribo::getLogLevelAsString(FLevel); }

cScriboFilters::~cScriboFilters() { Clear(); }

void cScriboFilters::tusHandleLogMsg(const String& Category, cScriboParameter& Event) {
  if (FFilters.empty()) return;
  if (FZusMsg.empty()) {
    for (auto& [name, filter] : FFilters) filter->tusHandleLogMsg(Category, Event);
    return;
  }
  // The caller's event stays untouched; the copy's text is rebuilt from the new message, e.g.
  // extra "srv1" and message "Start" give "(srv1) Start".
  cScriboParameter copy(Event);
  copy.SetMsg(u"(" + FZusMsg + u") " + Event.Msg());
  for (auto& [name, filter] : FFilters) filter->tusHandleLogMsg(Category, copy);
}

cScriboFilter* cScriboFilters::Find(const String& Name) const {
  auto it = FFilters.find(Name);
  return it == FFilters.end() ? nullptr : it->second.get();
}

bool cScriboFilters::Add(std::unique_ptr<cScriboFilter> Filter) {
  String name = Filter->Name();
  // On a duplicate name the existing filter stays, and Filter still owns the new one, which is
  // freed when this returns.
  if (FFilters.count(name) != 0) return false;
  FFilters.emplace(std::move(name), std::move(Filter));
  return true;
}

void cScriboFilters::GetProperties(cScriboProperties& Props) const {
  for (const auto& [name, filter] : FFilters) filter->doGetProperties(Props);
}

void cScriboFilters::Clear() {
  // One at a time, out of the map first: a filter that sends its pending
  // mail while it is freed may log, and the list must stay consistent.
  while (!FFilters.empty()) {
    auto node = FFilters.extract(FFilters.begin());
    node.mapped().reset();
  }
}
