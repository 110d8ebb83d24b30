// The base form and its handler: stored window positions across
// resolutions, placement on the monitors, font scaling, the close hook, the
// DPI walk, the system menu and the handler's look.
#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "forms/DpiHelpers.h"
#include "forms/FormGeometry.h"
#include "forms/TQELApplication.h"
#include "forms/TQELFormHandler.h"
#include "forms/TQELPUrForm.h"
#include "forms/WndPos.h"
#include "platform/qt/bars.h"
#include "platform/qt/image_list.h"
#include "platform/qt/message_box.h"
#include "platform/qt/metrics.h"
#include "platform/qt/screens.h"
#include "tests/forms/support/forms_test_support.h"
#include "tests/testsupport/message_box_recorder.h"
#include "tests/testsupport/temp_dir.h"

using namespace platform::qt;
using BoxRecorder = qeltest::ScopedMessageBoxRecorder;

namespace {

// One monitor of the given resolution: 1920 x 1080 at 96, scaled with it.
TMonitor OneMonitor(int ppi) {
  // MulDiv scales the 96-ppi size to the given resolution. At 144 the bounds become 2880 x 1620
  // and the work area, 40 pixels shorter, becomes 2880 x 1580.
  const int w = MulDiv(1920, ppi, 96);
  const int h = MulDiv(1080, ppi, 96);
  return {0, TRect{0, 0, w, h}, TRect{0, 0, w, h - 40}, ppi, true};
}

// A dialog of 400 x 300 at 50, 60 (96 pixels per inch as designed), not
// scaled to its font, saving into the given section.
class TestForm : public TQELPUrForm {
 public:
  // The handler's ini section, options and ScaleSizeWnd are set before SetBounds. The bounds are
  // design values at 96, so on a 144 monitor the form opens 600 wide.
  TestForm(TComponent* owner, TUrExtIniFile* ini, TQELSaveSizeOpts options) : TQELPUrForm(owner) {
    SetName(u"TestForm");
    QELFormHandler->QEL_IniFile = ini;
    QELFormHandler->QEL_SaveWndSize = std::move(options);
    QELFormHandler->ScaleSizeWnd = false;
    SetBounds(50, 60, 400, 300);
  }
};

// Tests that open without naming options read and write all four parts of the stored position:
// state, left and top, width and height.
const TQELSaveSizeOpts kAll{asSaveWndState, asSavePos, asSaveWidth, asSaveHeight};

// Each test gets its own temporary directory with a forms.ini. The forms read and write its
// TestForm section.
class FormHandlerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The ini file is not written here, so Stored returns an empty string until a form saves or
    // Store writes to it.
    ini_path_ = dir_.file("forms.ini");
    ini_ = std::make_unique<formstest::FileIniSection>(ini_path_, u"TestForm");
  }
  // Overwrites the whole file with a single TestForm section, so each call replaces whatever an
  // earlier form or Store left behind.
  void Store(const std::string& wndpos) { qeltest::WriteFileBytes(ini_path_, "[TestForm]\r\nWndPos=" + wndpos + "\r\n"); }
  // Reads WndPos back through the ini object; an empty result means nothing was stored.
  std::string Stored() { return formstest::U8(ini_->ReadString(u"WndPos", u"")); }
  // The caller owns the form through the returned pointer. owner may be null, and the ini section
  // and the options are passed on to TestForm's constructor.
  std::unique_ptr<TestForm> Open(TQELSaveSizeOpts options = kAll, TComponent* owner = nullptr) {
    return std::unique_ptr<TestForm>(CreateForm<TestForm>(owner, ini_.get(), std::move(options)));
  }

  // Declared first, so it is constructed before the temporary directory and the ini object and
  // destroyed after them.
  qeltest::ScopedPlatformRoot root_;
  qeltest::TempDir dir_;
  std::string ini_path_;
  std::unique_ptr<formstest::FileIniSection> ini_;
};

}  // namespace

TEST(WndPosText, ParsesFieldsAndTheDpiField) {
  // The DPI prefix is a field of its own, followed by state, left, top, width and height.
  // FormatWndPos writes them in the same order, so the text round-trips.
  TWndPosText p = ParseWndPos(u"DPI144,2,-10,20,900,700");
  EXPECT_EQ(p.Dpi, 144);
  EXPECT_EQ(p.State, 2);
  EXPECT_EQ(p.Left, -10);
  EXPECT_EQ(p.Width, 900);
  EXPECT_EQ(p.Height, 700);
  EXPECT_EQ(FormatWndPos(144, 2, -10, 20, 900, 700), u"DPI144,2,-10,20,900,700");

  // Without the prefix the first field is the state. A field that is no number, or is missing,
  // stays empty rather than becoming 0.
  p = ParseWndPos(u"0,1,2,x");  // without the DPI field; the width is no number, the height missing
  EXPECT_FALSE(p.Dpi.has_value());
  EXPECT_EQ(p.Top, 2);
  EXPECT_FALSE(p.Width.has_value());
  EXPECT_FALSE(p.Height.has_value());
  // An empty text yields no fields at all.
  EXPECT_FALSE(ParseWndPos(u"").State.has_value());

  // A DPI of 0, below 0 or no number counts as the current one.
  for (const char16_t* text : {u"DPI0,0,1,2,3,4", u"DPI-96,0,1,2,3,4", u"DPIx,0,1,2,3,4", u"0,1,2,3,4"}) {
    // 120 stands for the current resolution here. The stored DPI wins only when it is a positive
    // number, as DPI144 below shows.
    EXPECT_EQ(EffectiveDpi(ParseWndPos(text), 120), 120) << formstest::U8(text);
  }
  EXPECT_EQ(EffectiveDpi(ParseWndPos(u"DPI144,0"), 120), 144);

  String layout = u"DPI96,3,100,50";
  int32_t dpi = 0;
  // ReadDpiField strips the leading DPI field from the text and hands back its value. A second
  // call finds no prefix, returns false and leaves the text unchanged.
  EXPECT_TRUE(ReadDpiField(layout, dpi, true));
  EXPECT_EQ(dpi, 96);
  EXPECT_EQ(layout, u"3,100,50");
  EXPECT_FALSE(ReadDpiField(layout, dpi, true));
  EXPECT_EQ(layout, u"3,100,50");
}

TEST_F(FormHandlerTest, ClosedAt144StoresItsDpiAndOpenedAt96RescalesTheWidth) {
  {
    ScopedFakeMonitors monitors({OneMonitor(144)});
    auto form = Open();
    EXPECT_EQ(form->PixelsPerInch(), 144);  // laid out for its monitor
    // The 400 designed at 96 becomes 400 * 144 / 96 = 600.
    EXPECT_EQ(form->Width(), 600);
    form->SetWidth(900);
    form->Close();
    // Width and height are saved in pixels of the current resolution, so the designed 300 becomes
    // 450. Left and top stay at 50 and 60, unscaled.
    EXPECT_EQ(Stored(), "DPI144,0,50,60,900,450");
  }
  ScopedFakeMonitors monitors({OneMonitor(96)});
  // Only the width is restored, so it comes back as 900 * 96 / 144 = 600. Height and position keep
  // their design values.
  auto form = Open({asSaveWidth});
  EXPECT_EQ(form->PixelsPerInch(), 96);
  EXPECT_EQ(form->Width(), 600);
  EXPECT_EQ(form->Height(), 300);  // height not chosen: designed
  EXPECT_EQ(form->Left(), 50);
}

TEST_F(FormHandlerTest, LeftAndTopAreNeverRescaled) {
  ScopedFakeMonitors monitors({OneMonitor(96)});
  // Stored at 144: only the size is scaled by 96 / 144, turning 900 x 450 into 600 x 300. The 300,
  // 200 position is taken as it stands.
  Store("DPI144,0,300,200,900,450");
  auto form = Open();
  EXPECT_EQ(form->BoundsRect(), TRect::FromBounds(300, 200, 600, 300));
}

TEST_F(FormHandlerTest, AFieldCountsOnlyWhenNumericAndItsOptionSet) {
  ScopedFakeMonitors monitors({OneMonitor(96)});
  struct Case {
    const char* stored;
    TQELSaveSizeOpts options;
    TRect expected;
  };
  // Each field is applied on its own. A non-numeric one keeps its design value (50 left, 400 wide)
  // while its numeric neighbours are still used. asSavePos covers left and top together, and
  // asSaveWndState moves nothing. A DPI of 0, x or -1 counts as 96, so 500 is taken unscaled.
  const Case cases[] = {
      {"DPI96,0,abc,200,x,250", kAll, TRect::FromBounds(50, 200, 400, 250)},
      {"DPI96,0,10,20,500,250", {asSaveHeight}, TRect::FromBounds(50, 60, 400, 250)},
      {"DPI96,0,10,20,500,250", {asSavePos}, TRect::FromBounds(10, 20, 400, 300)},
      {"DPI96,0,10,20,500,250", {asSaveWndState}, TRect::FromBounds(50, 60, 400, 300)},
      {"DPI96,0,10,20", kAll, TRect::FromBounds(10, 20, 400, 300)},
      {"DPI0,0,10,20,500,250", {asSaveWidth}, TRect::FromBounds(50, 60, 500, 300)},
      {"DPIx,0,10,20,500,250", {asSaveWidth}, TRect::FromBounds(50, 60, 500, 300)},
      {"DPI-1,0,10,20,500,250", {asSaveWidth}, TRect::FromBounds(50, 60, 500, 300)},
      {"garbage", kAll, TRect::FromBounds(50, 60, 400, 300)},
  };
  // Store rewrites the file before each open, so no case sees a position saved by an earlier form.
  for (const Case& c : cases) {
    Store(c.stored);
    auto form = Open(c.options);
    EXPECT_EQ(form->BoundsRect(), c.expected) << c.stored;
  }
}

TEST_F(FormHandlerTest, AStoredMinimisedStateOpensNormalAMaximisedOneMaximised) {
  ScopedFakeMonitors monitors({OneMonitor(96)});
  // State 1 is restored as normal rather than minimised; state 2 is restored as maximised.
  Store("DPI96,1,10,20,500,250");
  EXPECT_EQ(Open()->WindowState(), wsNormal);
  Store("DPI96,2,10,20,500,250");
  EXPECT_EQ(Open()->WindowState(), wsMaximized);
  // The file still holds state 2, but without asSaveWndState it is ignored.
  EXPECT_EQ(Open({asSavePos})->WindowState(), wsNormal);  // the state is not chosen
}

TEST_F(FormHandlerTest, EmptySaveOptionsLeaveTheIniBytesAlone) {
  // The comment line and the second section let the check cover the whole file byte for byte, not
  // just WndPos.
  const std::string bytes = "; Fenster\r\n[TestForm]\r\nWndPos=DPI96,0,10,20,500,250\r\n[Other]\r\nx=1\r\n";
  qeltest::WriteFileBytes(ini_path_, bytes);
  auto form = Open({});
  EXPECT_EQ(form->BoundsRect(), TRect::FromBounds(50, 60, 400, 300));  // nothing read
  // Shown and then given new bounds, so that a save would have something new to write.
  formstest::ShowAndWait(form.get());
  form->SetBounds(70, 80, 420, 330);
  form->Close();
  EXPECT_FALSE(form->QELFormHandler->SavingActive());
  EXPECT_EQ(qeltest::ReadFileBytes(ini_path_), bytes);
}

TEST_F(FormHandlerTest, NoIniFileShowsTheMessageOncePerWindow) {
  BoxRecorder boxes;
  // With no ini section, the handler reports the gap in a message box owned by the form's window.
  auto first = std::unique_ptr<TestForm>(CreateForm<TestForm>(nullptr, nullptr, TQELSaveSizeOpts{asSavePos}));
  // Running the position handling again for the same form adds no box. The second form below gets
  // its own box, hence two in all.
  first->QELFormHandler->handleWindowPositions();  // asked again: no second box
  auto second = std::unique_ptr<TestForm>(CreateForm<TestForm>(nullptr, nullptr, TQELSaveSizeOpts{asSavePos}));
  ASSERT_EQ(boxes.boxes.size(), 2u);
  for (const auto& box : boxes.boxes) {
    EXPECT_EQ(box.text, u"IniFile not defined for FormSave");
    EXPECT_EQ(box.caption, u"");
  }
  EXPECT_EQ(boxes.boxes[0].owner, HandleOf(first.get()));
  EXPECT_FALSE(first->QELFormHandler->SavingActive());
  first->Close();  // nothing to save, nothing raised
}

TEST_F(FormHandlerTest, AStoredPositionBeyondTheWorkAreaIsPulledBackNeverWhollyOff) {
  ScopedFakeMonitors monitors({OneMonitor(96)});  // work area 0,0 .. 1920,1040
  struct Case {
    const char* stored;
    TRect expected;
  };
  // With one monitor the limits are its work area, 1920 x 1040. A left of 2500, past the right
  // limit, puts the right edge on it: 1920 - 400 = 1520. A top past the bottom gives 1040 - 300 =
  // 740. A form that starts before the limit, or is wider than the area, starts 5 pixels inside
  // it. A form still overlapping the area keeps its place.
  const Case cases[] = {
      {"DPI96,0,2500,2000,400,300", TRect::FromBounds(1520, 740, 400, 300)},  // right and bottom edge on the limit
      {"DPI96,0,1700,900,400,300", TRect::FromBounds(1700, 900, 400, 300)},   // partly visible: kept
      {"DPI96,0,-300,-20,400,300", TRect::FromBounds(5, 5, 400, 300)},        // before the limit: limit + 5
      {"DPI96,0,3000,100,2500,300", TRect::FromBounds(5, 100, 2500, 300)},    // larger than the area: limit + 5
  };
  for (const Case& c : cases) {
    Store(c.stored);
    EXPECT_EQ(Open()->BoundsRect(), c.expected) << c.stored;
  }
}

TEST_F(FormHandlerTest, WithTwoMonitorsTheLimitsAreTheNearestOnesBoundsNotItsWorkArea) {
  // The second monitor lies to the right of the first and is 1280 x 1024, with a work area 40
  // pixels shorter.
  ScopedFakeMonitors monitors({{0, TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, 96, true},
                               {0, TRect{1920, 0, 3200, 1024}, TRect{1920, 0, 3200, 984}, 96, false}});
  // A top of 1050 passes the first work area's bottom (1040) but not its bounds' bottom (1080), so
  // it is kept.
  Store("DPI96,0,100,1050,400,100");  // below the first monitor's work area, on its bounds
  EXPECT_EQ(Open()->BoundsRect(), TRect::FromBounds(100, 1050, 400, 100));
  // The second monitor's right edge is 3200, so left becomes 3200 - 400 = 2800.
  Store("DPI96,0,3300,100,400,300");  // beyond the second monitor's right edge
  EXPECT_EQ(Open()->BoundsRect(), TRect::FromBounds(2800, 100, 400, 300));
  Store("DPI96,0,2000,1100,400,300");  // below the second: its bottom bound 1024
  EXPECT_EQ(Open()->BoundsRect(), TRect::FromBounds(2000, 724, 400, 300));
}

// The stored position lies on a monitor of another resolution: the form is
// laid out for it, sized again from its design and placed on that monitor.
TEST_F(FormHandlerTest, AStoredPositionOnAMonitorOfAnotherResolutionRescalesTheForm) {
  ScopedFakeMonitors monitors({{0, TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, 96, true},
                               {0, TRect{1920, 0, 4800, 1620}, TRect{1920, 0, 4800, 1580}, 144, false}});
  // Left 2000 falls on the 144 monitor, so the form is laid out at 144 and 400 x 300 becomes 600 x
  // 450. DialogPosition then centres it on that monitor's work area; for example, left is 1920 +
  // 2880 / 2 - 600 / 2 = 3060.
  Store("DPI96,0,2000,100,400,300");
  auto form = Open();
  EXPECT_EQ(form->PixelsPerInch(), 144);
  EXPECT_EQ(form->Width(), 600);
  EXPECT_EQ(form->Height(), 450);
  const TPoint centred = DialogPosition(TRect{1920, 0, 4800, 1580}, 600, 450, TRect{1920, 0, 4800, 1580});
  EXPECT_EQ(form->Left(), centred.X);
  EXPECT_EQ(form->Top(), centred.Y);
}

TEST(FormPlacement, DialogPositionArithmetic) {
  const TRect work{0, 0, 1920, 1040};
  // X is the rectangle's centre less half the dialog's width: 100 + 800 / 2 - 400 / 2 = 300.
  EXPECT_EQ(DialogPosition(TRect::FromBounds(100, 100, 800, 600), 400, 300, work).X, 300);
  EXPECT_EQ(DialogPosition(TRect::FromBounds(100, 100, 800, 600), 400, 300, work).Y, 226);
  // A dialog larger than the work area is pushed left and up until its right and bottom edges meet
  // the work area's, which leaves negative coordinates.
  const TPoint large = DialogPosition(TRect::FromBounds(100, 100, 800, 600), 2000, 1100, work);
  EXPECT_EQ(large.X, 1920 - 2000);  // right edge on the work area's
  EXPECT_EQ(large.Y, 1040 - 1100);
  // Centred on a 100-pixel square at the origin, the dialog would start at 50 - 200 = -150, so it
  // is raised to the work area's left and top.
  const TPoint left = DialogPosition(TRect::FromBounds(0, 0, 100, 100), 400, 300, work);
  EXPECT_EQ(left.X, 0);  // raised to the work area's left
  EXPECT_EQ(left.Y, 0);
  // Halves are cut towards zero.
  EXPECT_EQ(DialogPosition(TRect::FromBounds(0, 0, 801, 601), 401, 301, TRect{}).X, 400 - 200);
}

TEST(FormPlacement, ADialogIsPlacedOverItsOwnerInsideTheWorkArea) {
  ScopedFakeMonitors monitors({OneMonitor(96)});
  auto owner = std::make_unique<TForm>();
  owner->SetBounds(100, 100, 800, 600);
  auto* dialog = new TForm(owner.get());
  dialog->SetBounds(0, 0, 400, 300);
  // CalcDlgWindowSizes is static and works on a plain TForm. It centres over the dialog's owner,
  // giving the same numbers as DialogPosition above.
  TQELFormHandler::CalcDlgWindowSizes(dialog);
  EXPECT_EQ(dialog->Left(), 300);
  EXPECT_EQ(dialog->Top(), 226);

  // A form larger than the work area aligns to its right and bottom edges.
  ScopedFakeMonitors small({{0, TRect{0, 0, 1024, 768}, TRect{0, 0, 1024, 728}, 96, true}});
  // The owner stays at 100, 100, but the 1200 x 900 dialog is wider and taller than the new 1024 x
  // 728 work area, so the right and bottom edges decide.
  dialog->SetBounds(0, 0, 1200, 900);
  TQELFormHandler::CalcDlgWindowSizes(dialog);
  EXPECT_EQ(dialog->Left(), 1024 - 1200);
  EXPECT_EQ(dialog->Top(), 728 - 900);

  // Without an owner: over the main form.
  auto lonely = std::make_unique<TForm>();
  lonely->SetBounds(0, 0, 200, 100);
  // With no owner the main form is used: 100 + 800 / 2 - 200 / 2 = 400.
  TForm::SetMainForm(owner.get());
  TQELFormHandler::CalcDlgWindowSizes(lonely.get());
  EXPECT_EQ(lonely->Left(), 100 + 400 - 100);
  // Reset so that later tests find no main form set.
  TForm::SetMainForm(nullptr);
}

TEST_F(FormHandlerTest, ADialogAtTheScreenCentreWithoutSavingIsPlacedOverItsOwner) {
  ScopedFakeMonitors monitors({OneMonitor(96)});
  auto owner = std::make_unique<TForm>();
  owner->SetBounds(100, 100, 800, 600);
  struct Dialog : TQELPUrForm {
    // No ini section or save options are given, so the stored position plays no part in where it
    // is placed.
    explicit Dialog(TComponent* owner) : TQELPUrForm(owner) {
      SetBorderStyle(bsDialog);
      SetPosition(poScreenCenter);
      SetBounds(0, 0, 400, 300);
    }
  };
  auto* dialog = CreateForm<Dialog>(owner.get());
  EXPECT_EQ(dialog->Left(), 300);
  EXPECT_EQ(dialog->Top(), 226);
  // After placing it over the owner, the handler has replaced poScreenCenter with poDesigned.
  EXPECT_EQ(dialog->Position(), poDesigned);
}

TEST(FormScaling, SizeableFormsScaleOnceToTheirFontHeight) {
  // A font whose cell height is 16 pixels.
  QFont font(QStringLiteral("DejaVu Sans"));
  // Searches pixel sizes 8 to 39 for one whose line height is 16. The assert below stops the test
  // when the installed font offers none.
  int pixel_size = 8;
  for (; pixel_size < 40; ++pixel_size) {
    font.setPixelSize(pixel_size);
    if (QFontMetrics(font).height() == 16) break;
  }
  ASSERT_EQ(QFontMetrics(font).height(), 16);
  struct Sizeable : TQELPUrForm {
    Sizeable(const QFont& font, TFormBorderStyle border) {
      setFont(font);
      SetBorderStyle(border);
      SetBounds(0, 0, 390, 300);
    }
  };
  // A sizeable form is scaled by the font height against 13: 390 * 16 / 13 = 480 wide.
  auto* form = CreateForm<Sizeable>(font, bsSizeable);
  // The expected height is the caption height plus MulDiv(300, 16, 13), which is 369, less 19.
  const int expected_height = CaptionHeight() + MulDiv(300, 16, 13) - 19;
  EXPECT_EQ(form->Width(), 480);
  EXPECT_EQ(form->Height(), expected_height);
  // A second call leaves the size as it is, so the scaling is applied only once per form.
  form->QELFormHandler->scaleWindowSize();  // once only
  EXPECT_EQ(form->Width(), 480);
  EXPECT_EQ(form->Height(), expected_height);
  delete form;

  // A sizeable tool window is scaled the same way as a sizeable form.
  auto* tool = CreateForm<Sizeable>(font, bsSizeToolWin);
  EXPECT_EQ(tool->Width(), 480);
  delete tool;
  // Forms with fixed-size borders are not scaled at all.
  for (TFormBorderStyle border : {bsDialog, bsSingle, bsToolWindow}) {
    auto* fixed = CreateForm<Sizeable>(font, border);
    EXPECT_EQ(fixed->Width(), 390) << border;
    EXPECT_EQ(fixed->Height(), 300) << border;
    delete fixed;
  }
}

TEST_F(FormHandlerTest, CloseHookRunsTheFormsOwnHandlerFirstAndSavesOnHideAndFree) {
  ScopedFakeMonitors monitors({OneMonitor(96)});
  struct Case {
    TCloseAction action;
    bool saves;
  };
  // Only caHide and caFree save; caNone and caMinimize leave the stored position empty.
  for (const Case c : {Case{caNone, false}, Case{caHide, true}, Case{caFree, true}, Case{caMinimize, false}}) {
    // Reset to an empty section so that each case starts with nothing stored.
    qeltest::WriteFileBytes(ini_path_, "[TestForm]\r\n");
    auto* form = CreateForm<TestForm>(nullptr, ini_.get(), kAll);
    // The reference turns null when the form is destroyed, which is how the caFree case is told
    // apart.
    TComponentRef<TestForm> ref(form);
    formstest::ShowAndWait(form);
    form->SetBounds(70, 80, 420, 330);
    std::string stored_when_own_ran = "unset";
    // Fills the hook's own-handler slot. Reading Stored inside it shows whether the save had
    // already happened when it ran.
    form->QELFormHandler->QEL_OnClose = [&](TForm*, TCloseAction& action) {
      stored_when_own_ran = Stored();
      action = c.action;
    };
    form->Close();
    EXPECT_EQ(stored_when_own_ran, "") << c.action;  // the own handler ran before anything was saved
    EXPECT_EQ(Stored(), c.saves ? "DPI96,0,70,80,420,330" : "") << c.action;
    // Processing the posted deferred deletes destroys the form closed with caFree; the forms from
    // the other cases survive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ref.Get() == nullptr, c.action == caFree);
    // Deletes the forms that survived. For caFree, Get returns null and delete does nothing.
    delete ref.Get();
  }
}

TEST_F(FormHandlerTest, AFormsOwnCloseHandlerIsKeptAndAThrowingOneIsSwallowed) {
  ScopedFakeMonitors monitors({OneMonitor(96)});
  struct OwnClose : TestForm {
    OwnClose(TUrExtIniFile* ini) : TestForm(nullptr, ini, kAll) {
      // Set in the constructor. The hook keeps it in QEL_OnClose and calls it from there, as the
      // assert below shows.
      OnClose = [](TForm*, TCloseAction&) { throw std::runtime_error("own handler failed"); };
    }
  };
  BoxRecorder boxes;
  std::unique_ptr<OwnClose> form(CreateForm<OwnClose>(ini_.get()));
  ASSERT_TRUE(form->QELFormHandler->QEL_OnClose);  // the form's handler, kept by the hook
  formstest::ShowAndWait(form.get());
  // The exception is swallowed without a message box. Closing goes on to hide the form and save
  // its design geometry.
  form->Close();
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(form->isVisible());  // the default action went on
  EXPECT_EQ(Stored(), "DPI96,0,50,60,400,300");
}

// No fake monitors are installed here, so the form is placed on the platform's own screen.
TEST_F(FormHandlerTest, OffscreenAFormMovedResizedAndClosedOpensAgainWithTheSameGeometry) {
  TRect closed;
  {
    auto form = Open();
    formstest::ShowAndWait(form.get());
    form->move(120, 130);
    form->resize(500, 350);
    // The short wait lets the move and resize events reach the form before its bounds are read.
    QTest::qWait(10);
    closed = form->BoundsRect();
    ASSERT_EQ(closed, TRect::FromBounds(120, 130, 500, 350));
    // The default action hides the form and saves its geometry. The unique pointer still owns the
    // form and deletes it at the end of the block.
    form->Close();
    EXPECT_FALSE(form->isVisible());
  }
  auto again = Open();
  formstest::ShowAndWait(again.get());
  EXPECT_EQ(again->BoundsRect(), closed);
  again->Close();
}

TEST(FormDpiWalk, ControlBarControlsAreLaidFivePixelsApartAndImageListsRescaled) {
  struct WithBars : TQELPUrForm {
    WithBars() {
      // Three buttons sit in a control bar at x 10, 17 and 300, with widths 61, 61 and 90, so the
      // first two overlap.
      bar = new TControlBar(this, this);
      bar->setGeometry(0, 30, 400, 40);
      for (int x : {10, 17, 300}) {
        auto* b = new QPushButton(bar);
        b->setGeometry(x, 2, 60 + x / 10, 20);
      }
      images = new TImageList(this, 16, 16);
      QPixmap image(16, 16);
      image.fill(Qt::blue);
      images->Add(image);
    }
    TControlBar* bar;
    TImageList* images;
  };
  std::unique_ptr<WithBars> form(CreateForm<WithBars>());
  // true marks a resolution change. The bar's controls are laid out again from the first one's
  // place, each 5 pixels after the previous one's right edge. The 16-pixel image list becomes 16 *
  // 144 / 96 = 24.
  form->QELFormHandler->doScaleForLargeDPIAwarness(96, 144, true);
  const std::vector<QWidget*> controls = form->bar->Controls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0]->x(), 10);  // the first keeps its place
  EXPECT_EQ(controls[1]->x(), controls[0]->x() + controls[0]->width() + 5);
  EXPECT_EQ(controls[2]->x(), controls[1]->x() + controls[1]->width() + 5);
  EXPECT_EQ(form->images->Width(), 24);
  EXPECT_EQ(form->images->Image(0).size(), QSize(24, 24));
  // Scaling back to 96 returns the list to its 16-pixel size.
  form->QELFormHandler->doScaleForLargeDPIAwarness(144, 96, true);
  EXPECT_EQ(form->images->Width(), 16);
}

TEST(FormDpiWalk, WithoutADpiChangeOwnedFormsAreLaidOutForTheNewResolution) {
  std::unique_ptr<TQELPUrForm> form(CreateForm<TQELPUrForm>());
  auto* inner = new TForm(form.get());
  inner->SetBounds(0, 0, 200, 100);
  auto* child = new QWidget(inner);
  child->setGeometry(10, 10, 40, 20);
  // With a DPI change, owned forms are left at 96. Only without one are they laid out for 144: the
  // width of 200 becomes 300 and the child's geometry grows by half.
  form->QELFormHandler->doScaleForLargeDPIAwarness(96, 144, true);
  EXPECT_EQ(inner->PixelsPerInch(), 96);  // a DPI change: Qt has scaled the windows already
  form->QELFormHandler->doScaleForLargeDPIAwarness(96, 144, false);
  EXPECT_EQ(inner->PixelsPerInch(), 144);
  EXPECT_EQ(inner->Width(), 300);
  EXPECT_EQ(child->geometry(), QRect(15, 15, 60, 30));
}

TEST(FormDpiWalk, ScaleImageListForPPIKeepsAMasterAndRebuildsFromIt) {
  TImageList list(nullptr, 16, 16);
  QImage drawn(16, 16, QImage::Format_ARGB32);
  drawn.fill(Qt::transparent);
  // Only the top-left 8 x 8 quarter is red and the rest stays transparent, so the scaling can be
  // checked at both corners.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) drawn.setPixelColor(x, y, Qt::red);
  }
  list.Add(QPixmap::fromImage(drawn));
  // At 96 with no master nothing has been scaled yet, so no master is made.
  ScaleImageListForPPI(&list, 96);  // at 96 without a master: nothing to do
  EXPECT_EQ(list.MasterCopy(), nullptr);

  // The first scale away from 96 keeps the original images as a master, then resizes the list to
  // 24 x 24.
  ScaleImageListForPPI(&list, 144);
  ASSERT_NE(list.MasterCopy(), nullptr);
  EXPECT_EQ(list.Width(), 24);
  EXPECT_EQ(list.Height(), 24);
  const QImage big = list.Image(0).toImage();
  EXPECT_EQ(big.size(), QSize(24, 24));
  EXPECT_EQ(big.pixelColor(2, 2), QColor(Qt::red));  // stretched: the red quarter is 12 pixels wide
  EXPECT_EQ(big.pixelColor(20, 20).alpha(), 0);

  // Back at 96 the list is rebuilt from the master, so the image equals the drawn one rather than
  // a twice-resampled copy. The master still holds one image, not a second copy.
  ScaleImageListForPPI(&list, 96);
  EXPECT_EQ(list.Width(), 16);
  EXPECT_EQ(list.Image(0).toImage().convertToFormat(QImage::Format_ARGB32), drawn);  // the master again
  EXPECT_EQ(list.MasterCopy()->Count(), 1);
}

TEST(FormDpiWalk, AFormWithoutMonitorShowsMonitorNull) {
  // An empty monitor list, so the form finds no monitor to lay itself out for.
  ScopedFakeMonitors none({});
  std::unique_ptr<TQELPUrForm> form(CreateForm<TQELPUrForm>());
  form->SetName(u"FrmTest");
  form->SetCaption(u"Test");
  BoxRecorder boxes;
  // The message box's caption is the form's caption and its name, joined by a slash.
  form->QELFormHandler->doScaleForLargeDPIAwarness(96, 0, false);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, u"Monitor == NULL");
  EXPECT_EQ(boxes.boxes[0].caption, u"Test/FrmTest");
}

TEST(FormHandlerLook, ShownHandlersAddTheSystemMenuEntryAndHiddenOnesRemoveIt) {
  TQELApplication* app = TQELApplication::Instance();
  // The application holds this setting for the whole process, so tests that switch it on switch it
  // off again before they end.
  ASSERT_FALSE(app->ShowFormHandler());  // hidden at start
  std::unique_ptr<TQELPUrForm> form(CreateForm<TQELPUrForm>());
  EXPECT_EQ(form->SystemMenu().Count(), 0);
  EXPECT_TRUE(form->QELFormHandler->isHidden());
  // Switching it on also reaches existing forms: this form's system menu gains a ShortChars entry
  // and a separator.
  app->SetShowFormHandler(true);
  ASSERT_EQ(form->SystemMenu().Count(), 2);
  EXPECT_EQ(form->SystemMenu().Entries()[0], (TSystemMenuEntry{kSysCmdShortChars, u"ShortChars prüfen", false}));
  EXPECT_TRUE(form->SystemMenu().Entries()[1].Separator);
  std::unique_ptr<TQELPUrForm> later(CreateForm<TQELPUrForm>());
  EXPECT_FALSE(later->QELFormHandler->isHidden());  // new handlers take the setting

  {
    BoxRecorder boxes;
    formstest::ShowAndWait(form.get());
    // Choosing the entry on the shown form runs the check, which is reported in one box captioned
    // Doppelte ShortChars.
    EXPECT_TRUE(form->SystemMenu().Choose(kSysCmdShortChars));
    EXPECT_EQ(boxes.CountCaption(u"Doppelte ShortChars"), 1);
  }
  app->SetShowFormHandler(false);
  EXPECT_EQ(form->SystemMenu().Count(), 0);
  // The application keeps a list of the live handlers. Destroying the later form removes its
  // handler from that list.
  EXPECT_EQ(app->FormHandlers().size(), 2u);
  later.reset();
  EXPECT_EQ(app->FormHandlers().size(), 1u);
}

TEST(FormHandlerLook, AFormWithItsHandlerShownIsSavedAsPngWithTheRedQel) {
  TQELApplication::Instance()->SetShowFormHandler(true);
  std::unique_ptr<TQELPUrForm> form(CreateForm<TQELPUrForm>());
  form->SetBounds(40, 40, 240, 120);
  // The handler is a child widget, placed at 8, 8 inside the form.
  form->QELFormHandler->move(8, 8);
  formstest::ShowAndWait(form.get());
  const QImage saved = formstest::SavePicture(form.get(), "form_handler");
  ASSERT_FALSE(saved.isNull());
  const QRect handler = form->QELFormHandler->geometry();
  int red = 0;
  int red_outside = 0;
  // Counts strongly red pixels, split by whether they lie inside the handler's geometry. The
  // picture's pixels are compared in the same coordinates as that geometry.
  for (int y = 0; y < saved.height(); ++y) {
    for (int x = 0; x < saved.width(); ++x) {
      const QColor c = saved.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 80 && c.blue() < 80) (handler.contains(x, y) ? red : red_outside)++;
    }
  }
  EXPECT_GT(red, 10);  // the text "QEL" in red
  EXPECT_EQ(red_outside, 0);
  // Switched off again so that other tests start with the handlers hidden.
  TQELApplication::Instance()->SetShowFormHandler(false);
}

TEST(FormHandlerMdi, ActivationFiresTheEventsAndTheApplicationsChange) {
  struct Child : TQELPUrForm {
    Child() { SetFormStyle(fsMDIChild); }
  };
  std::string events;
  // Captures events by reference, so the callback is cleared at the end of the test, before events
  // goes out of scope.
  TQELApplication::Instance()->OnControlHasChanged = [&](TComponent*) { events += "changed "; };
  std::unique_ptr<Child> child(CreateForm<Child>());
  EXPECT_EQ(events, "changed ");  // after construction an MDI child reports its change
  events.clear();
  child->QELFormHandler->OnMDIActivate = [&](TForm*) { events += "activate "; };
  child->QELFormHandler->OnMDIDeActivate = [&](TForm*) { events += "deactivate "; };
  const intptr_t self = static_cast<intptr_t>(HandleOf(child.get()));
  // Activation passes 0 as wParam and the child's own handle as lParam. The handler fires
  // OnMDIActivate first, then the application's change event.
  SendWindowMessage(child.get(), kWmMdiActivate, 0, self);
  EXPECT_EQ(events, "activate changed ");
  events.clear();
  // With the parameters swapped, the child's handle as wParam, the message deactivates the child.
  SendWindowMessage(child.get(), kWmMdiActivate, self, 0);
  EXPECT_EQ(events, "deactivate changed ");
  TQELApplication::Instance()->OnControlHasChanged = nullptr;
}
