/* Input for KWin through its fake-input protocol (org_kde_kwin_fake_input,
 * which KWin 5.27 grants to a client that authenticates): on each line of
 * standard input, "move" moves the pointer a few pixels and "key" presses
 * and releases a key (evdev's KEY_A); "done" is printed once KWin has seen
 * it. "ready" first, once the protocol is bound.
 *
 *   kwinfake
 *
 * Its protocol code is made by the build (cmake/ZorbWaylandProtocols.cmake).
 */
#include <stdio.h>
#include <string.h>

#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake;
static uint32_t fake_version;

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
  (void)data;
  if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && !fake) {
    fake_version = version < 4 ? version : 4;
    fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, fake_version);
  }
}
static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(void) {
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "kwinfake: no Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!fake) {
    fprintf(stderr, "kwinfake: the compositor offers no org_kde_kwin_fake_input\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(fake, "zorb tests", "input for the idle watcher's tests");
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);
  char line[64];
  while (fgets(line, sizeof line, stdin)) {
    if (strncmp(line, "move", 4) == 0) {
      org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_int(7), wl_fixed_from_int(3));
    } else if (strncmp(line, "key", 3) == 0 && fake_version >= 4) {
      org_kde_kwin_fake_input_keyboard_key(fake, 30, 1);
      org_kde_kwin_fake_input_keyboard_key(fake, 30, 0);
    }
    if (wl_display_roundtrip(display) < 0) return 1;
    printf("done\n");
    fflush(stdout);
  }
  wl_display_disconnect(display);
  return 0;
}
