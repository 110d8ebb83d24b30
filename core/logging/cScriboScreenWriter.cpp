/*
 * Implements the message-box writers. The screen writer adds the program file and program name to
 * each line before showing it. The system writer rebuilds the event with an explanation in front,
 * then takes the normal write path. Each kind clones itself under its name and copies its settings
 * into the clone.
 */
#include "core/logging/cScriboScreenWriter.h"

#include "core/logging/cScribo.h"
#include "platform/ui_hooks.h"

void cScriboScreenWriter::InternWrite(const String& Line) {
  String text = Line;
  // Without a root the line is shown alone.
  if (Scribo() != nullptr) {
    text += u"\r\n" + Scribo()->ModuleInfo().ProgramFile + u"\r\n" + Scribo()->tusGetProgName();
  }
  platform::MessageBox(text, u"Scribo", platform::kMbOk | platform::kMbIconInformation);
}

std::unique_ptr<cScriboWriter> cScriboScreenWriter::doClone() const {
  auto copy = std::make_unique<cScriboScreenWriter>(Name());
  CopySettingsTo(*copy);
  return copy;
}

void cScriboSystemWriter::doWrite(const String& Category, cScriboParameter& Event, TDateTime Time) {
  // A new event is built, so the caller's event keeps its text; only the level, the name and the
  // built text carry over.
  cScriboParameter shown(Event.Level(), Event.Name(),
                         u"Kein Writer definiert. Standardwriter wird verwendet.\r\n" + Event.getLogMsg());
  cScriboScreenWriter::doWrite(Category, shown, Time);
}

std::unique_ptr<cScriboWriter> cScriboSystemWriter::doClone() const {
  auto copy = std::make_unique<cScriboSystemWriter>(Name());
  CopySettingsTo(*copy);
  return copy;
}

std::unique_ptr<cScriboWriter> cScriboNullWriter::doClone() const {
  auto copy = std::make_unique<cScriboNullWriter>(Name());
  CopySettingsTo(*copy);
  return copy;
}
