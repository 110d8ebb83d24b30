/*
 * Holds parsed SVG renderers and hands them out as icons or as drawn images. cVirtualImageList
 * maps its own indices to collection indices at one design size. SvgIconEngine shares a renderer
 * through shared_ptr, so an icon and its clones keep the renderer alive alongside the collection
 * item. ScaledPixels turns a design size and a scale into device pixels for the list and for the
 * button handler.
 */
#include "menu/ui/cSVGIconImageCollection.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>

namespace {

// Draws an SVG image at the size the icon is asked for.
class SvgIconEngine : public QIconEngine {
 public:
  explicit SvgIconEngine(std::shared_ptr<QSvgRenderer> renderer) : renderer_(std::move(renderer)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    // The renderer stretches the whole SVG into the rectangle it is given.
    renderer_->render(painter, QRectF(rect));
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pixmap(size);
    // A new QPixmap's content is undefined, so the transparent fill keeps the area the SVG does
    // not paint see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  QIconEngine* clone() const override { return new SvgIconEngine(renderer_); }

 private:
  std::shared_ptr<QSvgRenderer> renderer_;
};

}  // namespace

int ScaledPixels(int Pixels, double Scale) {
  const double exact = Pixels * Scale;
  double rounded = std::round(exact);
  // std::round sends halves away from zero. For an exact half the value is rounded at half size
  // and doubled instead: 46.5 gives 2 × round(23.25) = 46, and 49.5 gives 2 × round(24.75) = 50.
  if (std::fabs(exact - std::trunc(exact)) == 0.5) rounded = 2.0 * std::round(exact / 2.0);
  return static_cast<int>(rounded);
}

cSVGIconImageCollection::cSVGIconImageCollection(platform::qt::TComponent* AOwner) : TComponent(AOwner) {}

cSVGIconImageCollection::~cSVGIconImageCollection() = default;

int cSVGIconImageCollection::Add(const String& Name, const QByteArray& Svg) {
  auto renderer = std::make_shared<QSvgRenderer>(Svg);
  // The renderer of an invalid SVG is dropped here, and nothing is stored.
  if (!renderer->isValid()) return -1;
  FItems.push_back({Name, std::move(renderer)});
  return Count() - 1;
}

QImage cSVGIconImageCollection::Draw(int Index, const QSize& Size) const {
  QImage image(Size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // at() throws std::out_of_range for an index outside the collection.
  FItems.at(static_cast<size_t>(Index)).renderer->render(&painter, QRectF(QPointF(0, 0), QSizeF(Size)));
  return image;
}

QIcon cSVGIconImageCollection::Icon(int Index) const {
  return QIcon(new SvgIconEngine(FItems.at(static_cast<size_t>(Index)).renderer));
}

cVirtualImageList::cVirtualImageList(platform::qt::TComponent* AOwner, cSVGIconImageCollection* Collection, int Width,
                                     int Height)
    : TComponent(AOwner), FCollection(Collection), FWidth(Width), FHeight(Height) {}

int cVirtualImageList::Add(int CollectionIndex) {
  FIndexes.push_back(CollectionIndex);
  return Count() - 1;
}

QImage cVirtualImageList::Draw(int Index, double Scale) const {
  // Example: a 32 x 32 list at scale 1.5 draws the collection image at 48 x 48.
  return FCollection->Draw(FIndexes.at(static_cast<size_t>(Index)),
                           QSize(ScaledPixels(FWidth, Scale), ScaledPixels(FHeight, Scale)));
}

QIcon cVirtualImageList::Icon(int Index) const { return FCollection->Icon(FIndexes.at(static_cast<size_t>(Index))); }
