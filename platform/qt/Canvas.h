#pragma once
#include <QImage>
#include <functional>

#include "platform/qt/Control.h"
#include "platform/qt/Picture.h"

/// A drawing area: Paint is raised whenever it needs drawing, with its drawing surface.
class Canvas : public Control {
public:
  Canvas();

  /// Whether the window's background is drawn before Paint.
  bool EraseBackground() const { return erase_; }
  void SetEraseBackground(bool v);
  /// Kept for the layout; Qt always paints double-buffered.
  bool DoubleBuffer() const { return doubleBuffer_; }
  void SetDoubleBuffer(bool v) { doubleBuffer_ = v; }

  /// The canvas as it paints now (raises Paint); for tests.
  QImage Snapshot() const;

  std::function<void(Graphics& g)> Paint;

private:
  friend class CanvasWidget;
  void paint(QPainter& painter, int width, int height);
  bool erase_ = true;
  bool doubleBuffer_ = false;
};
