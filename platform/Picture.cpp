#include "Picture.h"

Ref<Picture> OpenAsPicture(const FolderItemRef& file) {
  QImage image;
  if (!image.load(QString::fromStdString(file->AbsolutePath()))) return nullptr;
  return New<Picture>(std::move(image));
}

QImage MaskedImage(const Ref<Picture>& image, const Ref<Picture>& mask) {
  if (!image) return {};
  QImage out = image->Image().convertToFormat(QImage::Format_ARGB32);
  if (!mask) return out;
  const QImage m = mask->Image()
                       .scaled(out.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_Grayscale8);
  for (int y = 0; y < out.height(); ++y) {
    auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
    const uchar* g = m.constScanLine(y);
    for (int x = 0; x < out.width(); ++x) px[x] = qRgba(qRed(px[x]), qGreen(px[x]), qBlue(px[x]), 255 - g[x]);
  }
  return out;
}
