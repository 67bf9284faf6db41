#include "platform/x11/X11ProcessSource.h"

#include <chrono>
#include <memory>

#include "platform/EventLoop.h"
#include "platform/Services.h"
#include "platform/x11/X11Applications.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11MinimiseWatch.h"
#include "platform/x11/X11WindowCache.h"
#include "platform/x11/X11WindowReader.h"
#include "platform/x11/X11WindowRequests.h"

using x11::Application;

namespace {
constexpr std::chrono::seconds kDrainPeriod(60);
}  // namespace

// The window cache is fed by the events, the reader reads what they marked, the requests go out
// beside them, and the watch learns from both whether the window manager minimises.
struct X11ProcessSource::Impl {
  x11::Connection x;
  x11::MinimiseWatch watch;
  x11::WindowCache cache{x, watch};
  x11::WindowReader reader{x, cache, watch};
  x11::WindowRequests requests{x, cache, reader, watch};
  std::unique_ptr<RepeatingCall> drain;

  explicit Impl(const char* display) : x(display) {
    if (!x.screen) return;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.c);
    // The socket is not watched: the events wait there until the next read takes them all at
    // once. A desktop whose windows change their titles all the time then wakes us for nothing.
    // A slow drain keeps the server from piling them up should nobody read for a long while.
    if (const auto& loop = platform::services().eventLoop)
      drain = loop->Every(kDrainPeriod, [this] { pump(); });
  }

  ~Impl() { drain.reset(); }

  bool usable() {
    if (x.Usable()) return true;
    if (cache.wmCheck != XCB_NONE || !cache.clients.empty()) cache.Forget();
    return false;
  }

  void pump() {
    if (!usable()) return;
    cache.TakeArrived();
    reader.Settle();
    usable();  // reading may have found the server gone
  }

  const Application* find(ProcessKey p) { return cache.Applications().Find(p); }
};

X11ProcessSource::X11ProcessSource(const char* display) : d(std::make_unique<Impl>(display)) { d->pump(); }

X11ProcessSource::~X11ProcessSource() = default;

std::vector<ProcessKey> X11ProcessSource::Processes() {
  d->pump();
  const auto& apps = d->cache.Applications().All();
  std::vector<ProcessKey> keys;
  keys.reserve(apps.size());
  for (const Application& app : apps) keys.push_back(app.key);
  return keys;
}

std::string X11ProcessSource::Name(ProcessKey p) {
  const Application* app = d->find(p);
  return app ? app->name : std::string();
}

bool X11ProcessSource::IsFrontmost(ProcessKey p) {
  const Application* app = d->find(p);
  return app && app->frontmost;
}

bool X11ProcessSource::IsVisible(ProcessKey p) {
  const Application* app = d->find(p);
  return app && app->visible;
}

void X11ProcessSource::Hide(ProcessKey p) {
  const Application* app = d->find(p);
  if (app && d->usable()) d->requests.Iconify(*app);
}

Ref<CFObjectMBS> X11ProcessSource::InformationDictionary(ProcessKey p) {
  const Application* app = d->find(p);
  return app ? app->info : Ref<CFObjectMBS>();
}

Bitmap X11ProcessSource::Icon(ProcessKey p, int size) {
  const Application* app = d->find(p);
  if (!app || !d->usable()) return {};
  return d->requests.Icon(*app, size);
}

bool X11ProcessSource::MinimizeWindows(const std::string& name) {
  d->pump();
  for (const Application& app : d->cache.Applications().All())
    if (app.name == name) {
      if (d->usable()) d->requests.Iconify(app);
      return true;
    }
  return false;
}

bool X11ProcessSource::MinimisingIgnored() {
  d->pump();
  return d->watch.Ignored();
}

void X11ProcessSource::Pump() { d->pump(); }

int X11ProcessSource::FileDescriptor() const { return d->usable() ? xcb_get_file_descriptor(d->x.c) : -1; }

bool X11ProcessSource::Connected() const { return d->usable(); }

bool X11ProcessSource::WindowManagerRunning() const { return d->cache.wmCheck != XCB_NONE; }

unsigned X11ProcessSource::FullReads() const { return d->reader.FullReads(); }

std::uint64_t X11ProcessSource::Requests() const { return d->reader.Requests(); }
