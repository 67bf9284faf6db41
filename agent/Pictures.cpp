/*
 * Loads four resource pictures by file name on first request and keeps each in its own slot for
 * the rest of the run.
 */
#include "agent/Pictures.h"

#include "platform/Application.h"

namespace {
// A filled slot is returned as it is; otherwise the result of opening is stored, so a null result
// leaves the slot empty for a retry, and no resources folder gives null.
Ref<Picture> cached(Ref<Picture>& cache, const char* fileName) {
  if (cache) return cache;
  const FolderItemRef resources = TheApplication().ResourcesFolder();
  if (!resources) return nullptr;
  cache = Picture::Open(*resources->Child(fileName));
  return cache;
}

Ref<Picture> g_menuextra, g_menuextraMask, g_abouticon, g_abouticonmask;
}  // namespace

Ref<Picture> menuextra() { return cached(g_menuextra, "menuextra.jpg"); }
Ref<Picture> menuextraMask() { return cached(g_menuextraMask, "menuextraMask.jpg"); }
Ref<Picture> abouticon() { return cached(g_abouticon, "abouticon.jpg"); }
Ref<Picture> abouticonmask() { return cached(g_abouticonmask, "abouticonmask.jpg"); }
