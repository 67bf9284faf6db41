#pragma once
#include <QImage>
#include <memory>
#include <string>

#include "platform/Bitmap.h"
#include "platform/FolderItem.h"
#include "platform/Ref.h"
#include "platform/StatusBar.h"

class Graphics;
class QPainter;

/// The framework's picture: pixels, a drawing surface and an optional mask. The mask is a
/// grey picture of the same size: black shows the pixel, white hides it, grey lets it show
/// partly (alpha = 255 - brightness).
class Picture {
public:
  /// A new picture, filled white and opaque (NewPicture). `depth` is kept for the record; the
  /// pixels are always 32-bit.
  Picture(int width, int height, int depth = 32);
  /// A picture holding `image`.
  explicit Picture(const QImage& image);

  /// The picture in `file`; nil when the file is missing or cannot be read.
  static Ref<Picture> Open(const FolderItem& file);

  int Width() const;
  int Height() const;
  int Depth() const { return depth_; }

  /// The drawing surface; drawing lands in the picture at once.
  Ref<Graphics> GetGraphics();
  /// The mask; with `create`, a missing mask is made first, all black (everything shows).
  /// Nil when there is none and `create` is false.
  Ref<Picture> Mask(bool create = true);

  /// The pixels as they are, without the mask.
  const QImage& Image() const { return *image_; }
  /// The pixels with the mask applied as alpha; what DrawPicture draws.
  QImage Composed() const;

private:
  std::shared_ptr<QImage> image_;
  int depth_;
  Ref<Picture> mask_;
  Ref<Graphics> graphics_;
};

/// A drawing surface: a picture's pixels, or a canvas while it paints. Coordinates are pixels
/// from the top left corner.
class Graphics {
public:
  /// Draws into `image` (a picture's surface).
  explicit Graphics(std::shared_ptr<QImage> image);
  /// Draws with `painter`, which is active for the lifetime of this object (a canvas's Paint).
  Graphics(QPainter& painter, int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Draws `picture`, through its mask, at (x, y) at its own size. A nil picture draws nothing.
  void DrawPicture(const Ref<Picture>& picture, int x, int y);
  /// Draws `picture` scaled into the rectangle (x, y, width, height).
  void DrawPicture(const Ref<Picture>& picture, int x, int y, int width, int height);
  /// Draws `image` scaled into the rectangle (x, y, width, height); for icons that come as
  /// bitmaps from the desktop.
  void DrawImage(const Bitmap& image, int x, int y, int width, int height);
  void DrawImage(const QImage& image, int x, int y, int width, int height);

private:
  template <class F>
  void paint(F&& f);
  std::shared_ptr<QImage> image_;
  QPainter* painter_ = nullptr;
  int width_;
  int height_;
};

/// A new picture (the framework's NewPicture).
Ref<Picture> NewPicture(int width, int height, int depth = 32);

/// The kit's system image of `image` with `mask` applied as transparency. Black in the mask is
/// opaque, white clear, greys between; the mask is scaled to the picture. A nil picture gives an
/// empty image (the tray then shows an empty slot); a nil mask leaves the picture opaque.
Ref<NSImageMBS> NewNSImageMBS(const Ref<Picture>& image, const Ref<Picture>& mask);
