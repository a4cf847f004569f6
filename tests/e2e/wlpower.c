/* Turns every output of the compositor off or on through
 * wlr-output-power-management, as an idle daemon's power step does, and
 * waits until the compositor reports the new mode.
 *
 *   wlpower off|on
 *
 * Built from the protocol's XML with wayland-scanner (see wayland_lib.sh).
 */
#include <stdio.h>
#include <string.h>

#include <wayland-client.h>

#include "wlr-output-power-management-unstable-v1-client-protocol.h"

/* Gathers the power manager and the outputs in one registry round trip, then makes a power object
   for each output and requests the mode. The listeners run inside the display calls and report to
   main only through reported and failed. main then dispatches until enough matching reports are
   in, one object fails, or the connection breaks. */
static struct zwlr_output_power_manager_v1 *manager;
/* Outputs past the sixteenth are not bound, so they are neither switched nor waited for. */
static struct wl_output *outputs[16];
static int n_outputs, reported, failed;
static uint32_t want;

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, zwlr_output_power_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwlr_output_power_manager_v1_interface, 1);
  else if (strcmp(interface, wl_output_interface.name) == 0 && n_outputs < 16)
    outputs[n_outputs++] = wl_registry_bind(registry, name, &wl_output_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_mode(void *data, struct zwlr_output_power_v1 *p, uint32_t mode) {
  (void)data;
  (void)p;
  /* Reports of the other mode are passed over, so the count rises only for the mode asked for on
     the command line. */
  if (mode == want) ++reported;
}

static void on_failed(void *data, struct zwlr_output_power_v1 *p) {
  (void)data;
  (void)p;
  failed = 1;
}

static const struct zwlr_output_power_v1_listener power_listener = {on_mode, on_failed};

int main(int argc, char **argv) {
  if (argc != 2 || (strcmp(argv[1], "off") != 0 && strcmp(argv[1], "on") != 0)) {
    fprintf(stderr, "usage: wlpower off|on\n");
    return 2;
  }
  /* The arguments were checked above, so whatever is not "on" here is "off". */
  want = strcmp(argv[1], "on") == 0 ? ZWLR_OUTPUT_POWER_V1_MODE_ON : ZWLR_OUTPUT_POWER_V1_MODE_OFF;
  struct wl_display *display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "wlpower: cannot connect to the Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (!manager) {
    fprintf(stderr, "wlpower: the compositor offers no zwlr_output_power_manager_v1\n");
    return 1;
  }
  for (int i = 0; i < n_outputs; ++i) {
    struct zwlr_output_power_v1 *p = zwlr_output_power_manager_v1_get_output_power(manager, outputs[i]);
    zwlr_output_power_v1_add_listener(p, &power_listener, NULL);
    /* A new power object reports its current mode. This round trip brings that report in before
       set_mode is sent, so that it is not taken for an answer to the request. */
    wl_display_roundtrip(display);
    reported = 0;  /* the mode it had */
    zwlr_output_power_v1_set_mode(p, want);
  }
  /* Each dispatch sends the queued requests and blocks for events. With no outputs 0 < 0 is false,
     so the program ends at once with success. */
  while (!failed && reported < n_outputs && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  if (failed) {
    fprintf(stderr, "wlpower: the compositor refused\n");
    return 1;
  }
  return 0;
}
