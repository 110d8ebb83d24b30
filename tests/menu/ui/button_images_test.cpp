// Button images at 96 and 144 pixels per inch: bitmaps scaled (halves to
// even) and loaded again when the resolution changes, vector images shared
// per name and drawn sharp at any size; the boxes of missing images.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <filesystem>

#include "core/text/codec.h"
#include "menu/loader/DataLoaderRegistration.h"
#include "menu/ui/cMenuBtnImageHandler.h"
#include "platform/qt/form.h"
#include "tests/menu/loader/support/loader_fixture.h"
#include "tests/testsupport/message_box_recorder.h"

namespace {

using platform::qt::TForm;

// A 16-by-16 vector square filled red to every edge, so the pixels checked at the far corner of
// each drawn size show whether the image was drawn at that size rather than enlarged from a
// smaller bitmap.
constexpr const char* kRedSquare =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
    "<rect x=\"0\" y=\"0\" width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>";

// Each test gets its own window and handler. SetUp points the options at the program folder with
// "local" before it registers the standard loaders and creates the handler, so the files tests
// write below MENUDATA are the ones the handler loads.
class ButtonImages : public qeltest::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    const String local = u"local";
    UseOptions(ProgDir(), &local);
    registerStandardDataLoaders();
    handler_ = std::make_unique<cMenuBtnImageHandler>(&window_);
  }
  // A bitmap of that size in MENUDATA.
  void Bitmap(const std::string& name, int width, int height) {
    // Builds a blue bitmap in memory and writes it as BMP bytes, so a test can choose any width
    // and height, including odd ones.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "BMP"));
    WriteProgFile("MENUDATA/" + name, bytes.toStdString());
  }
  // Answers an empty QSize when the icon has no sizes, so a missing glyph fails the size
  // comparison instead of reading an empty list.
  static QSize GlyphSize(const QPushButton& button) {
    const QList<QSize> sizes = button.icon().availableSizes();
    return sizes.isEmpty() ? QSize() : sizes.front();
  }
  // Every button here is defined against window_, so the resolution set on window_ just before the
  // call decides the glyph size.
  void Define(QPushButton& button, const String& name) { handler_->defineButtonImage(&window_, &button, name); }

  TForm window_;
  std::unique_ptr<cMenuBtnImageHandler> handler_;
};

TEST_F(ButtonImages, BitmapsAreScaledByTheWindowsResolutionHalvesToEven) {
  struct Case {
    int size, ppi, expected;
  };
  // Each case gives size times ppi over 96: 31 at 144 is 46.5, and halves round to even, so 46; 33
  // gives 49.5, so 50; 32 at 120 gives exactly 40; 16 at 192 gives 32.
  const Case cases[] = {{32, 96, 32}, {32, 144, 48}, {31, 144, 46}, {33, 144, 50}, {32, 120, 40}, {16, 192, 32}};
  for (const Case& c : cases) {
    // Each case gets a file name of its own, so each bitmap is written and loaded anew.
    const std::string name = "B" + std::to_string(c.size) + ".BMP";
    Bitmap(name, c.size, c.size);
    window_.SetPixelsPerInch(c.ppi);
    QPushButton button;
    Define(button, Utf8ToUnicode(name));
    EXPECT_EQ(GlyphSize(button), QSize(c.expected, c.expected)) << c.size << " at " << c.ppi;
    EXPECT_EQ(button.iconSize(), QSize(c.expected, c.expected));
  }
  EXPECT_EQ(handler_->FSVGIconImageCollection->Count(), 0);
}

TEST_F(ButtonImages, AChangeOfResolutionLoadsTheBitmapAgain) {
  Bitmap("btn.bmp", 32, 32);
  window_.SetPixelsPerInch(144);
  QPushButton button;
  Define(button, u"btn.bmp");
  EXPECT_EQ(GlyphSize(button), QSize(48, 48));
  window_.SetPixelsPerInch(96);
  // The handler is given the old and new resolution, 144 then 96; the glyph comes back at 32, the
  // size the 96 case produces.
  handler_->afterMonitorDpiChanged(&window_, &button, u"btn.bmp", 144, 96);
  EXPECT_EQ(GlyphSize(button), QSize(32, 32));
  EXPECT_EQ(button.iconSize(), QSize(32, 32));
}

TEST_F(ButtonImages, VectorImagesOfOneNameShareOneImageDrawnAtAnySize) {
  WriteProgFile("MENUDATA/logo.svg", kRedSquare);
  QPushButton first, second;
  Define(first, u"logo.svg");
  // Both names differ only in letter case, yet only one vector image and one list entry exist, and
  // a third casing still finds index 0.
  Define(second, u"LOGO.SVG");
  EXPECT_EQ(handler_->FSVGIconImageCollection->Count(), 1);
  EXPECT_EQ(handler_->FVirtualImageList->Count(), 1);
  EXPECT_EQ(handler_->FSVGIconImageCollection->Name(0), u"test");
  EXPECT_EQ(handler_->ImageIndex(u"Logo.Svg"), 0);
  // The 16-unit image is shown at 32 pixels at the window's starting resolution, not at the
  // image's own width.
  EXPECT_EQ(first.iconSize(), QSize(32, 32));

  // Scale 1.0 gives 32 pixels and 1.5 gives 48; the centre and the last pixel must both be red.
  for (const auto& [scale, pixels] : {std::pair<double, int>{1.0, 32}, {1.5, 48}}) {
    const QImage image = handler_->FVirtualImageList->Draw(0, scale);
    EXPECT_EQ(image.size(), QSize(pixels, pixels));
    EXPECT_EQ(QColor(image.pixel(pixels / 2, pixels / 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(pixels - 1, pixels - 1)), QColor(Qt::red));  // drawn to the edge, not stretched pixels
  }
  window_.SetPixelsPerInch(144);
  handler_->afterMonitorDpiChanged(&window_, &second, u"LOGO.SVG", 96, 144);
  EXPECT_EQ(second.iconSize(), QSize(48, 48));
  const QImage drawn = second.icon().pixmap(QSize(48, 48)).toImage();
  EXPECT_EQ(drawn.size(), QSize(48, 48));
  EXPECT_EQ(QColor(drawn.pixel(47, 47)), QColor(Qt::red));
  // A button made at 144 gets the 48 at once.
  QPushButton third;
  // A button defined after the change to 144 gets 48 pixels at once, and still no second vector
  // image is made.
  Define(third, u"logo.svg");
  EXPECT_EQ(third.iconSize(), QSize(48, 48));
  EXPECT_EQ(handler_->FSVGIconImageCollection->Count(), 1);
}

TEST_F(ButtonImages, MissingImagesShowTheirBoxAndKeepNothing) {
  Bitmap("old.bmp", 32, 32);
  WriteProgFile("MENUDATA/broken.svg", "<svg this is no image");
  WriteProgFile("MENUDATA/broken.bmp", "no bitmap either");
  // The recorder captures message boxes instead of showing them, so their text, caption and flags
  // can be checked.
  qeltest::ScopedMessageBoxRecorder boxes;
  QPushButton button;
  Define(button, u"old.bmp");
  ASSERT_FALSE(button.icon().isNull());

  // A missing and a broken vector image each give one box with an empty caption and only OK, and
  // both clear the icon old.bmp gave.
  Define(button, u"missing.svg");
  Define(button, u"broken.svg");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  for (const auto& box : boxes.boxes) {
    EXPECT_EQ(box.text, u"Bitmap not found !");
    EXPECT_EQ(box.caption, u"");
    EXPECT_EQ(box.flags, platform::kMbOk);
  }
  EXPECT_TRUE(button.icon().isNull());
  EXPECT_EQ(handler_->FSVGIconImageCollection->Count(), 0);
  EXPECT_TRUE(handler_->FImgIndexes.empty());

  boxes.boxes.clear();
  // old.bmp is defined again so the bitmap failures start from a button with an icon. For bitmaps,
  // "Bitmap not found !" is the caption rather than the text, and the information icon is added.
  Define(button, u"old.bmp");
  Define(button, u"broken.bmp");
  Define(button, u"missing.bmp");
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, u"Bitmap image is not valid");
  EXPECT_NE(boxes.boxes[1].text, u"");
  for (const auto& box : boxes.boxes) {
    EXPECT_EQ(box.caption, u"Bitmap not found !");
    EXPECT_EQ(box.flags, platform::kMbOk | platform::kMbIconInformation);
  }
  EXPECT_TRUE(button.icon().isNull());
}

// Worked: 3 times 1.5 is 4.5, which gives 4; 5 times 1.5 is 7.5, which gives 8; 7 times 1.25 is
// 8.75, which gives 9 by ordinary rounding.
TEST(ScaledPixels, RoundsHalvesToEven) {
  EXPECT_EQ(ScaledPixels(31, 1.5), 46);
  EXPECT_EQ(ScaledPixels(33, 1.5), 50);
  EXPECT_EQ(ScaledPixels(32, 1.5), 48);
  EXPECT_EQ(ScaledPixels(3, 1.5), 4);
  EXPECT_EQ(ScaledPixels(5, 1.5), 8);
  EXPECT_EQ(ScaledPixels(32, 1.25), 40);
  EXPECT_EQ(ScaledPixels(7, 1.25), 9);
}

}  // namespace
