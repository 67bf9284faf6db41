#pragma once
#include "FolderItem.h"
#include "Ref.h"

class plist;

// SEAM (store change): the two uses of the property-list document, kept in one place so that
// the agent builds before the store is there. With the store, these are `New<plist>(file)` and
// `doc->Save()`; without it there is no document, and no window positions are kept.

/// A new document bound to `file`, loaded when the file exists.
Ref<plist> OpenWindowPositions(const FolderItemRef& file);
/// Writes the document to its file.
void SaveWindowPositions(const Ref<plist>& doc);
