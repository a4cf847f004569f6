/* wlfloorclient: the least a Wayland client can do to show a picture that
 * changes on every tick, as floorclient.c is for X11: a toplevel surface
 * (the compositor's only window, so as large as the output) with a black
 * buffer attached once, and over it a subsurface of the picture's size
 * (316 x 269) moved to a new place on every tick, showing the other of
 * two buffers filled once: new content a tick is a buffer the compositor
 * has not seen, so it gives the one before back (wl_buffer.release).
 * Between ticks it waits on the display's connection, as a saver must to
 * end on the first input, and reads what comes. No frame callback is asked
 * for, nothing is drawn after the start. Runs until killed.
 *
 *   wlfloorclient [TICKS_PER_SECOND]   (default 1)
 *
 * Built by bench/xvfb_bench.sh and bench/wayland_bench.sh with the
 * xdg-shell code wayland-scanner makes. */
#define _GNU_SOURCE
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { kW = 316, kH = 269 };

static struct wl_compositor* compositor;
static struct wl_subcompositor* subcompositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
static int out_w, out_h, configured;

static void global(void* data, struct wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
  (void)data;
  (void)version;
  if (!strcmp(iface, wl_compositor_interface.name))
    compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
  else if (!strcmp(iface, wl_subcompositor_interface.name))
    subcompositor = wl_registry_bind(r, name, &wl_subcompositor_interface, 1);
  else if (!strcmp(iface, wl_shm_interface.name))
    shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
  else if (!strcmp(iface, xdg_wm_base_interface.name))
    wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
}
static void global_remove(void* data, struct wl_registry* r, uint32_t name) {
  (void)data;
  (void)r;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* b, uint32_t serial) {
  (void)data;
  xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wm_listener = {ping};

static void surface_configure(void* data, struct xdg_surface* s, uint32_t serial) {
  (void)data;
  xdg_surface_ack_configure(s, serial);
  configured = 1;
}
static const struct xdg_surface_listener xdg_surface_listener = {surface_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* states) {
  (void)data;
  (void)t;
  (void)states;
  if (w > 0 && h > 0) {
    out_w = w;
    out_h = h;
  }
}
static void toplevel_close(void* data, struct xdg_toplevel* t) {
  (void)data;
  (void)t;
  exit(0);
}
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close};

static struct wl_buffer* buffer(int w, int h, int fill) {
  const size_t bytes = (size_t)w * (size_t)h * 4;
  const int fd = memfd_create("wlfloor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)bytes) < 0) exit(1);
  uint32_t* px = mmap(NULL, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (px == MAP_FAILED) exit(1);
  unsigned v = 12345u + (unsigned)fill;
  for (size_t i = 0; i < (size_t)w * (size_t)h; ++i) {
    v = v * 1103515245u + 12345u;
    px[i] = fill ? (v >> 8) & 0xFFFFFF : 0;
  }
  struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)bytes);
  struct wl_buffer* b = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return b;
}

static int64_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(int argc, char** argv) {
  const double rate = argc > 1 ? atof(argv[1]) : 1.0;
  const int64_t period = rate > 0 ? (int64_t)(1000.0 / rate) : 1000;
  struct wl_display* d = wl_display_connect(NULL);
  if (!d) {
    fprintf(stderr, "wlfloorclient: cannot connect to the compositor\n");
    return 1;
  }
  struct wl_registry* reg = wl_display_get_registry(d);
  wl_registry_add_listener(reg, &registry_listener, NULL);
  wl_display_roundtrip(d);
  if (!compositor || !subcompositor || !shm || !wm_base) {
    fprintf(stderr, "wlfloorclient: the compositor lacks a global it needs\n");
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &wm_listener, NULL);
  struct wl_surface* top = wl_compositor_create_surface(compositor);
  struct xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base, top);
  xdg_surface_add_listener(xs, &xdg_surface_listener, NULL);
  struct xdg_toplevel* tl = xdg_surface_get_toplevel(xs);
  xdg_toplevel_add_listener(tl, &toplevel_listener, NULL);
  xdg_toplevel_set_fullscreen(tl, NULL);
  wl_surface_commit(top);
  while (!configured && wl_display_dispatch(d) >= 0) {
  }
  if (out_w <= 0 || out_h <= 0) {
    out_w = 1024;
    out_h = 768;
  }
  wl_surface_attach(top, buffer(out_w, out_h, 0), 0, 0);
  wl_surface_damage(top, 0, 0, out_w, out_h);
  struct wl_surface* pic = wl_compositor_create_surface(compositor);
  struct wl_subsurface* sub = wl_subcompositor_get_subsurface(subcompositor, pic, top);
  struct wl_buffer* pics[2] = {buffer(kW, kH, 1), buffer(kW, kH, 2)};
  wl_surface_commit(top);
  int which = 0;
  unsigned r = 1;
  int64_t next = now_ms();
  for (;;) {
    r = r * 1103515245u + 12345u;
    const int x = (int)((r >> 8) % (unsigned)(out_w > kW ? out_w - kW : 1));
    const int y = (int)((r >> 16) % (unsigned)(out_h > kH ? out_h - kH : 1));
    wl_subsurface_set_position(sub, x, y);
    wl_surface_attach(pic, pics[which], 0, 0);
    wl_surface_damage_buffer(pic, 0, 0, kW, kH);
    wl_surface_commit(pic);
    wl_surface_commit(top);
    which = 1 - which;
    wl_display_flush(d);
    next += period;
    for (;;) {
      const int64_t wait = next - now_ms();
      if (wait <= 0) break;
      while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
      wl_display_flush(d);
      struct pollfd p = {wl_display_get_fd(d), POLLIN, 0};
      if (poll(&p, 1, (int)wait) > 0) {
        if (wl_display_read_events(d) < 0) return 0;
        wl_display_dispatch_pending(d);
      } else {
        wl_display_cancel_read(d);
      }
    }
  }
}
