#pragma once
#include <QImage>

#include "FolderItem.h"
#include "Ref.h"

/// The framework's picture: an image read from a file or drawn by the program.
class Picture {
 public:
  explicit Picture(QImage image) : image_(std::move(image)) {}
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

/// Reads `file` as a picture; nil when it is missing or not a picture. Throws NilObjectException
/// when `file` is nil.
Ref<Picture> OpenAsPicture(const FolderItemRef& file);

/// `image` with the framework's mask applied: black in the mask is opaque, white transparent,
/// greys between. The mask is scaled to the image's size. A nil mask leaves the image opaque;
/// a nil image gives a null image.
QImage MaskedImage(const Ref<Picture>& image, const Ref<Picture>& mask);
