#include "platform/qt/DestroyedFromOutside.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {
// Never destroyed: a watch may outlive the Qt application in a static destructor.
std::vector<DestroyedFromOutside*>& watches() {
  static auto* all = new std::vector<DestroyedFromOutside*>();
  return *all;
}
}  // namespace

// WORKAROUND: Qt's xcb plugin ignores the DestroyNotify of its own windows; this filter hears it.
class DestroyedFromOutside::Filter : public QAbstractNativeEventFilter {
public:
  static void Install() {
    static auto* filter = [] {
      auto* f = new Filter();
      QCoreApplication::instance()->installNativeEventFilter(f);
      return f;
    }();
    (void)filter;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    const auto destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    for (const DestroyedFromOutside* watch : watches()) {
      // Qt replaces a widget's X window only after it has destroyed the old one itself.
      QWidget* widget = watch->widget_;
      if (!widget || widget->internalWinId() != destroyed) continue;
      // From the loop, not from inside Qt's event handling; not at all once the widget has gone.
      QTimer::singleShot(0, widget, watch->then_);
    }
    return false;
  }
};

DestroyedFromOutside::DestroyedFromOutside(QWidget* widget, std::function<void()> then)
    : widget_(widget), then_(std::move(then)) {
  if (!QCoreApplication::instance()) return;
  Filter::Install();
  watches().push_back(this);
}

DestroyedFromOutside::~DestroyedFromOutside() {
  auto& all = watches();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}
