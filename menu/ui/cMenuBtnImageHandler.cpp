/*
 * Puts images on a window's buttons, choosing between a vector path and a bitmap path by the file
 * extension. A vector image is loaded once into the SVG collection and entered in the virtual
 * image list. Its list index is kept by upper-case name in FImgIndexes, so later buttons and DPI
 * changes reuse it. A bitmap is read and stretched again on every call. Both paths fetch bytes
 * through the current data loader and turn device pixels into Qt's logical size before setting the
 * icon size.
 */
#include "menu/ui/cMenuBtnImageHandler.h"

#include <QImage>
#include <QPixmap>

#include "core/base/Exception.h"
#include "core/config/QELInFGl.h"
#include "core/streams/TStream.h"
#include "core/strings/Paths.h"
#include "core/text/case_map.h"
#include "core/text/codec.h"
#include "menu/loader/DataLoader.h"
#include "menu/loader/DataLoaderOptions.h"
#include "platform/qt/message_box.h"
#include "platform/ui_hooks.h"

using platform::qt::TForm;

namespace {

constexpr const char16_t* kNotFound = u"Bitmap not found !";

// The bytes of "MENUDATA\<name>" under the program folder, through the
// current data loader.
QByteArray LoadImageFile(const String& ImageName) {
  // A missing loader throws, and the define methods catch it and show their box like any other
  // load failure.
  cDataLoader* loader = cDataLoader::getDataLoader();
  if (loader == nullptr) throw Exception(u"No data loader for " + ImageName);
  TMemoryStream stream;
  loader->loadFile(1, JoinConfigPath(cDataLoaderOptions::getInstance().FMapRoot, u"MENUDATA\\" + ImageName), stream);
  return QByteArray(reinterpret_cast<const char*>(stream.Memory()), static_cast<qsizetype>(stream.Size()));
}

// The program's own Exception carries a String message; any other std::exception only has UTF-8
// text from what().
String ErrorText(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->Message();
  return Utf8ToUnicode(e.what());
}

// A size in device pixels as the logical size Qt lays the button out in.
QSize LogicalSize(const TForm* Window, QSize DeviceSize) {
  // Example: at a device pixel ratio of 2, a 64 x 64 device-pixel image lays out as 32 x 32.
  const qreal ratio = Window->devicePixelRatioF();
  return QSize(qRound(DeviceSize.width() / ratio), qRound(DeviceSize.height() / ratio));
}

}  // namespace

// Members initialise in declaration order, so the collection exists before the image list that is
// given it.
cMenuBtnImageHandler::cMenuBtnImageHandler(TForm* Window)
    : FSVGIconImageCollection(new cSVGIconImageCollection(Window)),
      FVirtualImageList(new cVirtualImageList(Window, FSVGIconImageCollection, kImageSize, kImageSize)) {}

bool cMenuBtnImageHandler::IsVectorImage(const String& ImageName) {
  return UpperCase(ExtractFileExt(ImageName)) == u".SVG";
}

int cMenuBtnImageHandler::ImageIndex(const String& ImageName) const {
  auto it = FImgIndexes.find(UpperCase(ImageName));
  return it != FImgIndexes.end() ? it->second : -1;
}

void cMenuBtnImageHandler::defineButtonImage(TForm* Window, QAbstractButton* Button, const String& ImageName) {
  if (IsVectorImage(ImageName)) defineVectorImage(Window, Button, ImageName, Window->PixelsPerInch());
  else defineBitmap(Window, Button, ImageName, Window->PixelsPerInch());
}

void cMenuBtnImageHandler::afterMonitorDpiChanged(TForm* Window, QAbstractButton* Button, const String& ImageName,
                                                  int /*OldDPI*/, int NewDPI) {
  if (!IsVectorImage(ImageName)) {
    defineBitmap(Window, Button, ImageName, NewDPI);
    return;
  }
  // The vector image draws itself at any size: only the size changes.
  const int index = ImageIndex(ImageName);
  // A name that was never loaded, or whose load failed, has no icon to resize, so the button is
  // left as it is.
  if (index < 0) return;
  // Example: 144 DPI gives scale 1.5, so the icon is 48 x 48 device pixels.
  const double scale = NewDPI / 96.0;
  Button->setIconSize(LogicalSize(Window, QSize(ScaledPixels(kImageSize, scale), ScaledPixels(kImageSize, scale))));
}

void cMenuBtnImageHandler::defineVectorImage(TForm* Window, QAbstractButton* Button, const String& ImageName,
                                             int PPI) {
  int index = ImageIndex(ImageName);
  // Only a miss loads. The map entry is written only after both the collection and the list took
  // the image, so a failed name is tried again on the next call.
  if (index < 0) {
    try {
      const int item = FSVGIconImageCollection->Add(u"test", LoadImageFile(ImageName));
      if (item < 0) throw Exception(u"No vector image: " + ImageName);
      index = FVirtualImageList->Add(item);
      FImgIndexes[UpperCase(ImageName)] = index;
    } catch (const std::exception&) {
      platform::MessageBox(platform::qt::HandleOf(Window), kNotFound, u"", platform::kMbOk);
      Button->setIcon(QIcon());
      return;
    }
  }
  const double scale = PPI / 96.0;
  Button->setIcon(FVirtualImageList->Icon(index));
  Button->setIconSize(LogicalSize(Window, QSize(ScaledPixels(kImageSize, scale), ScaledPixels(kImageSize, scale))));
}

void cMenuBtnImageHandler::defineBitmap(TForm* Window, QAbstractButton* Button, const String& ImageName, int PPI) {
  try {
    QImage image;
    if (!image.loadFromData(LoadImageFile(ImageName))) throw Exception(u"Bitmap image is not valid");
    const double scale = PPI / 96.0;
    // At scale 1 the image keeps its own size. Otherwise, for example, 32 x 32 at 120 DPI (scale
    // 1.25) becomes 40 x 40.
    if (scale != 1.0) {
      image = image.scaled(ScaledPixels(image.width(), scale), ScaledPixels(image.height(), scale),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap glyph = QPixmap::fromImage(image);
    // The ratio marks the scaled pixels as device pixels, consistent with the LogicalSize
    // conversion of the same size below.
    glyph.setDevicePixelRatio(Window->devicePixelRatioF());
    Button->setIcon(QIcon(glyph));
    Button->setIconSize(LogicalSize(Window, image.size()));
  } catch (const std::exception& e) {
    Button->setIcon(QIcon());
    platform::MessageBox(platform::qt::HandleOf(Window), ErrorText(e), kNotFound,
                         platform::kMbOk | platform::kMbIconInformation);
  }
}
