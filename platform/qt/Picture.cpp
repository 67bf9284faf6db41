/*
 * Keeps a picture as a shared 32-bit QImage, with an optional mask picture and one Graphics made
 * on demand that draws into that same image, so any drawing shows up in the picture at once.
 * Composed turns the mask into alpha for drawing. Graphics either draws with a painter it is given
 * or opens a painter on the image for each call. NewNSImageMBS applies a mask the same way,
 * scaling it to the picture first, and hands the result over as a Bitmap.
 */
#include "platform/qt/Picture.h"

#include <QPainter>

#include "platform/qt/QtBitmap.h"

// A width or height of 0 or less becomes 1, so the image is never null; Picture(0, 5) is 1×5
// pixels.
Picture::Picture(int width, int height, int depth)
    : image_(std::make_shared<QImage>(width > 0 ? width : 1, height > 0 ? height : 1,
                                      QImage::Format_ARGB32_Premultiplied)),
      depth_(depth) {
  image_->fill(Qt::white);
}

Picture::Picture(const QImage& image)
    : image_(std::make_shared<QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied))),
      depth_(32) {}

Ref<Picture> Picture::Open(const FolderItem& file) {
  QImage image;
  if (!image.load(QString::fromStdString(file.AbsolutePath()))) return nullptr;
  return New<Picture>(image);
}

int Picture::Width() const { return image_->width(); }
int Picture::Height() const { return image_->height(); }

// Made on the first call and kept; it shares image_ through the shared_ptr, so every caller gets
// the same surface.
Ref<Graphics> Picture::GetGraphics() {
  if (!graphics_) graphics_ = New<Graphics>(image_);
  return graphics_;
}

// Black gives a cover of 255 in Composed, so a freshly made mask leaves the picture unchanged.
Ref<Picture> Picture::Mask(bool create) {
  if (!mask_ && create) {
    mask_ = New<Picture>(Width(), Height(), 32);
    mask_->image_->fill(Qt::black);
  }
  return mask_;
}

// The non-premultiplied format lets the loop scale only alpha and leave the colour channels as
// they are.
QImage Picture::Composed() const {
  QImage out = image_->convertToFormat(QImage::Format_ARGB32);
  if (!mask_) return out;
  const QImage mask = mask_->image_->convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    const auto* m = y < mask.height() ? reinterpret_cast<const QRgb*>(mask.constScanLine(y)) : nullptr;
    for (int x = 0; x < out.width(); ++x) {
      // Outside the mask nothing hides the picture.
      const int cover = (m && x < mask.width()) ? 255 - qGray(m[x]) : 255;
      // For a mask pixel of grey 128, cover is 127, so an opaque pixel's alpha of 255 becomes 255
      // * 127 / 255 = 127.
      line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) * cover / 255);
    }
  }
  return out;
}

Graphics::Graphics(std::shared_ptr<QImage> image)
    : image_(std::move(image)), width_(image_->width()), height_(image_->height()) {}

Graphics::Graphics(QPainter& painter, int width, int height)
    : painter_(&painter), width_(width), height_(height) {}

template <class F>
void Graphics::paint(F&& f) {
  // With a canvas's painter, drawing goes straight through it and no painter is opened on the
  // image.
  if (painter_) {
    f(*painter_);
    return;
  }
  // A painter only for the one operation, so that the picture can be read between drawings.
  QPainter p(image_.get());
  f(p);
}

void Graphics::DrawPicture(const Ref<Picture>& picture, int x, int y) {
  if (!picture) return;
  const QImage image = picture->Composed();
  // Composed is taken before painting, so the lambda reads a finished copy.
  paint([&](QPainter& p) { p.drawImage(QPoint(x, y), image); });
}

void Graphics::DrawPicture(const Ref<Picture>& picture, int x, int y, int width, int height) {
  if (!picture) return;
  // A scaled picture goes through DrawImage, which turns on smooth scaling.
  DrawImage(picture->Composed(), x, y, width, height);
}

void Graphics::DrawImage(const Bitmap& image, int x, int y, int width, int height) {
  DrawImage(ToQImage(image), x, y, width, height);
}

void Graphics::DrawImage(const QImage& image, int x, int y, int width, int height) {
  // A null Bitmap becomes a null QImage in ToQImage, so it draws nothing here.
  if (image.isNull()) return;
  paint([&](QPainter& p) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(x, y, width, height), image);
  });
}

Ref<Picture> NewPicture(int width, int height, int depth) { return New<Picture>(width, height, depth); }

Ref<NSImageMBS> NewNSImageMBS(const Ref<Picture>& image, const Ref<Picture>& mask) {
  if (!image) return New<NSImageMBS>(Bitmap());
  QImage composed = image->Image().convertToFormat(QImage::Format_ARGB32);
  if (mask) {
    // Scaling the mask to the picture's size lets g[x] be read for every x and y of the picture.
    // Grayscale8 gives one brightness byte per pixel: white (255) makes a pixel clear, and black
    // (0) keeps its alpha.
    const QImage m = mask->Image()
                         .scaled(composed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    for (int y = 0; y < composed.height(); ++y) {
      auto* px = reinterpret_cast<QRgb*>(composed.scanLine(y));
      const uchar* g = m.constScanLine(y);
      for (int x = 0; x < composed.width(); ++x)
        px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), qAlpha(px[x]) * (255 - g[x]) / 255);
    }
  }
  return New<NSImageMBS>(FromQImage(composed));
}
