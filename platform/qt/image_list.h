// TImageList: a list of images of one size (a component, as the platform's
// image list), on QPixmap. An image's transparency is its alpha channel
// (the platform's separate mask). The list may own a master copy of itself
// at 96 pixels per inch, from which a scaling routine rebuilds it for
// another resolution.
#pragma once

#include <QPixmap>
#include <memory>
#include <vector>

#include "platform/qt/component.h"

namespace platform::qt {

class TImageList : public TComponent {
 public:
  explicit TImageList(TComponent* AOwner = nullptr, int Width = 16, int Height = 16);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // A new size empties the list.
  void SetSize(int Width, int Height);
  int Count() const { return static_cast<int>(FImages.size()); }
  // Adds the image as it is (the caller sizes it); answers its index.
  int Add(const QPixmap& Image);
  const QPixmap& Image(int Index) const { return FImages.at(static_cast<size_t>(Index)); }
  void Clear() { FImages.clear(); }

  // The master copy kept with the list (nullptr when none).
  TImageList* MasterCopy() const { return FMaster.get(); }
  void SetMasterCopy(std::unique_ptr<TImageList> Master) { FMaster = std::move(Master); }

 private:
  int FWidth;
  int FHeight;
  std::vector<QPixmap> FImages;
  std::unique_ptr<TImageList> FMaster;
};

}  // namespace platform::qt
