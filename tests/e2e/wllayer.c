/* A notification-like surface for the Wayland tests: a layer-shell surface
 * on the top layer, 400x300 at the top-left corner of the first output,
 * filled with magenta (ff00ff). It prints "ready" once the compositor has
 * it mapped and keeps it until its standard input is closed.
 *
 *   wllayer
 *
 * Built from the protocols' XML with wayland-scanner (see wayland_lib.sh).
 */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

/* Sets up a layer surface, waits for its first configure, and only then draws one fixed picture
   into shared memory and commits it. The listeners reach main through the statics: the globals
   from the registry, and configured from the layer surface. After "ready" the loop only keeps the
   connection served and watches standard input; nothing is drawn again. */
static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct zwlr_layer_shell_v1 *layer_shell;
static int configured;

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
    layer_shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_configure(void *data, struct zwlr_layer_surface_v1 *l, uint32_t serial, uint32_t w, uint32_t h) {
  (void)data;
  (void)w;
  (void)h;
  /* The suggested size is ignored because main asks for a fixed one. Later configures are
     acknowledged here too, but cause no redraw. */
  zwlr_layer_surface_v1_ack_configure(l, serial);
  configured = 1;
}

static void on_closed(void *data, struct zwlr_layer_surface_v1 *l) {
  (void)data;
  (void)l;
  /* Ends the whole process from inside a dispatch call, with success, when the compositor closes
     the surface; main's disconnect is not reached. */
  exit(0);
}

static const struct zwlr_layer_surface_v1_listener layer_listener = {on_configure, on_closed};

int main(void) {
  const int w = 400, h = 300;
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wllayer: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!compositor || !shm || !layer_shell) {
    fprintf(stderr, "wllayer: the compositor offers no layer shell\n");
    return 1;
  }
  struct wl_surface *surface = wl_compositor_create_surface(compositor);
  struct zwlr_layer_surface_v1 *layer =
      zwlr_layer_shell_v1_get_layer_surface(layer_shell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "notification");
  zwlr_layer_surface_v1_add_listener(layer, &layer_listener, NULL);
  zwlr_layer_surface_v1_set_size(layer, w, h);
  zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
  /* Commits size and anchor without a buffer, which is what brings the first configure. The loop
     below dispatches until on_configure has run, since a buffer attached earlier would be a
     protocol error. */
  wl_surface_commit(surface);
  while (!configured && wl_display_dispatch(display) >= 0) {
  }
  int fd = memfd_create("wllayer", MFD_CLOEXEC);
  /* 400 * 300 pixels of 4 bytes make 480000 bytes. The new memfd is empty, so it must be given
     this length before its pages can be written. */
  if (fd < 0 || ftruncate(fd, w * h * 4) < 0) return 1;
  uint32_t *px = mmap(NULL, w * h * 4, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  /* In XRGB8888 the low three bytes are red ff, green 00 and blue ff; the top byte is ignored.
     MAP_SHARED lets the compositor see these writes through the pool. */
  for (int i = 0; i < w * h; ++i) px[i] = 0xffff00ff;
  struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, w * h * 4);
  struct wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  wl_surface_attach(surface, buffer, 0, 0);
  wl_surface_damage(surface, 0, 0, w, h);
  wl_surface_commit(surface);
  /* Waits until the compositor has handled the commit with the picture, so "ready" is not printed
     early. */
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);

  struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    wl_display_flush(display);
    if (poll(fds, 2, -1) < 0) break;
    if (fds[0].revents & (POLLERR | POLLHUP)) break;
    if ((fds[0].revents & POLLIN) && wl_display_dispatch(display) < 0) break;
    /* Any event on standard input leads to a read, hangup included. Bytes that arrive are thrown
       away; only end of file or an error ends the loop. */
    if (fds[1].revents) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  wl_display_disconnect(display);
  return 0;
}
