#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Processes.h"

/// An in-memory process list. Each application has a name, flags and an optional info
/// dictionary; hiding clears `visible` and is recorded.
class FakeProcessSource : public ProcessSource {
public:
  struct App {
    std::string name;
    bool frontmost = false;
    bool visible = true;
    Ref<CFObjectMBS> info;  // nil: no information dictionary
    Bitmap icon;
  };

  /// Adds an application; returns its key.
  ProcessKey Add(App app) {
    apps.push_back(std::move(app));
    return apps.size() - 1;
  }
  /// An info dictionary with the given boolean flags.
  static Ref<CFObjectMBS> Info(bool backgroundOnly, bool uiElement) {
    auto d = New<CFDictionaryMBS>();
    d->SetValue("LSBackgroundOnly", New<CFBooleanMBS>(backgroundOnly));
    d->SetValue("LSUIElement", New<CFBooleanMBS>(uiElement));
    return d;
  }

  std::vector<ProcessKey> Processes() override {
    std::vector<ProcessKey> keys;
    for (ProcessKey i = 0; i < apps.size(); ++i)
      if (!removed(i)) keys.push_back(i);
    return keys;
  }
  std::string Name(ProcessKey p) override {
    if (onName) onName(p);
    return valid(p) ? apps[p].name : std::string();
  }
  bool IsFrontmost(ProcessKey p) override { return valid(p) && apps[p].frontmost; }
  bool IsVisible(ProcessKey p) override { return valid(p) && apps[p].visible; }
  void Hide(ProcessKey p) override {
    if (!valid(p)) return;
    apps[p].visible = false;
    hidden.push_back(apps[p].name);
  }
  Ref<CFObjectMBS> InformationDictionary(ProcessKey p) override {
    return valid(p) ? apps[p].info : Ref<CFObjectMBS>();
  }
  Bitmap Icon(ProcessKey p, int size) override {
    if (!valid(p) || apps[p].icon.isNull()) return {};
    return apps[p].icon.Scaled(size, size);
  }

  /// Records the request, then minimises as the real list does (hides each application so named).
  bool MinimizeWindows(const std::string& name) override {
    minimized.push_back(name);
    return ProcessSource::MinimizeWindows(name);
  }

  bool MinimisingIgnored() override { return minimisingIgnored; }

  /// Makes the application vanish from the list.
  void Remove(ProcessKey p) { gone.push_back(p); }
  /// Shows every application again and forgets the hide record.
  void ShowAll() {
    for (auto& a : apps) a.visible = true;
    hidden.clear();
  }

  std::vector<App> apps;
  std::vector<std::string> hidden;  // names, in the order they were hidden
  std::vector<ProcessKey> gone;
  std::vector<std::string> minimized;      // names passed to MinimizeWindows, in order
  std::function<void(ProcessKey)> onName;  // lets a test throw mid-sweep
  bool minimisingIgnored = false;          // as under a window manager that never minimises

private:
  bool removed(ProcessKey p) const {
    for (auto g : gone)
      if (g == p) return true;
    return false;
  }
  bool valid(ProcessKey p) const { return p < apps.size() && !removed(p); }
};
