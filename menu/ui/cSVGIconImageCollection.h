// Vector images of a window: a collection of SVG images, and an image list
// of one size on it (the size in pixels at 96 pixels per inch; drawn at any
// scale, so that a screen at 150 % gets sharp 48-pixel images from the 32 of
// the design). Both are components owned by the window.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <memory>
#include <vector>

#include "core/text/text.h"
#include "platform/qt/component.h"

class QSvgRenderer;

class cSVGIconImageCollection : public platform::qt::TComponent {
 public:
  explicit cSVGIconImageCollection(platform::qt::TComponent* AOwner = nullptr);
  ~cSVGIconImageCollection() override;

  // Adds the SVG text under the name; -1 (nothing added) when it is no
  // valid vector image.
  int Add(const String& Name, const QByteArray& Svg);
  int Count() const { return static_cast<int>(FItems.size()); }
  const String& Name(int Index) const { return FItems.at(static_cast<size_t>(Index)).name; }
  // The image drawn into a transparent image of that size.
  QImage Draw(int Index, const QSize& Size) const;
  // An icon that draws the image at whatever size it is asked for.
  QIcon Icon(int Index) const;

 private:
  struct Item {
    String name;
    std::shared_ptr<QSvgRenderer> renderer;
  };
  std::vector<Item> FItems;
};

class cVirtualImageList : public platform::qt::TComponent {
 public:
  cVirtualImageList(platform::qt::TComponent* AOwner, cSVGIconImageCollection* Collection, int Width, int Height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Adds the collection's image; answers the list index.
  int Add(int CollectionIndex);
  int Count() const { return static_cast<int>(FIndexes.size()); }
  // The image at the scale (1 at 96 pixels per inch): the list's width and
  // height times the scale, rounded half to even, in device pixels.
  QImage Draw(int Index, double Scale) const;
  QIcon Icon(int Index) const;

 private:
  platform::qt::TComponentRef<cSVGIconImageCollection> FCollection;
  int FWidth;
  int FHeight;
  std::vector<int> FIndexes;
};

// A size times a scale factor, rounded to the nearest integer, halves to
// even (31 x 1.5 = 46.5 gives 46, 33 x 1.5 = 49.5 gives 50).
int ScaledPixels(int Pixels, double Scale);
