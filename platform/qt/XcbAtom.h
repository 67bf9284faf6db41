#pragma once
#include <xcb/xcb.h>

/// The atom named `name` on `c` (a round trip); XCB_ATOM_NONE when the server gives none.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name);
