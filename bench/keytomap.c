// Presses and releases a key through XTEST and reports, as one JSON line, the milliseconds
// from the press to the next top-level window being mapped: how long the program takes to
// show the dialog that the key opens.
//
// usage: keytomap [--timeout SECONDS] KEYSYM

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  double timeout = 30;
  int first = 1;
  if (first + 1 < argc && strcmp(argv[first], "--timeout") == 0) {
    timeout = atof(argv[first + 1]);
    first += 2;
  }
  if (first + 1 != argc) {
    fputs("usage: keytomap [--timeout SECONDS] KEYSYM\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fputs("keytomap: cannot open the display\n", stderr);
    return 1;
  }
  KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[first]));
  if (!key) {
    fprintf(stderr, "keytomap: no key for %s\n", argv[first]);
    return 1;
  }
  // Top-level windows are the root window's children: their maps arrive here.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);
  double start = Now();
  XTestFakeKeyEvent(display, key, True, CurrentTime);
  XTestFakeKeyEvent(display, key, False, CurrentTime);
  XFlush(display);
  int fd = ConnectionNumber(display);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify) {
        printf("{\"map_ms\":%.3f}\n", (Now() - start) * 1e3);
        XCloseDisplay(display);
        return 0;
      }
    }
    double left = start + timeout - Now();
    if (left <= 0) {
      fputs("keytomap: no window was mapped\n", stderr);
      return 1;
    }
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    struct timeval wait = {(time_t)left, (suseconds_t)((left - (double)(time_t)left) * 1e6)};
    select(fd + 1, &fds, NULL, NULL, &wait);
  }
}
