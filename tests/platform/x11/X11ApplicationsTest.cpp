/*
 * Tests the X11 application helpers. ClassName extracts the class string from a raw WM_CLASS
 * value. ApplicationTable::Rebuild turns the client list and per-window info into one application
 * per class, in client-list order. The table keeps keys stable while an application runs and
 * derives its visibility and its LSBackgroundOnly and LSUIElement flags from its windows.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/x11/X11Applications.h"

namespace {

using x11::ApplicationTable;
using x11::WindowInfo;

// Makes a window with only its class set; every other field keeps its default.
WindowInfo Win(const std::string& cls) {
  WindowInfo w;
  w.cls = cls;
  return w;
}

// Gives false when info is not a dictionary, has no such key or holds no boolean there.
bool Flag(const x11::Application& app, const char* key) {
  auto* d = dynamic_cast<CFDictionaryMBS*>(app.info.raw());
  auto* b = d ? dynamic_cast<CFBooleanMBS*>(d->Value(NewCFStringMBS(key)).raw()) : nullptr;
  return b && b->Value();
}

TEST(X11Applications, ClassNameIsTheSecondStringOfWmClass) {
  using namespace std::string_literals;
  struct Case {
    std::string value, expected;
  };
  // WM_CLASS holds instance, NUL, class, NUL. Bytes after the second NUL are ignored, and a
  // missing class gives an empty string. A byte that is not valid UTF-8 is read as Latin-1, and
  // each CR or LF becomes a space, so "A\r\nB\r" gives "A  B ".
  const Case cases[] = {
      {"xterm\0XTerm\0"s, "XTerm"},
      {"xterm\0XTerm"s, "XTerm"},  // the final NUL missing
      {"xterm\0XTerm\0junk"s, "XTerm"},
      {"xterm"s, ""},  // no class at all
      {"xterm\0"s, ""},
      {""s, ""},
      {"\0\0"s, ""},
      {"ed\0\xc3\xa9"
       "diteur\0"s,
       "\xc3\xa9"
       "diteur"},  // UTF-8 as it is
      {"ed\0\xe9"
       "diteur\0"s,
       "\xc3\xa9"
       "diteur"},                         // Latin-1 made UTF-8
      {"x\0Two\nLines\0"s, "Two Lines"},  // a name is one line of the interval file
      {"x\0A\r\nB\r\0"s, "A  B "},
  };
  // Passing an explicit size keeps the embedded NULs, which a C string would cut off.
  for (const Case& c : cases) EXPECT_EQ(x11::ClassName(c.value.data(), c.value.size()), c.expected);
}

TEST(X11Applications, GroupsByClassInClientListOrderAndSkipsWhatCannotCount) {
  std::unordered_map<x11::WindowId, WindowInfo> windows = {{1, Win("B")}, {2, Win("A")}, {3, Win("B")},
                                                           {4, Win("")},  {5, Win("C")}, {6, Win("D")}};
  windows[5].gone = true;
  ApplicationTable table;
  // Window 4 (empty class), window 5 (gone) and window 7 (not in the map) are skipped. B collects
  // windows 1 and 3 in list order, then A, then D. With 3 as the last argument, B, which holds
  // window 3, is frontmost and A is not.
  table.Rebuild({1, 2, 3, 4, 5, 6, 7}, windows, 3);  // 7 is not known yet
  ASSERT_EQ(table.All().size(), 3u);
  EXPECT_EQ(table.All()[0].name, "B");
  EXPECT_EQ(table.All()[0].windows, (std::vector<x11::WindowId>{1, 3}));
  EXPECT_TRUE(table.All()[0].frontmost);
  EXPECT_EQ(table.All()[1].name, "A");
  EXPECT_FALSE(table.All()[1].frontmost);
  EXPECT_EQ(table.All()[2].name, "D");
}

TEST(X11Applications, KeysStayWithARunningNameAndAreNeverReused) {
  std::unordered_map<x11::WindowId, WindowInfo> windows = {{1, Win("A")}, {2, Win("B")}};
  ApplicationTable table;
  table.Rebuild({1, 2}, windows, 0);
  const ProcessKey a = table.All()[0].key, b = table.All()[1].key;
  // Dropping window 1 removes A; B keeps its key, and A's old key no longer resolves.
  table.Rebuild({2}, windows, 0);
  EXPECT_EQ(table.All()[0].key, b);
  EXPECT_EQ(table.Find(a), nullptr);
  // When A's window comes back, A gets a new key that differs from its old one.
  table.Rebuild({2, 1}, windows, 0);
  EXPECT_EQ(table.Find(b)->name, "B");
  EXPECT_NE(table.All()[1].key, a);
  EXPECT_EQ(table.Find(table.All()[1].key)->name, "A");
}

// An application is visible if any window is neither iconic nor hidden. It is marked
// background-only or a UI element only when every window is a background window or skips the
// taskbar; for example, {dock, plain} is visible but not background-only.
TEST(X11Applications, VisibleWhenAnyWindowIsShownMarkersWhenAllWindowsAgree) {
  struct Case {
    std::vector<WindowInfo> windows;
    bool visible, backgroundOnly, uiElement;
  };
  // Every case window has class A, so each case forms exactly one application.
  auto with = [](auto set) {
    WindowInfo w = Win("A");
    set(w);
    return w;
  };
  const WindowInfo plain = Win("A");
  const WindowInfo iconic = with([](WindowInfo& w) { w.iconic = true; });
  const WindowInfo hidden = with([](WindowInfo& w) { w.hidden = true; });
  const WindowInfo dock = with([](WindowInfo& w) { w.background = true; });
  const WindowInfo quiet = with([](WindowInfo& w) { w.skipTaskbar = true; });
  const Case cases[] = {
      {{plain}, true, false, false},           {{iconic}, false, false, false},
      {{hidden}, false, false, false},         {{iconic, plain}, true, false, false},
      {{iconic, hidden}, false, false, false}, {{dock}, true, true, false},
      {{dock, plain}, true, false, false},     {{quiet, quiet}, true, false, true},
      {{quiet, plain}, true, false, false},
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    std::unordered_map<x11::WindowId, WindowInfo> windows;
    std::vector<x11::WindowId> clients;
    // Window ids run from 1 to n in the case's order, and the client list follows that order.
    for (std::size_t i = 0; i < c.windows.size(); ++i) {
      windows[static_cast<x11::WindowId>(i + 1)] = c.windows[i];
      clients.push_back(static_cast<x11::WindowId>(i + 1));
    }
    ApplicationTable table;
    table.Rebuild(clients, windows, 0);
    ASSERT_EQ(table.All().size(), 1u);
    const auto& app = table.All()[0];
    EXPECT_EQ(app.visible, c.visible) << "case " << n;
    EXPECT_EQ(Flag(app, "LSBackgroundOnly"), c.backgroundOnly) << "case " << n;
    EXPECT_EQ(Flag(app, "LSUIElement"), c.uiElement) << "case " << n;
  }
}

}  // namespace
