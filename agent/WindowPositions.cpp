/*
 * Opens and saves the window-position document straight through the property-list store.
 */
#include "WindowPositions.h"

#include "plist.h"

Ref<plist> OpenWindowPositions(const FolderItemRef& file) { return New<plist>(file); }

void SaveWindowPositions(const Ref<plist>& doc) { doc->Save(); }
