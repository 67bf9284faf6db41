#pragma once
#include "platform/StatusBar.h"

/// The agent's status item; the kit's as it is.
class MyCocoaStatusItemMBS : public NSStatusItemMBS {};
