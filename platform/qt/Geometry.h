#pragma once
#include <QRect>

/// Where a window or a control stands, in pixels: its left and top edge and its size, each
/// read and set on its own. A window or control says what its frame is, and how it moves and
/// resizes.
class Geometry {
public:
  int Left() const { return frame().x(); }
  int Top() const { return frame().y(); }
  int Width() const { return frame().width(); }
  int Height() const { return frame().height(); }
  void SetLeft(int v) { moveTo(v, Top()); }
  void SetTop(int v) { moveTo(Left(), v); }
  void SetWidth(int v) { resizeTo(v, Height()); }
  void SetHeight(int v) { resizeTo(Width(), v); }

protected:
  Geometry() = default;
  ~Geometry() = default;
  Geometry(const Geometry&) = default;
  Geometry& operator=(const Geometry&) = default;

  virtual QRect frame() const = 0;
  virtual void moveTo(int left, int top) = 0;
  virtual void resizeTo(int width, int height) = 0;
};
