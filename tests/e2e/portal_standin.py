#!/usr/bin/python3
# Stands in for xdg-desktop-portal's Settings interface on the test's
# session bus: Debian 12's portal (1.16) and its GNOME and GTK backends
# publish no org.freedesktop.appearance reduced-motion, which newer ones
# do. Only that one key is known here.
#   portal_standin.py MODE   MODE: 1 or 0 (the key's value), none (no such
#   key: NotFound, as a portal that lacks it answers), old1 (a version 1
#   portal: Read only, the value wrapped in a second variant), silent (the
#   call is never answered). Prints "ready" once it owns its name.
import sys

from gi.repository import Gio, GLib

mode = sys.argv[1]
methods = "" if mode == "old1" else """
    <method name="ReadOne">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>"""
node = Gio.DBusNodeInfo.new_for_xml(f"""<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>{methods}
    <property name="version" type="u" access="read"/>
  </interface>
</node>""")
held = []  # the calls a silent portal keeps


def on_call(conn, sender, path, iface, method, params, invocation):
    namespace, key = params.unpack()
    if mode == "silent":
        held.append(invocation)
        return
    if (namespace, key) != ("org.freedesktop.appearance", "reduced-motion") or mode == "none":
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound",
                                     "Requested setting not found")
        return
    value = GLib.Variant("u", 1 if mode in ("1", "old1") else 0)
    if method == "Read":
        value = GLib.Variant("v", value)
    invocation.return_value(GLib.Variant("(v)", (value,)))


def on_property(conn, sender, path, iface, name):
    return GLib.Variant("u", 1 if mode == "old1" else 2)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.register_object("/org/freedesktop/portal/desktop", node.interfaces[0], on_call, on_property, None)


def acquired(conn, name):
    print("ready", flush=True)


Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                               acquired, None)
GLib.MainLoop().run()
