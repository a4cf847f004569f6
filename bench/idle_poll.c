/* What xautolock and other polling idle tools do: ask the X server for the
 * idle time (XScreenSaverQueryInfo) every 5 seconds, for ever. The
 * yardstick of bench/idle_bench.sh. */
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <stdio.h>
#include <unistd.h>

int main(void) {
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "idle_poll: cannot open the display\n");
    return 1;
  }
  XScreenSaverInfo *info = XScreenSaverAllocInfo();
  for (;;) {
    XScreenSaverQueryInfo(d, DefaultRootWindow(d), info);
    if (info->idle >= 3600000) puts("idle");
    sleep(5);
  }
}
