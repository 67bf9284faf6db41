/*
 * Wraps a horizontal QSlider, range 0 to 100 with live tracking by default, and raises
 * ValueChanged exactly once per actual change. Changes made through the setters pass through
 * change(), which silences the widget's own signal and raises the event itself.
 */
#include "platform/qt/Slider.h"

#include <QSlider>

Slider::Slider() : Control(new QSlider(Qt::Horizontal)) {
  slider()->setRange(0, 100);
  slider()->setTracking(true);
  // The widget's signal raises ValueChanged with true. The quiet_ flag turns this path off while a
  // setter runs, so a setter's change is not raised twice.
  QObject::connect(slider(), &QSlider::valueChanged, slider(), [this] {
    if (!quiet_) raise(ValueChanged, true);
  });
}

QSlider* Slider::slider() const { return static_cast<QSlider*>(widget()); }

template <class F>
void Slider::change(F&& f) {
  // Compares values rather than trusting the signal. Example: value 50, SetMaximum(30): QSlider
  // pulls the value down to 30, so one ValueChanged is raised, with false.
  const int before = Value();
  quiet_ = true;
  f();
  quiet_ = false;
  if (Value() != before) raise(ValueChanged, false);
}

int Slider::Minimum() const { return slider()->minimum(); }
int Slider::Maximum() const { return slider()->maximum(); }
void Slider::SetMinimum(int v) {
  change([&] { slider()->setMinimum(v); });
}
void Slider::SetMaximum(int v) {
  change([&] { slider()->setMaximum(v); });
}

int Slider::Value() const { return slider()->value(); }
void Slider::SetValue(int v) {
  change([&] { slider()->setValue(v); });
}

void Slider::SetLineStep(int v) { slider()->setSingleStep(v); }
int Slider::PageStep() const { return slider()->pageStep(); }
void Slider::SetPageStep(int v) { slider()->setPageStep(v); }
void Slider::SetLiveScroll(bool v) { slider()->setTracking(v); }

void Slider::SetTickStyle(int v) {
  // The code is stored as given, so TickStyle() returns it unchanged. Only 0 to 3 pick a position;
  // 5 is stored but shows no ticks.
  tickStyle_ = v;
  static const QSlider::TickPosition positions[] = {QSlider::NoTicks, QSlider::TicksAbove,
                                                    QSlider::TicksBelow, QSlider::TicksBothSides};
  slider()->setTickPosition(v >= 0 && v <= 3 ? positions[v] : QSlider::NoTicks);
}
