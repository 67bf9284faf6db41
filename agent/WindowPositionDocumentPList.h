#pragma once

/// Makes positional windows keep their frames in the root of the agent's window-position
/// document, Globals::g_MyPList, as it is at each opening and closing (none while it is nil).
/// The program calls it once at start.
void UseGlobalWindowPositionDocument();
