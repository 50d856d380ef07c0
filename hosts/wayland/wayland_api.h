// SPDX-License-Identifier: GPL-3.0-or-later
// The Wayland client library as the intro's code calls it: each function and interface the code and the
// protocol's inline functions use taken from the table the intro fills at start
// (hosts/display_libraries/display_libraries.h, whose one list names them), so that the intro links no
// Wayland library. Project code includes the Wayland client headers through this one alone. The
// functions' lines come before the protocol header, whose inline requests call them; an interface's
// line renames the header's own declaration of it into the table's pointer (intro_<name>).
#pragma once

#include "hosts/display_libraries/display_libraries.h"

// clang-format off
#define wl_display_cancel_read (intro_display.wl_display_cancel_read)
#define wl_display_connect (intro_display.wl_display_connect)
#define wl_display_create_queue (intro_display.wl_display_create_queue)
#define wl_display_disconnect (intro_display.wl_display_disconnect)
#define wl_display_dispatch_queue_pending (intro_display.wl_display_dispatch_queue_pending)
#define wl_display_flush (intro_display.wl_display_flush)
#define wl_display_get_fd (intro_display.wl_display_get_fd)
#define wl_display_prepare_read (intro_display.wl_display_prepare_read)
#define wl_display_prepare_read_queue (intro_display.wl_display_prepare_read_queue)
#define wl_display_read_events (intro_display.wl_display_read_events)
#define wl_display_roundtrip (intro_display.wl_display_roundtrip)
#define wl_display_roundtrip_queue (intro_display.wl_display_roundtrip_queue)
#define wl_event_queue_destroy (intro_display.wl_event_queue_destroy)
#define wl_proxy_add_listener (intro_display.wl_proxy_add_listener)
#define wl_proxy_create_wrapper (intro_display.wl_proxy_create_wrapper)
#define wl_proxy_destroy (intro_display.wl_proxy_destroy)
#define wl_proxy_get_version (intro_display.wl_proxy_get_version)
#define wl_proxy_marshal_flags (intro_display.wl_proxy_marshal_flags)
#define wl_proxy_set_queue (intro_display.wl_proxy_set_queue)
#define wl_proxy_wrapper_destroy (intro_display.wl_proxy_wrapper_destroy)
#define wl_buffer_interface (*intro_wl_buffer_interface)
#define wl_callback_interface (*intro_wl_callback_interface)
#define wl_registry_interface (*intro_wl_registry_interface)
#define wl_shm_interface (*intro_wl_shm_interface)
#define wl_shm_pool_interface (*intro_wl_shm_pool_interface)
// clang-format on

// The header's declarations of the interfaces, renamed, read `extern const struct wl_interface
// (*intro_wl_shm_interface);`: the parentheses are the macro's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <wayland-client-protocol.h>
#pragma GCC diagnostic pop

// Every entry of these libraries has its line above.
#define INTRO_DISPLAY_CHECK(kind, library, name) INTRO_DISPLAY_CHECK_##library(#name, name)
#define INTRO_DISPLAY_CHECK_kX11(spelled, name)
#define INTRO_DISPLAY_CHECK_kXext(spelled, name)
#define INTRO_DISPLAY_CHECK_kXrandr(spelled, name)
#define INTRO_DISPLAY_CHECK_kWaylandClient(spelled, name) INTRO_DISPLAY_MAPPED(spelled, name)
INTRO_DISPLAY_ENTRIES(INTRO_DISPLAY_CHECK)
#undef INTRO_DISPLAY_CHECK_kX11
#undef INTRO_DISPLAY_CHECK_kXext
#undef INTRO_DISPLAY_CHECK_kXrandr
#undef INTRO_DISPLAY_CHECK_kWaylandClient
#undef INTRO_DISPLAY_CHECK
