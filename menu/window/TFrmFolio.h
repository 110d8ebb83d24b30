// TFrmFolio: the menu's main window. It shows the entries of the current
// level of the loaded menu (cMenuMenuAndChecks: the full menu in expert mode,
// else the update-filtered one) as buttons, as a list, or as four buttons
// beside a list, and runs an entry when it is chosen.
//
// Layout of a level (entries shown: shouldShowMenu for the level and the
// data-language radios):
//   - only list entries: PanListBox with ListBox1;
//   - list and button entries: PanButListBox, RaisingButton9..12 and
//     LstProgramm (at most 4 buttons);
//   - only button entries: PanButtons with the buttons in slot order
//     RaisingButton1, 2, 4, 3, 5, 7, 6, 8 (two columns read row by row);
//     a ninth entry creates two buttons below the last row (copies of the
//     left and the right button of that row) and the window grows by one
//     row; at most 20 buttons, more entries give "Zuviele Buttons (<n>)
//     definiert!" and are not shown.
// ButInstall ("Installieren") is visible exactly when there are list
// entries. Used slots show their entry's caption in the dialog language and
// image (a slot without image loses the one it had); the others are hidden.
// Each list row maps to its entry through FLstId (one slot per row: any
// number of rows).
//
// SVGIconImage1 shows the logo, a vector image drawn at the window's scale.
// The navigation tree shows the levels down to the current one, the levels
// above it with an open-folder image, the current one with a document image.
//
// Navigation: a parent entry pushes its level; ButBack ("Zurück", visible on
// lower levels) pops it; ButEnde ("Beenden", on the top level) closes the
// window; Esc does whichever is visible. As the application's main form
// (TForm::SetMainForm, the menu's start does it), the window ends the
// program's message loop when it closes, also while the news window is
// open. Running an entry (MenuStart) first
// runs the tariff-year test; then by kind: "Blinder Knoten !", a new level,
// the program start through the loaded menu (its check gate), the help file,
// or the jump target (a missing target, or a jump back to an entry being
// started: "Ungültiger Jump").
//
// While the data loader fetches a file, LabDnLdInfo names it and ImpHandler
// shows its progress; the window takes no input then, and a close asked for
// meanwhile (the close box) waits until the transfer has ended, so the
// loader is never freed in the middle of a download.
//
// Creation errors show their text in a box captioned
// "QEL-Folio-Menüprogramm", after a German line that names the menu's
// source and where it is set, and the window stays; the suggestions (which
// would load the menu again and fail again) are then not offered. A move to a screen of
// another scale draws the logo and sets every button slot's image again at
// the new scale.
// A 250 ms timer, started at the creation and again at the first paint,
// shows the suggestion window once.
//
// The check box "Expertenmodus" is as wide as its caption (translated, in
// the system's font) needs; where the group box "Datensprache" is too narrow
// for it, the group box grows to the left and the navigation tree narrows.
#pragma once

#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <set>
#include <vector>

#include "menu/window/DataLoaderProgressAdapters.h"
#include "forms/TQELCheckBox.h"
#include "forms/TQELImportHandler.h"
#include "forms/TQELPUrForm.h"
#include "menu/tariff/cTarifJahre.h"
#include "menu/translate/TQELTranslate.h"
#include "menu/ui/cMenuBtnImageHandler.h"
#include "menu/ui/cSVGIconImageCollection.h"
#include "menu/window/cViewDate.h"
#include "platform/qt/controls.h"

class cMenuItem;
class cMenuList;

class TFrmFolio : public TQELPUrForm {
 public:
  static constexpr const char16_t* kCaption = u"FTP-Setup";
  static constexpr const char16_t* kErrorCaption = u"QEL-Folio-Menüprogramm";

  explicit TFrmFolio(platform::qt::TComponent* AOwner = nullptr);
  ~TFrmFolio() override;

  // Rebuilds the window for the current level (tree, layout, contents,
  // language radios); nothing when the loaded menu has no shown list.
  void ShowMenu();
  // Runs one entry of the shown list.
  void MenuStart(cMenuItem* Entry);

  // Clicks and keys, as the controls call them (also for tests).
  void ButtonClick(QAbstractButton* Button);
  void InstallClick();
  void BackClick();
  void EscapePressed();
  void ExpertClick();
  // The window moved to a screen of another scale: the button images are
  // set again for it (public for tests).
  void DpiChanged(int OldPPI, int NewPPI) override;

  QLabel* SVGIconImage1;
  QTreeWidget* TreeViewNaviagte;
  platform::qt::TLabel* Label1;
  platform::qt::TGroupBox* GroupBox1;
  platform::qt::TRadioButton* RadGerman;
  platform::qt::TRadioButton* RadFrench;
  platform::qt::TRadioButton* RadItal;
  TQELCheckBox* ChkExpertModus;
  QWidget* Panel1;
  QWidget* PanListBox;
  QListWidget* ListBox1;
  QWidget* PanButListBox;
  QListWidget* LstProgramm;
  QWidget* PanButtons;
  std::vector<platform::qt::TSpeedButton*> RaisingButtons;  // RaisingButton1..12 by number - 1
  platform::qt::TSpeedButton* ButEnde;
  platform::qt::TSpeedButton* ButBack;
  platform::qt::TSpeedButton* ButInstall;
  platform::qt::TLabel* LabDnLdInfo;
  TQELImportHandler* ImpHandler;
  QTimer* Timer1;

  std::vector<platform::qt::TSpeedButton*> FButtons;
  std::vector<String> FBtnImgNames;
  std::vector<int32_t> FLstId;
  std::vector<platform::qt::TSpeedButton*> FDynaButtons;
  int FMaxButtons = 20;
  QListWidget* FListBox = nullptr;
  cViewDateList FViewStack;
  cTarifJahre* FTarJahre = nullptr;
  bool FFirstShow = true;
  cMenuBtnImageHandler* FMenuBtnImageHandler = nullptr;
  TQELTranslate* FQELTrans = nullptr;
  cDataLoaderProgress* FOrgProgress = nullptr;

  // Whether a transfer runs (the window's progress view was started and not
  // yet done).
  bool TransferRunning() const { return FTransferRunning; }
  // The progress view tells the window (its own sink calls these).
  void TransferStarted();
  void TransferDone();

 protected:
  void AfterConstruction() override;
  bool CloseQuery() override;
  // The window closed: when it is the application's main form, the
  // program's message loop ends, whatever other windows are open.
  void DoClose(platform::qt::TCloseAction& Action) override;
  // The news of a layout button's entry when the mouse enters it.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void Create();
  int32_t DialogLanguage() const;
  cMenuList* ShownList() const;
  void ChangeLevel();
  void FillTree();
  void ChooseLayout(bool hasList, bool hasButtons);
  void FillContents();
  void EnableLanguages();
  void CreateTwoButtons();
  platform::qt::TSpeedButton* CopyButton(platform::qt::TSpeedButton* Model, const std::u16string& Name);
  void LayoutColumns();
  void TimerFired();
  // Draws the logo into SVGIconImage1 at the window's scale.
  void ShowLogo();
  void FitExpertCheckBox();

  cSVGIconImageCollection* FLogo = nullptr;  // owned by the window
  bool FSuggestionsShown = false;
  bool FMenuLoadFailed = false;  // the creation's error was shown
  bool FTransferRunning = false;
  bool FCloseAfterTransfer = false;
  std::unique_ptr<TQELImportHandlerLoaderBar> FBarAdapter;
  std::unique_ptr<TQLabelLoaderLabel> FLabelAdapter;
  std::unique_ptr<cDataLoaderViewProgress> FView;
  std::set<const cMenuItem*> FStarting;  // entries being started (jump chains)
};
