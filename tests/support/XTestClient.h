#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

/// How a test window presents itself to the window manager.
struct TestWindow {
  explicit TestWindow(std::string className = "") : cls(std::move(className)) {}
  TestWindow& Dock() {
    dock = true;
    return *this;
  }
  TestWindow& Desktop() {
    desktop = true;
    return *this;
  }
  TestWindow& SkipTaskbar(bool on = true) {
    skipTaskbar = on;
    return *this;
  }
  TestWindow& Icons(std::vector<int> sizes) {
    iconSizes = std::move(sizes);
    return *this;
  }
  TestWindow& PixmapIcon() {
    pixmapIcon = true;
    return *this;
  }
  TestWindow& Owner(std::uint32_t processId, std::string host = "") {
    pid = processId;
    machine = std::move(host);
    return *this;
  }

  std::string cls;             // WM_CLASS class name; empty: no WM_CLASS at all
  bool dock = false;           // _NET_WM_WINDOW_TYPE_DOCK
  bool desktop = false;        // _NET_WM_WINDOW_TYPE_DESKTOP
  bool skipTaskbar = false;    // _NET_WM_STATE_SKIP_TASKBAR
  std::vector<int> iconSizes;  // _NET_WM_ICON images, square, each a plain colour (see IconColour)
  bool pixmapIcon = false;     // WM_HINTS icon pixmap 32x32, its right half masked out
  std::uint32_t pid = 0;       // _NET_WM_PID; 0: none
  std::string machine;         // WM_CLIENT_MACHINE; empty: none
};

/// An X client of its own for tests: makes, changes and destroys top-level windows.
class XTestClient {
public:
  explicit XTestClient(const std::string& display);
  ~XTestClient();
  XTestClient(const XTestClient&) = delete;
  XTestClient& operator=(const XTestClient&) = delete;

  bool Connected() const;
  /// Creates and maps a window; returns its id.
  std::uint32_t Create(const TestWindow& window);
  std::uint32_t Create(const std::string& cls) { return Create(TestWindow(cls)); }
  void Destroy(std::uint32_t window);
  /// Replaces the window's WM_CLASS.
  void SetClass(std::uint32_t window, const std::string& cls);
  /// Replaces the window's title (WM_NAME and _NET_WM_NAME), as a terminal or browser does often.
  void SetTitle(std::uint32_t window, const std::string& title);
  /// Asks the window manager to make the window active (as a pager does, with the server time of
  /// the request: managers that prevent focus stealing refuse a request without one).
  void Activate(std::uint32_t window);
  /// Asks the window manager to iconify the window (ICCCM WM_CHANGE_STATE).
  void Iconify(std::uint32_t window);
  /// True when the window is shown on the screen: the window manager has placed and mapped it.
  bool Shown(std::uint32_t window);
  /// The window's WM_STATE value (1 normal, 3 iconic), 0 when it has none.
  std::uint32_t WmState(std::uint32_t window);
  /// Writes a property of window ids, on the root when `window` is 0, as a dead window manager
  /// would have left it.
  void SetWindows(std::uint32_t window, const std::string& property,
                  const std::vector<std::uint32_t>& windows);
  /// Takes the selection `name` with a window of its own that does nothing more (as a tray that
  /// never embeds anything would); returns the window.
  std::uint32_t OwnSelection(const std::string& name);
  /// The parent of `window` in the window tree; 0 when it is gone.
  std::uint32_t Parent(std::uint32_t window);
  /// The root window of the screen.
  std::uint32_t Root() const { return root_; }
  /// Handles (and drops) events until the connection to the server ends.
  void RunUntilDisconnected();
  /// Waits until the server has handled every request sent so far; drops events and errors.
  void Sync();

  /// The colour of the _NET_WM_ICON image of side `size` (opaque ARGB).
  static std::uint32_t IconColour(int size);
  /// The colour of the WM_HINTS icon pixmap (RGB).
  static constexpr std::uint32_t kPixmapColour = 0x2080c0;

private:
  std::uint32_t atom(const char* name);
  std::uint32_t serverTime();

  std::uint32_t netWmName_ = 0, utf8String_ = 0;
  std::uint32_t clock_ = 0;  // a window of our own, whose property changes tell the server time

  xcb_connection_t* c_;
  std::uint32_t root_ = 0;
  std::uint8_t depth_ = 0;
};
