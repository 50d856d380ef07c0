// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 client libraries' interfaces, the one place the project includes them from.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
