/*
 * Loads a file's image through QImage, giving nil when loading fails.
 */
#include "Picture.h"

Ref<Picture> Picture::Open(const FolderItem& file) {
  QImage image;
  if (!image.load(QString::fromStdString(file.AbsolutePath()))) return nullptr;
  return New<Picture>(image);
}
