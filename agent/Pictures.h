#pragma once
#include "platform/Ref.h"
#include "platform/qt/Picture.h"

// The pictures of the application's resources. Each is read when first asked for and kept for
// the run; one that cannot be read is not kept, and the next call tries again.

/// "menuextra.jpg": the status item's picture.
Ref<Picture> menuextra();
/// "menuextraMask.jpg": its mask.
Ref<Picture> menuextraMask();
/// "abouticon.jpg": the About window's icon.
Ref<Picture> abouticon();
/// "abouticonmask.jpg": its mask.
Ref<Picture> abouticonmask();
