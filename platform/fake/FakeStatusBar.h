#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/StatusBar.h"

/// An in-memory system tray. Records what the program asks of it, in order, and lets a test
/// decide whether a tray exists and whether placing an item succeeds.
class FakeStatusBar : public StatusBarService {
public:
  /// Whether the desktop offers a tray.
  bool available = true;
  /// The handle an item gets once shown; 0 makes placing it fail.
  std::uintptr_t handleWhenShown = 1;
  /// Makes Show throw, after the handle was given (if any).
  bool throwOnShow = false;
  /// Makes SetMenu throw.
  bool throwOnSetMenu = false;

  /// "Available", "CreateItem", "Show", "SetImage", "SetHighlightMode", "SetMenu", "Close".
  std::vector<std::string> events;
  /// Called with each event as it happens.
  std::function<void(const std::string&)> onEvent;

  // The state of the last item made.
  bool shown = false;
  bool closed = false;
  Bitmap image;
  bool highlightMode = false;
  Ref<NSMenuMBS> menu;

  bool Available() override {
    record("Available");
    return available;
  }
  std::unique_ptr<StatusItemBackend> CreateItem() override {
    record("CreateItem");
    return std::make_unique<Item>(*this);
  }

private:
  void record(const std::string& e) {
    events.push_back(e);
    if (onEvent) onEvent(e);
  }

  class Item : public StatusItemBackend {
  public:
    explicit Item(FakeStatusBar& bar) : bar_(bar) {}
    void Show() override {
      bar_.record("Show");
      handle_ = bar_.handleWhenShown;
      bar_.shown = handle_ != 0;
      if (bar_.throwOnShow) throw RuntimeException("tray refused the item");
    }
    std::uintptr_t Handle() const override { return handle_; }
    void SetImage(const Bitmap& image) override {
      bar_.record("SetImage");
      bar_.image = image;
    }
    void SetHighlightMode(bool on) override {
      bar_.record("SetHighlightMode");
      bar_.highlightMode = on;
    }
    void SetMenu(const Ref<NSMenuMBS>& menu) override {
      bar_.record("SetMenu");
      if (bar_.throwOnSetMenu) throw RuntimeException("tray refused the menu");
      bar_.menu = menu;
    }
    void Close() override {
      bar_.record("Close");
      handle_ = 0;
      bar_.shown = false;
      bar_.closed = true;
    }

  private:
    FakeStatusBar& bar_;
    std::uintptr_t handle_ = 0;
  };
};
