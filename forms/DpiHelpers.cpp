/*
 * Rescales image lists from a master copy made the first time, so each rescale starts from the
 * images at their first-seen size and blurring never builds up; the other two functions pass
 * straight on to platform calls.
 */
#include "forms/DpiHelpers.h"

#include <memory>

#include "platform/qt/geometry.h"
#include "platform/qt/metrics.h"
#include "platform/qt/window_message.h"

using platform::qt::TImageList;

namespace {

QPixmap ImageAtSize(const QPixmap& master, int size) {
  if (master.width() == size && master.height() == size) return master;
  return master.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void ScaleImageListForPPI(TImageList* ImageList, int32_t PPI) {
  if (ImageList == nullptr || PPI <= 0) return;
  // A list that has never been scaled and is asked for 96 PPI is left as it is, with no master
  // copy made.
  if (ImageList->MasterCopy() == nullptr && PPI == 96) return;
  if (ImageList->MasterCopy() == nullptr) {
    // The master keeps the images as first seen; every later call scales from it, never from an
    // already scaled list.
    auto master = std::make_unique<TImageList>(nullptr, ImageList->Width(), ImageList->Height());
    for (int i = 0; i < ImageList->Count(); ++i) master->Add(ImageList->Image(i));
    ImageList->SetMasterCopy(std::move(master));
  }
  const TImageList* master = ImageList->MasterCopy();
  // Example: a 16-pixel master at 144 PPI gives MulDiv(16, 144, 96) = 24.
  const int size = platform::qt::MulDiv(master->Width(), PPI, 96);
  // A second call at the same PPI finds the size already in place and leaves the list unchanged.
  if (size <= 0 || size == ImageList->Width()) return;
  // SetSize empties the list; the master copy stays.
  ImageList->SetSize(size, size);
  for (int i = 0; i < master->Count(); ++i) ImageList->Add(ImageAtSize(master->Image(i), size));
}

String CaptionFontName() { return platform::qt::CaptionFontName(); }

void PostTabChange(QObject* PageControl, int32_t TabIndex) {
  platform::qt::PostWindowMessage(PageControl, platform::qt::kWmTabChange, TabIndex, 0);
}
