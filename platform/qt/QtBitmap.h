#pragma once
#include <QImage>

#include "platform/Bitmap.h"

/// `bitmap` as a QImage (ARGB32); a null bitmap gives a null image.
QImage ToQImage(const Bitmap& bitmap);
/// The pixels of `image`; a null image gives a null bitmap.
Bitmap FromQImage(const QImage& image);
