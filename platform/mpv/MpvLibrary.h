#pragma once
// The media engine's library, loaded when the first media control is made
// (the start-up probe). Linked into the player, its two hundred codec and
// device libraries would have to be present for the player to start at all;
// loaded here, a machine without them only loses its videos and music.

#include <mpv/client.h>
#include <mpv/render.h>

#include "RuntimeLibrary.h"

// The engine functions this backend calls, under the engine's own names.
#define SAVER_MPV_FUNCTIONS(X)              \
  X(mpv_client_api_version)                 \
  X(mpv_error_string)                       \
  X(mpv_free)                               \
  X(mpv_create)                             \
  X(mpv_initialize)                         \
  X(mpv_terminate_destroy)                  \
  X(mpv_set_option_string)                  \
  X(mpv_set_property)                       \
  X(mpv_get_property)                       \
  X(mpv_command)                            \
  X(mpv_command_node)                       \
  X(mpv_free_node_contents)                 \
  X(mpv_observe_property)                   \
  X(mpv_request_log_messages)               \
  X(mpv_wait_event)                         \
  X(mpv_set_wakeup_callback)                \
  X(mpv_render_context_create)              \
  X(mpv_render_context_set_update_callback) \
  X(mpv_render_context_update)              \
  X(mpv_render_context_render)              \
  X(mpv_render_context_free)

struct TMpvApi {
  SAVER_MPV_FUNCTIONS(SAVER_LIBRARY_MEMBER)
};

// The loaded library, loaded once per process and kept until it ends.
// Raises EControlUnavailable when no usable engine is installed.
const TMpvApi& MpvApi();

// The level of the engine's messages on standard error, from the variable
// SAVER_MEDIA_LOG (one of the engine's levels, anything else meaning
// "info"); null when unset: then the engine and the sound libraries beneath
// it write nothing at all.
const char* MediaLogLevel();
