#include "WindowPositionDocument.h"

// Stands in until the property-list store is part of the build: no document, so positional
// windows keep their layout frame and store nothing. WindowPositionDocumentPList.cpp replaces it.
std::shared_ptr<WindowPositionDocument> GlobalWindowPositionDocument() { return nullptr; }
