/* A stand-in for the media engine's library that plays nothing and, once it
   has been given a file, never returns from its teardown, of the engine or
   of a video's picture: what a real engine was seen to do at the end of a
   long show. The player must end all the same. The start-up probe's engine,
   never given a file, goes normally. */
#include <mpv/client.h>
#include <mpv/render.h>
#include <stdlib.h>
#include <unistd.h>

struct mpv_handle {
  int loaded;
};

static mpv_event nothing = {.event_id = MPV_EVENT_NONE};

unsigned long mpv_client_api_version(void) { return MPV_CLIENT_API_VERSION; }
const char* mpv_error_string(int error) { return error < 0 ? "refused" : "success"; }
void mpv_free(void* data) { free(data); }
mpv_handle* mpv_create(void) { return calloc(1, sizeof(mpv_handle)); }
int mpv_initialize(mpv_handle* ctx) { return ctx ? 0 : MPV_ERROR_UNINITIALIZED; }
void mpv_terminate_destroy(mpv_handle* ctx) {
  if (ctx && ctx->loaded)
    for (;;) pause();
  free(ctx);
}
int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
  (void)ctx, (void)name, (void)data;
  return 0;
}
int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  (void)ctx, (void)name, (void)format, (void)data;
  return 0;
}
int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
  (void)ctx, (void)name, (void)format, (void)data;
  return MPV_ERROR_PROPERTY_UNAVAILABLE;
}
int mpv_command(mpv_handle* ctx, const char** args) {
  (void)ctx, (void)args;
  return 0;
}
int mpv_command_node(mpv_handle* ctx, mpv_node* args, mpv_node* result) {
  (void)args;
  ctx->loaded = 1;
  result->format = MPV_FORMAT_NONE;
  return 0;
}
void mpv_free_node_contents(mpv_node* node) { (void)node; }
int mpv_observe_property(mpv_handle* ctx, uint64_t id, const char* name, mpv_format format) {
  (void)ctx, (void)id, (void)name, (void)format;
  return 0;
}
int mpv_request_log_messages(mpv_handle* ctx, const char* level) {
  (void)ctx, (void)level;
  return 0;
}
mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
  (void)ctx, (void)timeout;
  return &nothing;
}
void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void*), void* d) {
  (void)ctx, (void)cb, (void)d;
}
struct mpv_render_context {
  mpv_handle* engine;
};
int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv,
                              mpv_render_param* params) {
  (void)params;
  *res = malloc(sizeof(mpv_render_context));
  if (!*res) return MPV_ERROR_NOMEM;
  (*res)->engine = mpv;
  return 0;
}
void mpv_render_context_set_update_callback(mpv_render_context* ctx,
                                            mpv_render_update_fn callback, void* d) {
  (void)ctx, (void)callback, (void)d;
}
uint64_t mpv_render_context_update(mpv_render_context* ctx) {
  (void)ctx;
  return 0;
}
int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
  (void)ctx, (void)params;
  return 0;
}
void mpv_render_context_free(mpv_render_context* ctx) {
  if (ctx && ctx->engine->loaded)
    for (;;) pause();
  free(ctx);
}
