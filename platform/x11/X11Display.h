#pragma once
#include <string>

namespace x11 {

/// Why the program cannot reach the X display that $DISPLAY names: "" when a connection opens;
/// else what failed, naming the display ("cannot connect to the X display ':239' (Connection
/// refused)", or that DISPLAY is not set). The connection is closed again.
std::string DisplayProblem();

}  // namespace x11
