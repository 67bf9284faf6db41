#pragma once
#include <QImage>

#include "FolderItem.h"
#include "Ref.h"

/// The framework's picture: an image read from a file or drawn by the program.
class Picture {
 public:
  /// A picture holding `image`.
  explicit Picture(const QImage& image) : image_(image) {}

  /// The picture in `file`; nil when the file is missing or cannot be read.
  static Ref<Picture> Open(const FolderItem& file);

  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  /// The pixels.
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};
