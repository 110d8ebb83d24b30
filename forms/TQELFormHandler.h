// TQELFormHandler: the small control every window of the toolkit carries.
//
// It restores and saves the window's position and size under "WndPos" in
// its ini section (rescaled between the stored and the current pixels per
// inch), places dialogs over their owner inside the visible work area,
// scales sizeable forms to the height of their font, rescales tool bars,
// control bars and image lists when the resolution changes, hooks the
// form's close event, forwards MDI activation and adds "ShortChars prüfen"
// to the window's system menu while it is shown. Shown (TQELApplication::
// ShowFormHandler), it paints a small raised frame with the red text "QEL",
// and a right click opens the translater's pop-up menu for the form.
//
// The handler is owned by its form (owner tree) and is a child widget of it.
// The form calls the operations below at the points of its life cycle
// (TQELPUrForm does so); failures inside them are swallowed, so the window
// opens at its designed place.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <set>

#include "core/config/QELIniFiles.h"
#include "core/text/text.h"
#include "platform/qt/component.h"
#include "platform/qt/form.h"

enum TQELSaveSizeOpt { asSaveWndState, asSavePos, asSaveWidth, asSaveHeight };
using TQELSaveSizeOpts = std::set<TQELSaveSizeOpt>;

enum TQELSetDlgPos { adsOnlyOnDlgBorder, adsAlways, adsNever, adsIfNoIniPos };
enum TFormHandlerFontChange { fhfcUseGlobalFont, fhfcUseDontChange, fhfcUseLocalFont };
enum TFormHandlerState { fhsaHandleResize, fhsaVisibleCleared };
using TFormHandlerStateSet = std::set<TFormHandlerState>;
enum TQELAlign { alNone, alTop };

// Size constraints of the client area (kept with the form).
struct TSizeConstraints {
  int32_t MinWidth = 0;
  int32_t MinHeight = 0;
  int32_t MaxWidth = 0;
  int32_t MaxHeight = 0;
};

// The system-menu command of the accelerator check.
constexpr uint32_t kSysCmdShortChars = 1001;

class TQELFormHandler : public QWidget, public platform::qt::TComponent {
 public:
  using TFormNotifyEvent = std::function<void(platform::qt::TForm* Form)>;

  // Owner and parent is the form.
  explicit TQELFormHandler(platform::qt::TForm* Form);
  ~TQELFormHandler() override;

  // Published properties.
  TUrExtIniFile* QEL_IniFile = nullptr;
  TQELSaveSizeOpts QEL_SaveWndSize;
  bool QEL_ReleaseMDIOnClose = true;
  bool QEL_AutoTranslate = true;
  platform::qt::TForm::TCloseEvent QEL_OnClose;  // the form's own close handler while hooked
  TQELSetDlgPos QELSetDlgPos = adsOnlyOnDlgBorder;
  String QEL_TranslateFile;
  bool ScaleSizeWnd = true;
  TSizeConstraints ClientConstraints;
  TFormHandlerFontChange FontChange = fhfcUseGlobalFont;
  String FontChangeFont;
  TFormNotifyEvent OnMDIActivate;
  TFormNotifyEvent OnMDIDeActivate;
  TFormHandlerStateSet HandlerStates{fhsaHandleResize};
  String QEL_INPLACETRANSLATE() const { return u"QELInplace"; }
  TQELAlign Align() const { return FAlign; }
  void SetAlign(TQELAlign Align);
  bool CanDoInit() const { return FCanDoInit; }
  void SetCanDoInit(bool Value);

  // The life cycle.
  void AfterReadState();
  void HandleCreated();
  void AfterConstruction();
  void handleWindowPositions();
  void HandleSizePosChanged();
  void HandleClosing();
  void scaleWindowSize();
  void doScaleForLargeDPIAwarness(int32_t OldDPI, int32_t NewDPI, bool DpiChange);
  void HandleMDIActivate(intptr_t WParam, intptr_t LParam);
  void DoShow(bool Show) { setVisible(Show); }
  // A system-menu command of the form (1001 runs the accelerator check).
  void HandleSysCommand(uint32_t Id);

  // Places a form over its owner (or the main form, or its monitor) inside
  // the work area.
  static void CalcDlgWindowSizes(platform::qt::TForm* Form);
  // The first form up the owner chain of the component.
  static platform::qt::TForm* getOwnerForm(const platform::qt::TComponent* Control);

  platform::qt::TForm* Form() const;
  // Whether WndPos is read and written for this form.
  bool SavingActive() const { return FSaveActive; }
  // The kept position: left, top, width, height.
  platform::qt::TRect KeptBounds() const { return FKept; }
  bool ConstructionDone() const { return FAfterConstructionDone; }

  void setVisible(bool Visible) override;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  void HookClose();
  void HookedClose(platform::qt::TForm* Sender, platform::qt::TCloseAction& Action);
  void UpdateSystemMenu();
  void ApplyAlign();
  platform::qt::TRect ScreenLimits(platform::qt::TForm* Form, const platform::qt::TRect& Window, bool& MdiRule) const;
  void WalkComponents(platform::qt::TComponent* Parent, class cControlsList& List, int32_t OldDPI, int32_t NewDPI,
                      bool DpiChange);

  platform::qt::TRect FKept;
  bool FSizeScaled = false;
  bool FSaveActive = false;
  bool FSettingBounds = false;
  bool FSysMenuShown = false;
  bool FAfterConstructionDone = false;
  bool FCanDoInit = false;
  bool FIniMissingShown = false;
  bool FCloseHooked = false;
  TQELAlign FAlign = alNone;
};
