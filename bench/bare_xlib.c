// The display's floor: one plain X window of machparam's client size, and nothing else.

#include <X11/Xlib.h>

#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fputs("bare_xlib: cannot open display\n", stderr);
    return 1;
  }
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 381, 243, 631, 766, 0,
                                      BlackPixel(display, screen), WhitePixel(display, screen));
  // By joining this protocol the program gets a ClientMessage when the user closes the window, and
  // can leave the loop itself instead of having its connection cut.
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  // Nothing is drawn on exposure: the server fills the white background. ClientMessage arrives
  // whatever the mask.
  XSelectInput(display, window, ExposureMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && (Atom)event.xclient.data.l[0] == deleteWindow)
      break;
  }
  XCloseDisplay(display);
  return 0;
}
