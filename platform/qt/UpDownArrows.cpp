/*
 * Two auto-repeating arrow buttons stacked inside one widget. Clicks, whether from the user or
 * from PushUp and PushDown, raise Up or Down through the same clicked signals.
 */
#include "platform/qt/UpDownArrows.h"

#include <QResizeEvent>
#include <QToolButton>
#include <QWidget>

namespace {
// Splits its height between the two arrows.
class ArrowsWidget : public QWidget {
public:
  ArrowsWidget() {
    up = make(Qt::UpArrow);
    down = make(Qt::DownArrow);
  }
  QToolButton* up;
  QToolButton* down;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // An odd height gives the extra pixel to the lower arrow. Example: 21 gives 10 above and 11
    // below.
    const int h = height() / 2;
    up->setGeometry(0, 0, width(), h);
    down->setGeometry(0, h, width(), height() - h);
  }

private:
  QToolButton* make(Qt::ArrowType arrow) {
    auto* b = new QToolButton(this);
    b->setArrowType(arrow);
    // While an arrow is held, clicked repeats, and so does the event.
    b->setAutoRepeat(true);
    // Neither the arrows nor their container, at 708, takes keyboard focus.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  }
};
}  // namespace

UpDownArrows::UpDownArrows() : Control(new ArrowsWidget) {
  auto* w = static_cast<ArrowsWidget*>(widget());
  up_ = w->up;
  down_ = w->down;
  w->setFocusPolicy(Qt::NoFocus);
  QObject::connect(up_, &QToolButton::clicked, w, [this] { raise(Up, true); });
  QObject::connect(down_, &QToolButton::clicked, w, [this] { raise(Down, true); });
}

// click() emits clicked, so the Up event is raised just as a user's press would raise it.
void UpDownArrows::PushUp() { up_->click(); }
void UpDownArrows::PushDown() { down_->click(); }
