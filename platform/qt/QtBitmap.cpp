/*
 * Converts between Bitmap and ARGB32 QImage by copying one row of width QRgb pixels at a time.
 */
#include "platform/qt/QtBitmap.h"

#include <algorithm>

QImage ToQImage(const Bitmap& bitmap) {
  if (bitmap.isNull()) return {};
  QImage image(bitmap.width(), bitmap.height(), QImage::Format_ARGB32);
  for (int y = 0; y < bitmap.height(); ++y)
    std::copy_n(bitmap.line(y), bitmap.width(), reinterpret_cast<QRgb*>(image.scanLine(y)));
  return image;
}

Bitmap FromQImage(const QImage& image) {
  if (image.isNull()) return {};
  // Any source format is converted to ARGB32 first, so each row can be copied as QRgb values.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  Bitmap bitmap(argb.width(), argb.height());
  for (int y = 0; y < argb.height(); ++y)
    std::copy_n(reinterpret_cast<const QRgb*>(argb.constScanLine(y)), argb.width(), bitmap.line(y));
  return bitmap;
}
