/* A window that keeps the desktop awake, as a video player or a game does:
 * an xdg toplevel titled "wlinhibit" showing a grey picture, which holds a
 * zwp_idle_inhibitor_v1 on its surface. It prints "ready" once the surface
 * is shown with its inhibitor, and keeps both until SIGTERM or SIGINT.
 *
 *   wlinhibit
 *
 * Its protocol code is made by the build (cmake/ZorbWaylandProtocols.cmake).
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "idle-inhibit-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

/* Binds the globals, gives one surface its role and inhibitor, then redraws whenever the
   compositor configures it. The listeners draw nothing: they run inside the wl_display calls and
   leave a size, a serial or a flag in the statics below, which the loop in main picks up. The
   first configure must be acknowledged before a buffer is attached, so the surface is first
   committed empty. Signals and a close request both set stop, which leads to the ordered teardown
   at the end of main. */
static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct xdg_wm_base *wm_base;
static struct zwp_idle_inhibit_manager_v1 *inhibit_manager;

static struct wl_surface *surface;
static struct wl_buffer *buffer;
static int configured_width, configured_height;
/* Set by on_surface_configure and cleared by main just before it acts. If several configures
   arrive in one dispatch, only the last size and serial are used; acknowledging the latest serial
   covers the earlier ones. */
static int configure_pending;
static uint32_t configure_serial;

/* Written from a signal handler, so it is volatile sig_atomic_t and the handler does nothing but
   store to it. */
static volatile sig_atomic_t stop;

static void on_signal(int sig) {
  (void)sig;
  stop = 1;
}

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_compositor_interface.name) == 0)
    compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 1);
  else if (strcmp(interface, wl_shm_interface.name) == 0)
    shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
  else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
    wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
  else if (strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
    inhibit_manager = wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {.global = on_global,
                                                              .global_remove = on_global_remove};

static void on_ping(void *data, struct xdg_wm_base *base, uint32_t serial) {
  (void)data;
  /* An unanswered ping can make the compositor treat the window as hung. Pings are seen only while
     events are dispatched, so the main loop must not block elsewhere for long. */
  xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {on_ping};

static void on_surface_configure(void *data, struct xdg_surface *xdg_surface, uint32_t serial) {
  (void)data;
  (void)xdg_surface;
  configure_serial = serial;
  configure_pending = 1;
}

static const struct xdg_surface_listener xdg_surface_listener = {on_surface_configure};

static void on_toplevel_configure(void *data, struct xdg_toplevel *toplevel, int32_t width, int32_t height,
                                  struct wl_array *states) {
  (void)data;
  (void)toplevel;
  (void)states;
  /* Only stored here: the toplevel's configure comes before the xdg_surface configure that
     completes the set, and main draws after that one. A size of 0 means the client may choose,
     which make_buffer handles. */
  configured_width = width;
  configured_height = height;
}

static void on_toplevel_close(void *data, struct xdg_toplevel *toplevel) {
  (void)data;
  (void)toplevel;
  stop = 1;
}

static const struct xdg_toplevel_listener toplevel_listener = {.configure = on_toplevel_configure,
                                                               .close = on_toplevel_close};

/* A grey buffer of the size asked for (320 x 240 when the compositor leaves
 * it to us); 0 when it cannot be made. */
static int make_buffer(int width, int height) {
  /* Either dimension at zero replaces both, so 0 x 600 also becomes 320 x 240. That default gives
     a stride of 320 * 4 = 1280 bytes and a size of 1280 * 240 = 307200. */
  if (width <= 0 || height <= 0) {
    width = 320;
    height = 240;
  }
  const int stride = width * 4;
  const size_t size = (size_t)stride * (size_t)height;
  const int fd = memfd_create("wlinhibit", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (ftruncate(fd, (off_t)size) < 0) {
    close(fd);
    return 0;
  }
  void *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return 0;
  }
  /* Each byte is 0x80, so red, green and blue are all 128, a mid grey; the fourth byte of a pixel
     is ignored in XRGB8888. The mapping can go at once, since the pixels live in the memfd. */
  memset(pixels, 0x80, size);
  munmap(pixels, size);
  struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, (int32_t)size);
  /* The request holds its own duplicate of the descriptor, so closing ours does not take the
     memory from the pool. In the same way the buffer keeps the storage alive after the pool is
     destroyed below. */
  close(fd);
  if (buffer) wl_buffer_destroy(buffer);
  buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  return 1;
}

int main(int argc, char **argv) {
  (void)argv;
  if (argc != 1) {
    fprintf(stderr, "usage: wlinhibit\n");
    return 2;
  }
  struct sigaction sa;
  /* Zeroed flags leave out SA_RESTART, and poll returns EINTR after a handler has run; the loop
     then tests stop again and leaves. */
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);

  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wlinhibit: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  /* The globals are announced during this round trip, so the pointers can be tested only after it. */
  wl_display_roundtrip(display);
  if (!compositor || !shm || !wm_base) {
    fprintf(stderr, "wlinhibit: the compositor offers no wl_compositor, wl_shm or xdg_wm_base\n");
    return 1;
  }
  if (!inhibit_manager) {
    fprintf(stderr, "wlinhibit: the compositor offers no zwp_idle_inhibit_manager_v1\n");
    return 1;
  }
  xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
  surface = wl_compositor_create_surface(compositor);
  struct xdg_surface *xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
  xdg_surface_add_listener(xdg_surface, &xdg_surface_listener, NULL);
  struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdg_surface);
  xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
  xdg_toplevel_set_title(toplevel, "wlinhibit");
  xdg_toplevel_set_app_id(toplevel, "wlinhibit");
  struct zwp_idle_inhibitor_v1 *inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(inhibit_manager, surface);
  /* A commit with no buffer asks for the first configure. Attaching a picture before that
     configure is acknowledged would be a protocol error. */
  wl_surface_commit(surface);

  int ready = 0;
  struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
  while (!stop) {
    if (configure_pending) {
      configure_pending = 0;
      xdg_surface_ack_configure(xdg_surface, configure_serial);
      if (!make_buffer(configured_width, configured_height)) {
        fprintf(stderr, "wlinhibit: cannot make a buffer: %s\n", strerror(errno));
        return 1;
      }
      wl_surface_attach(surface, buffer, 0, 0);
      /* The damage is clipped to the surface, so the largest values cover it whatever size was
         configured. */
      wl_surface_damage(surface, 0, 0, INT32_MAX, INT32_MAX);
      wl_surface_commit(surface);
      if (!ready) {
        /* Returns once the compositor has handled the commit, so a test that reads "ready" does
           not run ahead of it. Later redraws skip this step and print nothing. */
        if (wl_display_roundtrip(display) < 0) break;
        printf("ready\n");
        fflush(stdout);
        ready = 1;
      }
      continue; /* the round trip may have brought the next configure */
    }
    /* Events already read into the queue do not make the descriptor readable again, so they are
       handled before poll, which could otherwise sleep on them. The flush below sends our requests
       before the wait for the same reason. */
    if (wl_display_dispatch_pending(display) < 0) break;
    if (configure_pending) continue;
    wl_display_flush(display);
    if (poll(&fd, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fd.revents & (POLLERR | POLLHUP)) break;
    if ((fd.revents & POLLIN) && wl_display_dispatch(display) < 0) break;
  }
  /* Roles go before what they are built on: the toplevel before its xdg_surface, and that before
     the wl_surface. The last round trip lets the compositor handle the destruction before the
     connection closes. */
  zwp_idle_inhibitor_v1_destroy(inhibitor);
  xdg_toplevel_destroy(toplevel);
  xdg_surface_destroy(xdg_surface);
  wl_surface_destroy(surface);
  if (buffer) wl_buffer_destroy(buffer);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  /* A signal or a close request gives 0; a loop left because the connection failed gives 1. */
  return stop ? 0 : 1;
}
