/*
 * Finds windows and presses keys through the X server, so the input reaches the application from
 * outside, like a keyboard's. Each call opens its own connection and closes it on return, apart
 * from the one GTK uses.
 */
#include "window/x_input.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace tessaryn::window_testing {

namespace {
struct Connection {
  ::Display* x = XOpenDisplay(nullptr);
  ~Connection() {
    if (x) XCloseDisplay(x);
  }
};
}  // namespace

unsigned long find_toplevel(const std::string& title) {
  Connection d;
  if (!d.x) return 0;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  unsigned long found = 0;
  if (!XQueryTree(d.x, DefaultRootWindow(d.x), &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes attrs;
    // Windows that are not on the screen are passed over, so a hidden one with the same title is
    // not returned.
    if (!XGetWindowAttributes(d.x, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    char* name = nullptr;
    if (XFetchName(d.x, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

bool press_ctrl_key(unsigned long xid, const std::string& key) {
  Connection d;
  if (!d.x || !xid) return false;
  KeyCode ctrl = XKeysymToKeycode(d.x, XK_Control_L);
  KeyCode code = XKeysymToKeycode(d.x, XStringToKeysym(key.c_str()));
  // A keycode of 0 means that the keyboard has no such key.
  if (!ctrl || !code) return false;
  XSetInputFocus(d.x, xid, RevertToParent, CurrentTime);
  XTestFakeKeyEvent(d.x, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(d.x, code, True, CurrentTime);
  XTestFakeKeyEvent(d.x, code, False, CurrentTime);
  XTestFakeKeyEvent(d.x, ctrl, False, CurrentTime);
  // Waits until the server has handled the requests, before the connection closes on return.
  XSync(d.x, False);
  return true;
}

}  // namespace tessaryn::window_testing
