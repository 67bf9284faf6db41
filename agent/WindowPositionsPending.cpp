#include "WindowPositionDocument.h"
#include "WindowPositions.h"

// The store is not built yet: no document.
Ref<plist> OpenWindowPositions(const FolderItemRef&) { return nullptr; }

void SaveWindowPositions(const Ref<plist>&) {}

// Without a document, positional windows keep no frames.
void UseGlobalWindowPositionDocument() {}
