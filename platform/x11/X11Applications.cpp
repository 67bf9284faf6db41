/*
 * Turns the window manager's client list into applications. Rebuild groups windows by class name,
 * carries each name's key over from the previous rebuild and lets describe fill in visibility,
 * frontmost state and the info dictionary. Find resolves a key through index_ into apps_, so its
 * pointer lasts only until the next Rebuild clears the vector. ClassName extracts the grouping
 * name from a raw WM_CLASS value.
 */
#include "platform/x11/X11Applications.h"

#include <cstring>
#include <string_view>

#include "platform/Processes.h"
#include "platform/Text.h"

namespace x11 {

namespace {

Ref<CFObjectMBS> informationOf(bool backgroundOnly, bool uiElement) {
  auto info = New<CFDictionaryMBS>();
  info->SetValue("LSBackgroundOnly", New<CFBooleanMBS>(backgroundOnly));
  info->SetValue("LSUIElement", New<CFBooleanMBS>(uiElement));
  return info;
}

// The flags are ORed or ANDed over the windows starting from an Application's defaults, so a
// freshly made entry is expected. windows.at would throw on an unknown id, but Rebuild lists only
// ids it found.
void describe(Application& app, const std::unordered_map<WindowId, WindowInfo>& windows, WindowId active) {
  bool allBackground = true, allSkipTaskbar = true, own = false;
  for (WindowId id : app.windows) {
    const WindowInfo& w = windows.at(id);
    app.visible = app.visible || (!w.iconic && !w.hidden);
    app.frontmost = app.frontmost || id == active;
    allBackground = allBackground && w.background;
    allSkipTaskbar = allSkipTaskbar && w.skipTaskbar;
    own = own || w.own;
  }
  // The program itself is a tray item: its own windows are never an application to hide.
  app.info = informationOf(allBackground, allSkipTaskbar || own);
}

}  // namespace

void ApplicationTable::Rebuild(const std::vector<WindowId>& clients,
                               const std::unordered_map<WindowId, WindowInfo>& windows, WindowId active) {
  apps_.clear();
  index_.clear();
  std::unordered_map<std::string, std::size_t> byName;
  for (WindowId w : clients) {
    auto it = windows.find(w);
    if (it == windows.end() || it->second.gone || it->second.cls.empty()) continue;
    // The first window of a class fixes that class's place in apps_; later windows of the class
    // are appended to that entry.
    auto [pos, added] = byName.emplace(it->second.cls, apps_.size());
    if (added) {
      apps_.emplace_back();
      apps_.back().name = it->second.cls;
    }
    apps_[pos->second].windows.push_back(w);
  }
  std::unordered_map<std::string, ProcessKey> keys;
  for (std::size_t i = 0; i < apps_.size(); ++i) {
    Application& app = apps_[i];
    // Keys carry over only from the previous rebuild, because keyByName_ is replaced by this
    // round's names; a class missing from one rebuild gets a fresh key when it returns.
    auto old = keyByName_.find(app.name);
    app.key = old != keyByName_.end() ? old->second : nextKey_++;
    keys.emplace(app.name, app.key);
    index_.emplace(app.key, i);
    describe(app, windows, active);
  }
  keyByName_ = std::move(keys);
}

const Application* ApplicationTable::Find(ProcessKey p) const {
  auto it = index_.find(p);
  return it == index_.end() ? nullptr : &apps_[it->second];
}

std::string ClassName(const char* value, std::size_t length) {
  const void* nul = std::memchr(value, '\0', length);
  if (!nul) return {};
  // Skips the instance name. For "xterm\0XTerm\0" (length 12), start is 6 and size is 5. With no
  // NUL, or a NUL as the last byte, there is no class; when the final NUL is missing, the rest of
  // the value is taken.
  const std::size_t start = static_cast<const char*>(nul) - value + 1;
  if (start >= length) return {};
  const void* end = std::memchr(value + start, '\0', length - start);
  const std::size_t size = end ? static_cast<const char*>(end) - (value + start) : length - start;

  // Many clients write UTF-8 where the book says Latin-1: keep valid UTF-8 as it is.
  const std::string_view bytes(value + start, size);
  return OneLineName(IsValidUtf8(bytes) ? std::string(bytes) : Latin1ToUtf8(bytes));
}

}  // namespace x11
