/*
 * Talks to one Wayland display for the host: it opens the connection, binds the globals it can
 * use, keeps the list of outputs, and turns keyboard, pointer, output and power events into calls
 * on a Listener. The static callbacks get an Output or the Client as their data pointer; those
 * with an Output find the Client through one file-wide pointer, which connect() sets and the
 * destructor clears. After connect(), events run from the wait: prepare() sends what is buffered
 * and announces a read, the caller polls, and finish() reads or cancels and then dispatches. A
 * connection that breaks ends in lost(), which either queues a Close or throws.
 */
#include "wl_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <linux/input-event-codes.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
// The protocol names an argument "namespace", a C++ keyword.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "wlr-output-power-management-unstable-v1-client-protocol.h"
#include "server-decoration-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
#include "zorb/host.h"

namespace zorb::wl {

// The protocol's callbacks, each handing on to the Client.
struct ClientCallbacks {
  // xdg_wm_base
  static void ping(void*, xdg_wm_base* wm, uint32_t serial) { xdg_wm_base_pong(wm, serial); }

  // wl_output
  static void geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                       const char*, const char*, int32_t) {
    auto* o = static_cast<Output*>(data);
    // The place from xdg-output wins over wl_output's, whichever comes first: once a logical event
    // has been seen, this one changes nothing.
    if (!o->logical) {
      o->x = x;
      o->y = y;
    }
  }
  static void mode(void* data, wl_output*, uint32_t flags, int32_t w, int32_t h, int32_t) {
    auto* o = static_cast<Output*>(data);
    // An output may list several modes. The current one is kept, in physical pixels; output_done()
    // turns it into a logical size.
    if (flags & WL_OUTPUT_MODE_CURRENT) {
      o->mode_w = w;
      o->mode_h = h;
    }
  }
  static void output_done(void* data, wl_output*);
  static void scale(void* data, wl_output*, int32_t factor) {
    // Never below 1, because output_done() divides by it.
    static_cast<Output*>(data)->scale = std::max(1, int(factor));
  }
  // These two events belong to version 4 of wl_output, and add_output() binds version 3 at most;
  // the functions fill the table's slots.
  static void output_name(void*, wl_output*, const char*) {}
  static void output_description(void*, wl_output*, const char*) {}

  // zxdg_output_v1
  static void logical_position(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    // Either logical event sets the flag, and from then on output_done() no longer works out a
    // size from the mode.
    o->logical = true;
    o->x = x;
    o->y = y;
  }
  static void logical_size(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
    auto* o = static_cast<Output*>(data);
    o->logical = true;
    o->width = w;
    o->height = h;
  }
  static void xdg_done(void*, zxdg_output_v1*) {}
  static void xdg_name(void*, zxdg_output_v1*, const char*) {}
  static void xdg_description(void*, zxdg_output_v1*, const char*) {}

  // zwlr_output_power_v1
  static void power_mode(void* data, zwlr_output_power_v1*, uint32_t mode);
  static void power_failed(void* data, zwlr_output_power_v1*);

  // wl_seat
  static void capabilities(void* data, wl_seat* seat, uint32_t caps);
  static void seat_name(void*, wl_seat*, const char*) {}

  // wl_keyboard
  static void keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* c = static_cast<Client*>(data);
    // A keymap in another format is passed over and the last one stays. The descriptor is ours
    // once received, so it is closed in both cases; set_keymap() has unmapped it by then.
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1)
      c->set_keymap(fd, size);
    ::close(fd);
  }
  static void kb_enter(void* data, wl_keyboard*, uint32_t, wl_surface* surface, wl_array*) {
    // Keys already down when the focus came are not ours: their releases
    // are dropped too (see on_key).
    auto* c = static_cast<Client*>(data);
    c->keys_.forget_held();
    c->listener_->keyboard_focus(surface);
  }
  static void kb_leave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
    auto* c = static_cast<Client*>(data);
    // Releases after the focus has gone are not sent to us, so keys still down would otherwise
    // count as held for good.
    c->keys_.forget_held();
    c->listener_->keyboard_focus(nullptr);
  }
  static void key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    auto* c = static_cast<Client*>(data);
    const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    // The key state decides whether there is anything to tell: when press() or release() gives no
    // value, the listener hears nothing.
    if (const std::optional<int> vk = down ? c->keys_.press(key) : c->keys_.release(key))
      c->listener_->key(*vk, down);
  }
  static void modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
                        uint32_t locked, uint32_t group) {
    // Modifiers go to the key state alone; the listener is not called for them.
    static_cast<Client*>(data)->keys_.set_modifiers(depressed, latched, locked, group);
  }
  static void repeat_info(void*, wl_keyboard*, int32_t, int32_t) {}

  // wl_pointer
  static void ptr_enter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x,
                        wl_fixed_t y) {
    auto* c = static_cast<Client*>(data);
    // wl_pointer.set_cursor must quote the serial of the latest enter, and apply_cursor() gives up
    // while pointer_in_ is false, so both are set before it is called. The protocol leaves the
    // pointer's image undefined on entering, so it has to be set anew here.
    c->pointer_serial_ = serial;
    c->pointer_in_ = true;
    c->apply_cursor();
    c->listener_->pointer_enter(surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
  }
  static void ptr_leave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    auto* c = static_cast<Client*>(data);
    // From here until the next enter, apply_cursor() does nothing; a change of visibility is just
    // remembered.
    c->pointer_in_ = false;
    c->listener_->pointer_leave(surface);
  }
  static void motion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    // Motion and button events name no surface: they belong to the one last given to
    // pointer_enter(). Positions are fixed point in 256ths, so a raw 384 arrives as 1.5.
    static_cast<Client*>(data)->listener_->pointer_motion(wl_fixed_to_double(x), wl_fixed_to_double(y));
  }
  static void button(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button, uint32_t state) {
    // The button is passed on as the raw Linux input code, and the serial with it, since requests
    // such as an interactive move have to quote one.
    static_cast<Client*>(data)->listener_->pointer_button(button, state == WL_POINTER_BUTTON_STATE_PRESSED,
                                                          serial);
  }
  // Scrolling is ignored, but the functions must exist: libwayland aborts the program when an
  // event arrives whose slot in the listener table is null.
  static void axis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
  static void frame(void*, wl_pointer*) {}
  static void axis_source(void*, wl_pointer*, uint32_t) {}
  static void axis_stop(void*, wl_pointer*, uint32_t, uint32_t) {}
  static void axis_discrete(void*, wl_pointer*, uint32_t, int32_t) {}
  static void axis_value120(void*, wl_pointer*, uint32_t, int32_t) {}
};

namespace {

// In these tables libwayland picks the function by the event's number, so the order must be the
// protocol's. It keeps the pointer to the table rather than a copy, hence their static lifetime.
// The ping has to be answered, or the compositor may take the program for hung.
const xdg_wm_base_listener kWmBase = {ClientCallbacks::ping};
const wl_output_listener kOutput = {ClientCallbacks::geometry, ClientCallbacks::mode,
                                    ClientCallbacks::output_done, ClientCallbacks::scale,
                                    ClientCallbacks::output_name, ClientCallbacks::output_description};
const zxdg_output_v1_listener kXdgOutput = {ClientCallbacks::logical_position, ClientCallbacks::logical_size,
                                            ClientCallbacks::xdg_done, ClientCallbacks::xdg_name,
                                            ClientCallbacks::xdg_description};
const zwlr_output_power_v1_listener kPower = {ClientCallbacks::power_mode, ClientCallbacks::power_failed};
const wl_seat_listener kSeat = {ClientCallbacks::capabilities, ClientCallbacks::seat_name};
const wl_keyboard_listener kKeyboard = {ClientCallbacks::keymap,    ClientCallbacks::kb_enter,
                                        ClientCallbacks::kb_leave,  ClientCallbacks::key,
                                        ClientCallbacks::modifiers, ClientCallbacks::repeat_info};
const wl_pointer_listener kPointer = {
    ClientCallbacks::ptr_enter,   ClientCallbacks::ptr_leave,     ClientCallbacks::motion,
    ClientCallbacks::button,      ClientCallbacks::axis,          ClientCallbacks::frame,
    ClientCallbacks::axis_source, ClientCallbacks::axis_stop,     ClientCallbacks::axis_discrete,
    ClientCallbacks::axis_value120};
const wl_registry_listener kRegistry = {Client::on_global, Client::on_global_remove};

// The Client that an output's callbacks reach: outputs keep a pointer to
// their Output only, so the owner is found through the registry's data.
Client* g_client_of_outputs = nullptr;

}  // namespace

// Ends a batch of wl_output events. Without a logical size from xdg-output, the size is the mode
// divided by the scale, rounded up: 1366x768 at scale 3 gives (1366 + 2) / 3 = 456 by (768 + 2) /
// 3 = 256. Setting done lets outputs() list it. This already runs inside connect()'s round trips,
// so the listener must bear outputs_changed() before connect() has returned.
void ClientCallbacks::output_done(void* data, wl_output*) {
  auto* o = static_cast<Output*>(data);
  if (!o->logical && o->mode_w > 0) {
    o->width = (o->mode_w + o->scale - 1) / o->scale;
    o->height = (o->mode_h + o->scale - 1) / o->scale;
  }
  o->done = true;
  if (g_client_of_outputs) g_client_of_outputs->listener_->outputs_changed();
}

// Reports changes only: a mode equal to the one already held returns early, so the listener is not
// called twice for the same state.
void ClientCallbacks::power_mode(void* data, zwlr_output_power_v1*, uint32_t mode) {
  auto* o = static_cast<Output*>(data);
  const bool on = mode == ZWLR_OUTPUT_POWER_V1_MODE_ON;
  if (on == o->on) return;
  o->on = on;
  if (g_client_of_outputs) g_client_of_outputs->listener_->power_changed();
}

void ClientCallbacks::power_failed(void* data, zwlr_output_power_v1* p) {
  // No longer told: count the output as on, so that it is drawn.
  auto* o = static_cast<Output*>(data);
  // The proxy is of no use after the failed event. The pointer is cleared so that neither the
  // destructor nor on_global_remove() destroys it a second time.
  zwlr_output_power_v1_destroy(p);
  o->power = nullptr;
  if (!o->on) {
    o->on = true;
    if (g_client_of_outputs) g_client_of_outputs->listener_->power_changed();
  }
}

// Runs whenever the seat's devices change, so it compares the new set with what is held. Going
// from 3 (pointer and keyboard) to 1 releases the keyboard and leaves the pointer as it is; the
// same value again does nothing.
void ClientCallbacks::capabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto* c = static_cast<Client*>(data);
  const bool kb = caps & WL_SEAT_CAPABILITY_KEYBOARD, ptr = caps & WL_SEAT_CAPABILITY_POINTER;
  if (kb && !c->keyboard_) {
    c->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(c->keyboard_, &kKeyboard, c);
  } else if (!kb && c->keyboard_) {
    wl_keyboard_release(c->keyboard_);
    c->keyboard_ = nullptr;
    // No releases can come from a keyboard that has gone, so its held keys are dropped with it.
    c->keys_.forget_held();
  }
  if (ptr && !c->pointer_) {
    c->pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(c->pointer_, &kPointer, c);
  } else if (!ptr && c->pointer_) {
    wl_pointer_release(c->pointer_);
    c->pointer_ = nullptr;
    c->pointer_in_ = false;
  }
}

// Also cleans up after a connect() that failed half way, which is why each proxy is tested first.
// Objects go before the managers they came from, and the connection goes last, since destroying a
// proxy needs it.
Client::~Client() {
  if (g_client_of_outputs == this) g_client_of_outputs = nullptr;
  if (!display_) return;
  for (auto& o : outputs_) {
    if (o->power) zwlr_output_power_v1_destroy(o->power);
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    if (o->output) wl_output_destroy(o->output);
  }
  outputs_.clear();
  // The surface goes before the theme, because the buffer attached to it belongs to the theme.
  if (cursor_surface_) wl_surface_destroy(cursor_surface_);
  if (cursor_theme_) wl_cursor_theme_destroy(cursor_theme_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (pointer_) wl_pointer_destroy(pointer_);
  if (seat_) wl_seat_destroy(seat_);
  if (power_) zwlr_output_power_manager_v1_destroy(power_);
  if (xdg_outputs_) zxdg_output_manager_v1_destroy(xdg_outputs_);
  if (decorations_) zxdg_decoration_manager_v1_destroy(decorations_);
  if (kde_decorations_) org_kde_kwin_server_decoration_manager_destroy(kde_decorations_);
  if (layer_shell_) zwlr_layer_shell_v1_destroy(layer_shell_);
  if (wm_base_) xdg_wm_base_destroy(wm_base_);
  if (viewporter_) wp_viewporter_destroy(viewporter_);
  if (subcompositor_) wl_subcompositor_destroy(subcompositor_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  // Destroy requests are only buffered so far; this sends them before the socket is closed.
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

// Reads the number out of a name such as "WAYLAND_SOCKET=12" (0 * 10 + 1 = 1, then 1 * 10 + 2 =
// 12). At most nine digits are taken, so the largest, 999999999, still fits an int. With no
// digits, or with anything else among them, there is no value and connect() treats the text as an
// ordinary display name. Whether the descriptor is an open socket is left to the caller to test.
std::optional<int> Client::handed_socket(const std::string& name) {
  static constexpr std::string_view kPrefix = "WAYLAND_SOCKET=";
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size() || name.size() > kPrefix.size() + 9)
    return std::nullopt;
  int fd = 0;
  for (char c : name.substr(kPrefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// On failure it returns false with the reason in error and leaves what was already made to the
// destructor. The listener is kept as a plain pointer and is called from the first round trips on,
// so it must be ready before this call.
bool Client::connect(const std::string& name, Listener* listener, std::string& error) {
  listener_ = listener;
  name_ = name.empty() ? "wayland-0" : name;
  connection_id_ = name_;
  if (const std::optional<int> fd = handed_socket(name)) {
    // Ours alone: no process we start gets it, nor the variable.
    struct stat st;
    if (fstat(*fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
      error = "the Wayland display " + name_ + " is no connected socket";
      return false;
    }
    fcntl(*fd, F_SETFD, FD_CLOEXEC);
    // wl_display_connect() looks at this variable before any name, so a later connection in this
    // process would otherwise take the same descriptor again.
    unsetenv("WAYLAND_SOCKET");
    // Makes lost() treat the end of this connection as an ordinary close instead of an error.
    handed_ = true;
    // Device and inode identify the socket itself, where the descriptor's number means something
    // in this process alone: device 8 and inode 40213 give "socket-8-40213".
    connection_id_ = "socket-" + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
    display_ = wl_display_connect_to_fd(*fd);
  } else {
    // Given null, libwayland chooses by itself: WAYLAND_DISPLAY, or else wayland-0.
    display_ = wl_display_connect(name.empty() ? nullptr : name.c_str());
  }
  if (!display_) {
    error = "cannot connect to the Wayland display " + name_ + ": " + std::strerror(errno);
    return false;
  }
  // Tested before the registry is asked for, so that no keymap event can reach a key state that
  // did not start.
  if (!keys_.ok()) {
    error = "cannot start xkbcommon";
    return false;
  }
  if (!loop_.open(error)) return false;
  // Must be set before the round trips, during which output_done() and power_mode() already look
  // for it.
  g_client_of_outputs = this;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistry, this);
  // The globals, then what the outputs and the seat say of themselves.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) {
    error = "the Wayland display " + name_ + " went away while we were starting";
    return false;
  }
  if (!compositor_ || !shm_) {
    error = "the Wayland display " + name_ + " offers no wl_compositor or no wl_shm";
    return false;
  }
  // One of the two is enough to give a surface a role on the screen. The other optional globals
  // may stay null, and describe_output() tests for its two.
  if (!wm_base_ && !layer_shell_) {
    error = "the Wayland display " + name_ + " offers neither xdg-shell nor layer-shell";
    return false;
  }
  return true;
}

void Client::on_global(void* data, wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
  auto* c = static_cast<Client*>(data);
  // Binds the lower of the offered version and the one wanted: offered 6 and wanted 4 gives 4,
  // offered 1 gives 1. Asking for more than is offered is a protocol error that ends the
  // connection.
  auto bind = [&](const wl_interface* i, uint32_t want) {
    return wl_registry_bind(r, name, i, std::min(version, want));
  };
  const std::string_view n = iface;
  if (n == wl_compositor_interface.name) {
    c->compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
  } else if (n == wl_subcompositor_interface.name) {
    c->subcompositor_ = static_cast<wl_subcompositor*>(bind(&wl_subcompositor_interface, 1));
  } else if (n == wp_viewporter_interface.name) {
    c->viewporter_ = static_cast<wp_viewporter*>(bind(&wp_viewporter_interface, 1));
  } else if (n == wl_shm_interface.name) {
    c->shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (n == xdg_wm_base_interface.name) {
    c->wm_base_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, 2));
    xdg_wm_base_add_listener(c->wm_base_, &kWmBase, c);
  } else if (n == zwlr_layer_shell_v1_interface.name && !std::getenv("ZORB_WAYLAND_NO_LAYER_SHELL")) {
    // (The tests set ZORB_WAYLAND_NO_LAYER_SHELL to try the saver as a
    // compositor without layer shell has it.)
    c->layer_shell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 3));
  } else if (n == zxdg_decoration_manager_v1_interface.name) {
    c->decorations_ = static_cast<zxdg_decoration_manager_v1*>(bind(&zxdg_decoration_manager_v1_interface, 1));
  } else if (n == org_kde_kwin_server_decoration_manager_interface.name) {
    c->kde_decorations_ = static_cast<org_kde_kwin_server_decoration_manager*>(
        bind(&org_kde_kwin_server_decoration_manager_interface, 1));
  } else if (n == zxdg_output_manager_v1_interface.name) {
    c->xdg_outputs_ = static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 2));
    // Globals come in no fixed order. Outputs announced before this manager get their xdg-output
    // here, later ones in add_output(); the power manager below does the same.
    for (auto& o : c->outputs_) c->describe_output(*o);
  } else if (n == zwlr_output_power_manager_v1_interface.name) {
    c->power_ = static_cast<zwlr_output_power_manager_v1*>(bind(&zwlr_output_power_manager_v1_interface, 1));
    for (auto& o : c->outputs_) c->describe_output(*o);
  } else if (n == wl_seat_interface.name && !c->seat_) {
    // The first seat is the one used; further ones are ignored. The keyboard and pointer made from
    // it take its version, so at most 5.
    c->seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
    wl_seat_add_listener(c->seat_, &kSeat, c);
  } else if (n == wl_output_interface.name) {
    c->add_output(name, version);
  }
}

void Client::add_output(uint32_t name, uint32_t version) {
  // The Output lives on the heap because its address is the data pointer of up to three listeners:
  // it must not move when the vector grows.
  auto o = std::make_unique<Output>();
  o->name = name;
  // Counts up with each output added, unlike the name, which is the registry's number and serves
  // to find the output again on removal.
  o->serial = next_serial_++;
  o->output = static_cast<wl_output*>(wl_registry_bind(registry_, name, &wl_output_interface,
                                                       std::min<uint32_t>(version, 3)));
  wl_output_add_listener(o->output, &kOutput, o.get());
  describe_output(*o);
  outputs_.push_back(std::move(o));
}

void Client::describe_output(Output& o) {
  // Can be called repeatedly: a part is made when its manager is known and the output does not
  // have it yet.
  if (xdg_outputs_ && !o.xdg) {
    o.xdg = zxdg_output_manager_v1_get_xdg_output(xdg_outputs_, o.output);
    zxdg_output_v1_add_listener(o.xdg, &kXdgOutput, &o);
  }
  if (power_ && !o.power) {
    o.power = zwlr_output_power_manager_v1_get_output_power(power_, o.output);
    zwlr_output_power_v1_add_listener(o.power, &kPower, &o);
  }
}

void Client::on_global_remove(void* data, wl_registry*, uint32_t name) {
  auto* c = static_cast<Client*>(data);
  // Removals of other globals come here too; they match no output and are ignored.
  auto it = std::find_if(c->outputs_.begin(), c->outputs_.end(),
                         [&](const auto& o) { return o->name == name; });
  if (it == c->outputs_.end()) return;
  // The host lets go of its surfaces on it first.
  std::unique_ptr<Output> gone = std::move(*it);
  // Off the list before the listener is told, so outputs() and output_of() no longer give it. The
  // object itself lives until this function returns, so pointers held by the listener stay valid
  // during outputs_changed() and must be dropped there.
  c->outputs_.erase(it);
  gone->done = false;
  c->listener_->outputs_changed();
  if (gone->power) zwlr_output_power_v1_destroy(gone->power);
  if (gone->xdg) zxdg_output_v1_destroy(gone->xdg);
  wl_output_destroy(gone->output);
  // The answer of all_off() may have changed: with one output on and one off, removing the first
  // leaves all the rest off.
  c->listener_->power_changed();
}

// Lists the outputs whose first batch is complete and whose size is known. The pointers stay owned
// by the Client and end with the output's removal.
std::vector<Output*> Client::outputs() const {
  std::vector<Output*> out;
  for (const auto& o : outputs_)
    if (o->done && o->width > 0 && o->height > 0) out.push_back(o.get());
  return out;
}

// Searches the unfinished outputs as well, unlike outputs(), and gives null for one that has been
// removed.
Output* Client::output_of(wl_output* w) const {
  for (const auto& o : outputs_)
    if (o->output == w) return o.get();
  return nullptr;
}

bool Client::all_off() const {
  const std::vector<Output*> outs = outputs();
  // Having no outputs does not count as all off; none_of alone would say true for an empty list.
  return !outs.empty() && std::none_of(outs.begin(), outs.end(), [](const Output* o) { return o->on; });
}

// The largest scale among the outputs the surface is on: on one of scale 1 and one of scale 2 it
// is 2. A surface on no known output, such as one not yet shown, gets the largest scale there is.
int Client::scale_of(const SurfaceOutputs& s) const {
  int n = 0;
  for (wl_output* w : s.outputs())
    if (const Output* o = output_of(w)) n = std::max(n, o->scale);
  return n > 0 ? n : largest_scale();
}

int Client::largest_scale() const {
  int n = 1;
  for (const Output* o : outputs()) n = std::max(n, o->scale);
  return n;
}

// ---------------------------------------------------------------------------
// Keys

void Client::set_keymap(int fd, uint32_t size) {
  // Mapped private and read-only, as newer versions of wl_keyboard demand. A size of 0 makes mmap
  // fail, and the last keymap stays. The text is gone after munmap, so the key state must not keep
  // a pointer into it.
  void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return;
  keys_.set_keymap(static_cast<const char*>(map), size);  // one it cannot read: the last stays
  munmap(map, size);
}

// ---------------------------------------------------------------------------
// The pointer's image

void Client::set_cursor_visible(bool visible) {
  // The wish is kept even while the pointer is elsewhere, and ptr_enter() applies it later. The
  // flush makes the change show now instead of at the next wait.
  cursor_visible_ = visible;
  apply_cursor();
  flush();
}

void Client::apply_cursor() {
  if (!pointer_ || !pointer_in_) return;
  if (!cursor_visible_) {
    // A null surface is the protocol's way of hiding the pointer.
    wl_pointer_set_cursor(pointer_, pointer_serial_, nullptr, 0, 0);
    return;
  }
  if (!cursor_theme_) {
    // Loaded on first need and then kept. If loading fails, the next call tries again; if the
    // theme loads but has no arrow, cursor_surface_ stays null and no image is set.
    cursor_theme_ = wl_cursor_theme_load(nullptr, 24, shm_);
    if (!cursor_theme_) return;
    wl_cursor* arrow = wl_cursor_theme_get_cursor(cursor_theme_, "left_ptr");
    if (!arrow || arrow->image_count == 0) return;
    wl_cursor_image* image = arrow->images[0];
    cursor_surface_ = wl_compositor_create_surface(compositor_);
    wl_surface_attach(cursor_surface_, wl_cursor_image_get_buffer(image), 0, 0);
    // Marks the whole image as changed, whatever its size.
    wl_surface_damage(cursor_surface_, 0, 0, INT_MAX, INT_MAX);
    wl_surface_commit(cursor_surface_);
    // Kept in members because later calls skip this block and still need the hotspot.
    cursor_hx_ = int(image->hotspot_x);
    cursor_hy_ = int(image->hotspot_y);
  }
  if (cursor_surface_) wl_pointer_set_cursor(pointer_, pointer_serial_, cursor_surface_, cursor_hx_, cursor_hy_);
}

// ---------------------------------------------------------------------------
// The wait

void Client::lost() {
  // Ends in one of two ways, so callers must be ready for both. A handed-over connection queues
  // one Close and returns, and closed_ then keeps flush(), dispatch() and prepare() off the
  // display; any other connection throws DisplayLost.
  if (handed_) {
    // The locker closed it at unlock: the run ends, and nothing is said.
    if (!closed_) {
      closed_ = true;
      InputEvent close;
      close.kind = InputEvent::Kind::Close;
      loop_.push(close);
    }
    return;
  }
  const int err = wl_display_get_error(display_);
  std::string line = "lost the connection to the Wayland display " + name_;
  // A compositor that ends us for a protocol error says so on stderr
  // (libwayland's own line); ours says which.
  if (err == EPROTO) line += " (it ended the connection for a protocol error)";
  throw DisplayLost(line);
}

// A failure here is left to the next wait, which reports the lost
// connection: flush() is also called while windows are torn down, where
// nothing may be thrown.
void Client::flush() {
  if (!closed_) wl_display_flush(display_);
}

void Client::dispatch() {
  // Runs the callbacks for events already queued; it neither reads the socket nor blocks.
  if (!closed_ && wl_display_dispatch_pending(display_) < 0) lost();
}

bool Client::prepare(std::vector<pollfd>& fds) {
  if (closed_) return true;  // only the signals and the deadline are left
  // What is already queued is dispatched first; then it may sleep.
  if (wl_display_prepare_read(display_) != 0) {
    dispatch();
    return false;
  }
  // EAGAIN only means the socket's buffer is full: the rest stays queued for a later flush.
  if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
    // An announced read must be matched by a read or a cancel, and this comes before lost()
    // because that may throw.
    wl_display_cancel_read(display_);
    lost();
    return false;  // its Close is taken next
  }
  // Tells finish() that a read is owed; after a lost handed-over connection it stays false, and
  // finish() returns at once.
  reading_ = true;
  fds.push_back(pollfd{wl_display_get_fd(display_), POLLIN, 0});
  return true;
}

void Client::finish(const pollfd* fds, size_t n) {
  if (!reading_) return;
  // Cleared first, so that an exception from lost() below does not leave a read marked as owed.
  reading_ = false;
  // Expects the entry pushed by prepare() at fds[0]. Errors and hangups are read too, since the
  // read is what reports the broken connection. After a timeout or a signal there is nothing to
  // read, and the announcement is cancelled.
  if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(display_) < 0) {
      lost();
      return;
    }
  } else {
    wl_display_cancel_read(display_);
  }
  // Reading only queues the events; their callbacks run here.
  dispatch();
}

}  // namespace zorb::wl
