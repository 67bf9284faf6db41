#pragma once

/// Fills the agent's WindowHooks with the windows here: the preferences (start-up, menu tag 1)
/// and About (tag 4) windows, the single instance shown and brought to the front, and the
/// agreement window, asked modally and closed again once accepted.
void InstallWindowHooks();
