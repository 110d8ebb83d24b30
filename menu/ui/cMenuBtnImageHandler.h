// The images of the main window's buttons, loaded from "MENUDATA\<name>"
// under the program folder through the current data loader.
//
// By the extension of the name (upper case):
// - ".SVG": a vector image. Each name (without regard to case) is loaded
//   once per window into the window's collection and its image list of
//   32 x 32; buttons of one name share the image. The button shows it at 32
//   pixels times the window's scale (its pixels per inch / 96). An image
//   that cannot be loaded shows the box "Bitmap not found !" (no caption,
//   OK), and nothing is kept for the name.
// - any other: a bitmap (any format QImage reads). At a scale other than 1
//   it is drawn stretched into an image of its width and height times the
//   scale, rounded half to even (32 at 150 % gives 48, 31 gives 46); that is
//   the button's glyph. A failure shows the error's text in a box captioned
//   "Bitmap not found !" (information icon).
// A button whose image fails keeps no image.
//
// After a change of the screen's resolution a bitmap is loaded again at the
// new scale; a vector image is only drawn at the new size.
#pragma once

#include <QAbstractButton>
#include <map>

#include "core/text/text.h"
#include "menu/ui/cSVGIconImageCollection.h"
#include "platform/qt/form.h"

class cMenuBtnImageHandler {
 public:
  static constexpr int kImageSize = 32;

  // The collection and the image list, owned by the window.
  explicit cMenuBtnImageHandler(platform::qt::TForm* Window);

  void defineButtonImage(platform::qt::TForm* Window, QAbstractButton* Button, const String& ImageName);
  void afterMonitorDpiChanged(platform::qt::TForm* Window, QAbstractButton* Button, const String& ImageName,
                              int OldDPI, int NewDPI);

  // The image-list index of a vector image name, -1 when none is kept.
  int ImageIndex(const String& ImageName) const;

  // Fields in the order of the original record.
  std::map<String, int> FImgIndexes;  // upper-case name -> image-list index
  cSVGIconImageCollection* FSVGIconImageCollection;
  cVirtualImageList* FVirtualImageList;

 private:
  void defineVectorImage(platform::qt::TForm* Window, QAbstractButton* Button, const String& ImageName, int PPI);
  void defineBitmap(platform::qt::TForm* Window, QAbstractButton* Button, const String& ImageName, int PPI);
  static bool IsVectorImage(const String& ImageName);
};
