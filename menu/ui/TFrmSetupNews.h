// The setup-news window and the news of the menu.
//
// The main window shows the news file of the entry under the mouse in a
// window of its own, "Setup-News": a read-only memo, "Schliessen" and the
// check box "News nicht anzeigen". The news are process-wide (cSetupNews):
// the folder "NEWS" (relative to the working folder), the history of the
// file names shown per level (the first entry "QELNEWS.TXT"), the level (0
// at the start), the show flag (on) and the window flag (on while a news
// window exists).
//
// Show news (main window, name):
//  1. nothing unless the show flag or the window flag is set;
//  2. an empty name (trailing blanks do not count) takes the history entry
//     of the current level; still empty: nothing;
//  3. the file "NEWS\<name>" is shown only when it exists and its name
//     differs (exactly) from the history entry one level deeper; that entry
//     becomes the name, and the existing news window loads the file (and is
//     shown, non-modal, at 5,5, when it was hidden: the main block creates
//     it hidden at the start), else a new one is created, owned by the main
//     window, placed at 5,5, loads the file and is shown non-modal. A file
//     that cannot be read leaves the memo as it was.
//
// The window: its creation sets the window flag; closing frees it and clears
// the flag; "News nicht anzeigen" sets the show flag to the opposite of the
// box. So with the box checked and the window closed no news appear for the
// rest of the run.
#pragma once

#include <vector>

#include "core/text/text.h"
#include "menu/translate/TQELTranslate.h"
#include "platform/qt/controls.h"
#include "platform/qt/form.h"

class TFrmSetupNews : public platform::qt::TForm {
 public:
  explicit TFrmSetupNews(platform::qt::TComponent* AOwner = nullptr);
  ~TFrmSetupNews() override;

  // Shows the file's text (decoded by byte-order mark, else Windows-1252);
  // false, the memo unchanged, when it cannot be read.
  bool LoadNews(const String& FileName);

  platform::qt::TMemo* MemNews;
  platform::qt::TButton* ButClose;
  platform::qt::TCheckBox* ChkDontShowNews;
  TQELTranslate* FQELTrans;

 protected:
  void DoClose(platform::qt::TCloseAction& Action) override;
};

class cSetupNews {
 public:
  static constexpr const char16_t* kNewsFolder = u"NEWS";
  static constexpr const char16_t* kFirstNews = u"QELNEWS.TXT";

  // The start of the run: the history holds "QELNEWS.TXT", level 0, show
  // flag on, no news window.
  static void initialize();
  // Creates the news window of the start of the run: owned by the main
  // window, hidden.
  static TFrmSetupNews* createWindow(platform::qt::TForm* MainWindow);

  // One level down (the entry was started) / up (back), then the news of
  // the level; errors are ignored.
  static void levelDown(platform::qt::TForm* MainWindow);
  static void levelUp(platform::qt::TForm* MainWindow);
  static void showNews(platform::qt::TForm* MainWindow, const String& Name);

  static int32_t level();
  static const std::vector<String>& history();
  static bool showFlag();
  static bool windowFlag();
  // The news window, nullptr when none exists.
  static TFrmSetupNews* window();

 private:
  friend class TFrmSetupNews;
  static void windowCreated(TFrmSetupNews* Window);
  static void windowGone(TFrmSetupNews* Window);
  static void setShowFlag(bool Show);
};
