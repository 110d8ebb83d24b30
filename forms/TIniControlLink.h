// The ini binding of a toolkit control (edit, check box, list view): an ini
// section of its own (IniFile) or an ini link (IniLink), whose section it
// then uses. A control on a link is one of the link's controls: the link's
// messages 2049 (load), 2050 (save) and 2051 (link gone) reach the control
// as window messages (TIniLinkWidget); the control forgets the link at 2051.
// The binding leaves its link when it is freed.
#pragma once

#include <QWidget>
#include <functional>

#include "core/config/QELIniFiles.h"
#include "forms/TIniLinkWidget.h"

class TIniControlLink {
 public:
  explicit TIniControlLink(QWidget* Control) : FAdapter(Control) {}
  ~TIniControlLink() { SetIniLink(nullptr); }
  TIniControlLink(const TIniControlLink&) = delete;
  TIniControlLink& operator=(const TIniControlLink&) = delete;

  TUrExtIniFile* IniFile() const { return FIniFile; }
  void SetIniFile(TUrExtIniFile* IniFile) { FIniFile = IniFile; }
  TIniFileLink* IniLink() const { return FIniLink; }
  // Leaves the old link and joins the new one.
  void SetIniLink(TIniFileLink* Link) {
    if (Link == FIniLink) return;
    if (FIniLink != nullptr) FIniLink->DelCtrl(&FAdapter);
    FIniLink = Link;
    if (FIniLink != nullptr) FIniLink->AddCtrl(&FAdapter);
  }
  // The link is going away (message 2051): it is forgotten.
  void LinkGone() { FIniLink = nullptr; }
  // Handles the link's messages sent to the control: 2049 runs Load and
  // 2050 Save (each inside the handler guard), 2051 forgets the link.
  // Answers whether the event was one of them.
  bool HandleMessage(QEvent* Event, const std::function<void()>& Load, const std::function<void()>& Save);
  // The ini section to use: the own one, else the link's; nullptr for none.
  TUrExtIniFile* Active() const { return FIniFile != nullptr ? FIniFile : (FIniLink ? FIniLink->IniFile() : nullptr); }

 private:
  TIniLinkWidget FAdapter;
  TUrExtIniFile* FIniFile = nullptr;
  TIniFileLink* FIniLink = nullptr;
};
