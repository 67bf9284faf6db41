/*
 * Canvas hands its drawing to Paint: CanvasWidget forwards each Qt paint event to Canvas::paint,
 * which wraps the painter and size in a Graphics and raises Paint.
 */
#include "platform/qt/Canvas.h"

#include <QPainter>
#include <QWidget>

#include "platform/Application.h"

class CanvasWidget : public QWidget {
public:
  explicit CanvasWidget(Canvas& owner) : owner_(owner) {}

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    owner_.paint(painter, width(), height());
  }

private:
  Canvas& owner_;
};

Canvas::Canvas() : Control(new CanvasWidget(*this)) {
  widget()->setFocusPolicy(Qt::NoFocus);
  widget()->setAutoFillBackground(true);
}

void Canvas::SetEraseBackground(bool v) {
  erase_ = v;
  widget()->setAutoFillBackground(v);
}

QImage Canvas::Snapshot() const { return widget()->grab().toImage(); }

void Canvas::paint(QPainter& painter, int width, int height) {
  if (!Paint) return;
  Graphics g(painter, width, height);
  // A copy, so the handler may replace Paint while it runs; true sends its exceptions to the
  // unhandled-exception handling.
  const auto handler = Paint;
  raise([&] { handler(g); }, true);
}
