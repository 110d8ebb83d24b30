/*
 * Stores images in a vector in the order they are added; the list's size is recorded but not
 * enforced on the images.
 */
#include "platform/qt/image_list.h"

namespace platform::qt {

TImageList::TImageList(TComponent* AOwner, int Width, int Height) : TComponent(AOwner), FWidth(Width), FHeight(Height) {}

void TImageList::SetSize(int Width, int Height) {
  // Setting the same size keeps the images; any other size empties the list.
  if (Width == FWidth && Height == FHeight) return;
  FWidth = Width;
  FHeight = Height;
  FImages.clear();
}

int TImageList::Add(const QPixmap& Image) {
  FImages.push_back(Image);
  return Count() - 1;
}

}  // namespace platform::qt
