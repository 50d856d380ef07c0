// SPDX-License-Identifier: GPL-3.0-or-later
// Xlib and its extensions (MIT-SHM, XRandR, XKB) as the intro's code calls them: the headers' types
// and macros as they are, each function the code calls taken from the table the intro fills at start
// (hosts/display_libraries/display_libraries.h, whose one list names them), so that the intro links no
// X library. Project code includes the X headers through this one alone; a function called here must
// be in that list and have its line below.
#pragma once

#include "hosts/display_libraries/display_libraries.h"

// clang-format off
#define XChangeProperty (intro_display.XChangeProperty)
#define XCloseDisplay (intro_display.XCloseDisplay)
#define XCreateColormap (intro_display.XCreateColormap)
#define XCreateGC (intro_display.XCreateGC)
#define XCreateImage (intro_display.XCreateImage)
#define XCreateWindow (intro_display.XCreateWindow)
#define XDestroyWindow (intro_display.XDestroyWindow)
#define XEventsQueued (intro_display.XEventsQueued)
#define XFlush (intro_display.XFlush)
#define XFree (intro_display.XFree)
#define XFreeColormap (intro_display.XFreeColormap)
#define XFreeGC (intro_display.XFreeGC)
#define XFreeModifiermap (intro_display.XFreeModifiermap)
#define XGetErrorText (intro_display.XGetErrorText)
#define XGetModifierMapping (intro_display.XGetModifierMapping)
#define XGetWindowProperty (intro_display.XGetWindowProperty)
#define XInternAtoms (intro_display.XInternAtoms)
#define XMapRaised (intro_display.XMapRaised)
#define XMatchVisualInfo (intro_display.XMatchVisualInfo)
#define XNextEvent (intro_display.XNextEvent)
#define XOpenDisplay (intro_display.XOpenDisplay)
#define XPeekEvent (intro_display.XPeekEvent)
#define XPutImage (intro_display.XPutImage)
#define XQueryExtension (intro_display.XQueryExtension)
#define XRefreshKeyboardMapping (intro_display.XRefreshKeyboardMapping)
#define XResetScreenSaver (intro_display.XResetScreenSaver)
#define XSendEvent (intro_display.XSendEvent)
#define XSetErrorHandler (intro_display.XSetErrorHandler)
#define XSetIOErrorHandler (intro_display.XSetIOErrorHandler)
#define XSetInputFocus (intro_display.XSetInputFocus)
#define XSetWMProperties (intro_display.XSetWMProperties)
#define XSetWMProtocols (intro_display.XSetWMProtocols)
#define XSync (intro_display.XSync)
#define XkbSetDetectableAutoRepeat (intro_display.XkbSetDetectableAutoRepeat)
#define XShmAttach (intro_display.XShmAttach)
#define XShmCreateImage (intro_display.XShmCreateImage)
#define XShmDetach (intro_display.XShmDetach)
#define XShmGetEventBase (intro_display.XShmGetEventBase)
#define XShmPutImage (intro_display.XShmPutImage)
#define XRRFreeCrtcInfo (intro_display.XRRFreeCrtcInfo)
#define XRRFreeOutputInfo (intro_display.XRRFreeOutputInfo)
#define XRRFreeScreenResources (intro_display.XRRFreeScreenResources)
#define XRRGetCrtcInfo (intro_display.XRRGetCrtcInfo)
#define XRRGetOutputInfo (intro_display.XRRGetOutputInfo)
#define XRRGetOutputPrimary (intro_display.XRRGetOutputPrimary)
#define XRRGetScreenResourcesCurrent (intro_display.XRRGetScreenResourcesCurrent)
#define XRRQueryVersion (intro_display.XRRQueryVersion)
// clang-format on

// Every entry of these libraries has its line above.
#define INTRO_DISPLAY_CHECK(kind, library, name) INTRO_DISPLAY_CHECK_##library(#name, name)
#define INTRO_DISPLAY_CHECK_kX11(spelled, name) INTRO_DISPLAY_MAPPED(spelled, name)
#define INTRO_DISPLAY_CHECK_kXext(spelled, name) INTRO_DISPLAY_MAPPED(spelled, name)
#define INTRO_DISPLAY_CHECK_kXrandr(spelled, name) INTRO_DISPLAY_MAPPED(spelled, name)
#define INTRO_DISPLAY_CHECK_kWaylandClient(spelled, name)
INTRO_DISPLAY_ENTRIES(INTRO_DISPLAY_CHECK)
#undef INTRO_DISPLAY_CHECK_kX11
#undef INTRO_DISPLAY_CHECK_kXext
#undef INTRO_DISPLAY_CHECK_kXrandr
#undef INTRO_DISPLAY_CHECK_kWaylandClient
#undef INTRO_DISPLAY_CHECK
