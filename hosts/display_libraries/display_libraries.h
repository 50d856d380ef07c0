// SPDX-License-Identifier: GPL-3.0-or-later
// The display libraries the intro's own code calls (Xlib, its MIT-SHM and XRandR extensions, the Wayland
// client library), loaded at start by soname rather than by the loader before main: a desktop without
// one of them gets one line naming it, and the intro runs on the display whose libraries are there.
// Every function and interface is one line of INTRO_DISPLAY_ENTRIES; from it come the table below, its
// loading (display_libraries.cpp) and the check that each name is mapped onto the table. Project code
// never includes this header: it includes hosts/x11/xlib_api.h or hosts/wayland/wayland_api.h, whose
// macros turn the names the code calls (XOpenDisplay, wl_display_connect, wl_shm_interface) into the
// table's entries.
#pragma once

// The headers' own declarations come first: the table's entries take their types from them.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <wayland-client-core.h>

#include <string>
#include <string_view>

// The libraries, by the soname each is loaded as: X(library, soname, display).
#define INTRO_DISPLAY_LIBRARIES(X)   \
  X(kX11, "libX11.so.6", kX11)       \
  X(kXext, "libXext.so.6", kX11)     \
  X(kXrandr, "libXrandr.so.2", kX11) \
  X(kWaylandClient, "libwayland-client.so.0", kWayland)

// Every function (and, for Wayland, every interface) the intro's code and the inline functions of the
// headers it includes use: X(function|interface, library, name). A name called but missing here is an
// undefined reference when the intro links; a name here without its macro in xlib_api.h or
// wayland_api.h fails to compile (INTRO_DISPLAY_MAPPED, below).
#define INTRO_DISPLAY_ENTRIES(X)                                 \
  X(function, kX11, XChangeProperty)                             \
  X(function, kX11, XCloseDisplay)                               \
  X(function, kX11, XCreateColormap)                             \
  X(function, kX11, XCreateGC)                                   \
  X(function, kX11, XCreateImage)                                \
  X(function, kX11, XCreateWindow)                               \
  X(function, kX11, XDestroyWindow)                              \
  X(function, kX11, XEventsQueued)                               \
  X(function, kX11, XFlush)                                      \
  X(function, kX11, XFree)                                       \
  X(function, kX11, XFreeColormap)                               \
  X(function, kX11, XFreeGC)                                     \
  X(function, kX11, XFreeModifiermap)                            \
  X(function, kX11, XGetErrorText)                               \
  X(function, kX11, XGetModifierMapping)                         \
  X(function, kX11, XGetWindowProperty)                          \
  X(function, kX11, XInternAtoms)                                \
  X(function, kX11, XMapRaised)                                  \
  X(function, kX11, XMatchVisualInfo)                            \
  X(function, kX11, XNextEvent)                                  \
  X(function, kX11, XOpenDisplay)                                \
  X(function, kX11, XPeekEvent)                                  \
  X(function, kX11, XPutImage)                                   \
  X(function, kX11, XQueryExtension)                             \
  X(function, kX11, XRefreshKeyboardMapping)                     \
  X(function, kX11, XResetScreenSaver)                           \
  X(function, kX11, XSendEvent)                                  \
  X(function, kX11, XSetErrorHandler)                            \
  X(function, kX11, XSetIOErrorHandler)                          \
  X(function, kX11, XSetInputFocus)                              \
  X(function, kX11, XSetWMProperties)                            \
  X(function, kX11, XSetWMProtocols)                             \
  X(function, kX11, XSync)                                       \
  X(function, kX11, XkbSetDetectableAutoRepeat)                  \
  X(function, kXext, XShmAttach)                                 \
  X(function, kXext, XShmCreateImage)                            \
  X(function, kXext, XShmDetach)                                 \
  X(function, kXext, XShmGetEventBase)                           \
  X(function, kXext, XShmPutImage)                               \
  X(function, kXrandr, XRRFreeCrtcInfo)                          \
  X(function, kXrandr, XRRFreeOutputInfo)                        \
  X(function, kXrandr, XRRFreeScreenResources)                   \
  X(function, kXrandr, XRRGetCrtcInfo)                           \
  X(function, kXrandr, XRRGetOutputInfo)                         \
  X(function, kXrandr, XRRGetOutputPrimary)                      \
  X(function, kXrandr, XRRGetScreenResourcesCurrent)             \
  X(function, kXrandr, XRRQueryVersion)                          \
  X(function, kWaylandClient, wl_display_cancel_read)            \
  X(function, kWaylandClient, wl_display_connect)                \
  X(function, kWaylandClient, wl_display_create_queue)           \
  X(function, kWaylandClient, wl_display_disconnect)             \
  X(function, kWaylandClient, wl_display_dispatch_queue_pending) \
  X(function, kWaylandClient, wl_display_flush)                  \
  X(function, kWaylandClient, wl_display_get_fd)                 \
  X(function, kWaylandClient, wl_display_prepare_read)           \
  X(function, kWaylandClient, wl_display_prepare_read_queue)     \
  X(function, kWaylandClient, wl_display_read_events)            \
  X(function, kWaylandClient, wl_display_roundtrip)              \
  X(function, kWaylandClient, wl_display_roundtrip_queue)        \
  X(function, kWaylandClient, wl_event_queue_destroy)            \
  X(function, kWaylandClient, wl_proxy_add_listener)             \
  X(function, kWaylandClient, wl_proxy_create_wrapper)           \
  X(function, kWaylandClient, wl_proxy_destroy)                  \
  X(function, kWaylandClient, wl_proxy_get_version)              \
  X(function, kWaylandClient, wl_proxy_marshal_flags)            \
  X(function, kWaylandClient, wl_proxy_set_queue)                \
  X(function, kWaylandClient, wl_proxy_wrapper_destroy)          \
  X(interface, kWaylandClient, wl_buffer_interface)              \
  X(interface, kWaylandClient, wl_callback_interface)            \
  X(interface, kWaylandClient, wl_registry_interface)            \
  X(interface, kWaylandClient, wl_shm_interface)                 \
  X(interface, kWaylandClient, wl_shm_pool_interface)

// The table: a pointer for each function, of the type its header declares, filled when its library
// loads. Interfaces are pointers of their own (intro_<name>), as the Wayland headers' declarations of
// them, renamed by wayland_api.h, declare them.
struct DisplayFunctions {
#define INTRO_DISPLAY_MEMBER(kind, library, name) INTRO_DISPLAY_MEMBER_##kind(name)
// (A name declared: it cannot be put in parentheses.)
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define INTRO_DISPLAY_MEMBER_function(name) decltype(&::name) name = nullptr;
#define INTRO_DISPLAY_MEMBER_interface(name)
  INTRO_DISPLAY_ENTRIES(INTRO_DISPLAY_MEMBER)
#undef INTRO_DISPLAY_MEMBER_interface
#undef INTRO_DISPLAY_MEMBER_function
#undef INTRO_DISPLAY_MEMBER
};
extern DisplayFunctions intro_display;

extern "C" {
#define INTRO_DISPLAY_INTERFACE(kind, library, name) INTRO_DISPLAY_INTERFACE_##kind(name)
#define INTRO_DISPLAY_INTERFACE_function(name)
#define INTRO_DISPLAY_INTERFACE_interface(name) extern const struct wl_interface* intro_##name;
INTRO_DISPLAY_ENTRIES(INTRO_DISPLAY_INTERFACE)
#undef INTRO_DISPLAY_INTERFACE_interface
#undef INTRO_DISPLAY_INTERFACE_function
#undef INTRO_DISPLAY_INTERFACE
}

// Each name of a library's entries (spelled as in the list) is turned by its macro into something other than
// itself: one without its macro would be taken from the library by the linker, which the intro does not link.
// The api headers end with this check for their libraries.
#define INTRO_DISPLAY_SPELLED(...) #__VA_ARGS__
#define INTRO_DISPLAY_EXPANDED(name) INTRO_DISPLAY_SPELLED(name)
#define INTRO_DISPLAY_MAPPED(spelled, name)                                                  \
  static_assert(std::string_view(INTRO_DISPLAY_EXPANDED(name)) != std::string_view(spelled), \
                spelled " is in the list of display_libraries.h but has no macro");

// The displays the libraries serve.
enum class DisplaySystem { kX11, kWayland };

// Loads the libraries of that display (dlopen by soname) and fills their entries of the table: true when
// all of them are there, at once if they were loaded before. Otherwise false, with what is missing in
// `missing` ("libXrandr.so.2", or "XShmPutImage in libXext.so.6"); none of that display's entries may
// then be called, and the other display's are untouched.
bool LoadDisplayLibraries(DisplaySystem system, std::string& missing);

// Whether that display's libraries were loaded by LoadDisplayLibraries.
bool DisplayLibrariesLoaded(DisplaySystem system);
