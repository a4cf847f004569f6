#include "x11_blanking.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlibint.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/Xge.h>
#include <X11/extensions/dpmsproto.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

namespace zorb::x11 {
namespace {

// DPMS 1.2's info notify comes as a generic event, which Xlib drops
// unless the extension's code turns it into a cookie; libXext has none
// for DPMS, so this one keeps what is needed to tell it from others.
Bool dpms_cookie(Display* d, XGenericEventCookie* cookie, xEvent* wire) {
  const auto* ge = reinterpret_cast<const xGenericEvent*>(wire);
  cookie->type = ge->type & 0x7F;
  cookie->serial = _XSetLastRequestRead(d, reinterpret_cast<xGenericReply*>(wire));
  cookie->send_event = (ge->type & 0x80) != 0;
  cookie->display = d;
  cookie->extension = ge->extension;
  cookie->evtype = ge->evtype;
  cookie->data = nullptr;
  return True;
}

// DPMSSelectInput, which libXext 1.3.4 does not have: sent through XCB,
// which fills in the opcode and the length.
void dpms_select_input(Display* d, int opcode) {
  xcb_connection_t* c = XGetXCBConnection(d);
  uint8_t req[8] = {0, X_DPMSSelectInput, 0, 0, 0, 0, 0, 0};
  const uint32_t mask = DPMSInfoNotifyMask;
  __builtin_memcpy(req + 4, &mask, 4);
  iovec parts[3];
  parts[2].iov_base = req;
  parts[2].iov_len = sizeof req;
  xcb_protocol_request_t pr{1, nullptr, uint8_t(opcode), 1};
  xcb_send_request(c, 0, parts + 2, &pr);
}

}  // namespace

void ServerBlanking::open(Display* d) {
  display_ = d;
  const ::Window root = DefaultRootWindow(d);
  int event_base = 0, error_base = 0;
  if (XScreenSaverQueryExtension(d, &event_base, &error_base)) {
    XScreenSaverSelectInput(d, root, ScreenSaverNotifyMask);
    saver_event_ = event_base + ScreenSaverNotify;
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
      if (XScreenSaverQueryInfo(d, root, info)) saver_on_ = info->state == ScreenSaverOn;
      XFree(info);
    }
  }
  int opcode = 0, first_event = 0, first_error = 0;
  int major = 0, minor = 0;
  if (XQueryExtension(d, DPMSExtensionName, &opcode, &first_event, &first_error) && DPMSCapable(d) &&
      DPMSGetVersion(d, &major, &minor) && (major > 1 || (major == 1 && minor >= 2))) {
    // The server sends generic events only to a client that asked for
    // their extension's version.
    int ge_major = 0, ge_minor = 0;
    XGEQueryVersion(d, &ge_major, &ge_minor);
    XESetWireToEventCookie(d, opcode, dpms_cookie);
    dpms_select_input(d, opcode);
    dpms_opcode_ = opcode;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (DPMSInfo(d, &level, &enabled)) monitor_off_ = enabled && level != DPMSModeOn;
  }
}

ServerBlanking::Change ServerBlanking::on_event(const XEvent& e) {
  if (saver_event_ >= 0 && e.type == saver_event_) {
    const auto& n = reinterpret_cast<const XScreenSaverNotifyEvent&>(e);
    if (n.state == ScreenSaverCycle) return Change::Unchanged;
    return saver_state(n.state == ScreenSaverOn);
  }
  if (dpms_opcode_ >= 0 && e.type == GenericEvent && e.xcookie.extension == dpms_opcode_) {
    // The event's own fields stay in the wire event; the state is asked
    // for instead (one round trip, at a change only).
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(display_, &level, &enabled)) return Change::Unchanged;
    return monitor_power(enabled && level != DPMSModeOn);
  }
  return Change::Unchanged;
}

ServerBlanking::Change ServerBlanking::saver_state(bool on) {
  const bool was = hidden();
  saver_on_ = on;
  return changed(was);
}

ServerBlanking::Change ServerBlanking::monitor_power(bool off) {
  const bool was = hidden();
  monitor_off_ = off;
  return changed(was);
}

ServerBlanking::Change ServerBlanking::changed(bool was_hidden) const {
  if (was_hidden == hidden()) return Change::Unchanged;
  return hidden() ? Change::Hidden : Change::Shown;
}

}  // namespace zorb::x11
