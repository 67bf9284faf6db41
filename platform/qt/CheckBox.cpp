/*
 * Builds the toggle button on a QCheckBox widget.
 */
#include "platform/qt/CheckBox.h"

#include <QCheckBox>

CheckBox::CheckBox() : ToggleButton(new QCheckBox) {}
