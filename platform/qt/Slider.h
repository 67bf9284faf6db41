#pragma once
#include <functional>

#include "platform/qt/Control.h"

class QSlider;

/// A horizontal slider over whole numbers from Minimum to Maximum.
class Slider : public Control {
public:
  Slider();

  int Minimum() const;
  int Maximum() const;
  /// A new range keeps Value inside it (raising ValueChanged when that moves it).
  void SetMinimum(int v);
  void SetMaximum(int v);
  int Value() const;
  /// Sets the value, kept within the range, and raises ValueChanged before returning when the
  /// value changed.
  void SetValue(int v);
  void SetLineStep(int v);
  int PageStep() const;
  void SetPageStep(int v);
  /// With live scrolling, every position while dragging raises ValueChanged; otherwise only
  /// the position where the user lets go.
  void SetLiveScroll(bool v);
  /// 0 no tick marks, 1 above, 2 below, 3 both.
  int TickStyle() const { return tickStyle_; }
  void SetTickStyle(int v);

  std::function<void()> ValueChanged;

private:
  QSlider* slider() const;
  template <class F>
  void change(F&& f);
  bool quiet_ = false;
  int tickStyle_ = 0;
};
