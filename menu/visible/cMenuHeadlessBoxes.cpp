/*
 * While a cMenuHeadlessBoxes lives, every message box is logged as a warning and then left to the
 * platform's headless box, which answers it.
 */
#include "menu/visible/cMenuHeadlessBoxes.h"

#include "core/logging/cScribo.h"

int MenuHeadlessBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  if (cScribo* scribo = cScribo::GetScribo())
    scribo->GetLogger(u"qel.install.menu")->Log(ScxLWarn, u"Meldung \"" + caption + u"\": " + text);
  return platform::HeadlessMessageBox(text, caption, flags);
}

cMenuHeadlessBoxes::cMenuHeadlessBoxes() : previous_(platform::SetMessageBoxHandler(&MenuHeadlessBox)) {}

cMenuHeadlessBoxes::~cMenuHeadlessBoxes() { platform::SetMessageBoxHandler(previous_); }
