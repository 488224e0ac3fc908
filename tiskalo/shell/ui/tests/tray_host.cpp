// tray_host.cpp - a minimal notification area for tests (X11 system-tray
// protocol): owns _NET_SYSTEM_TRAY_S0, docks every icon that asks, and
// reports on standard output:
//   READY                the selection is ours
//   DOCKED <window>      an icon window was embedded
//   GONE <window>        an embedded icon window went away
// Runs until killed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <initializer_list>
#include <set>

namespace {

constexpr long kRequestDock = 0;
constexpr long kEmbeddedNotify = 0;

// Builds a 32-bit ClientMessage whose window field is about and delivers it to to; data fills
// data.l in order and can hold at most five values.
void SendClientMessage(Display* d, Window to, Window about, Atom type, long mask,
                       std::initializer_list<long> data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = about;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  int i = 0;
  for (long v : data) e.xclient.data.l[i++] = v;
  XSendEvent(d, to, False, mask, &e);
}

// Icons come and go while requests about them are under way: ignore errors.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main() {
  // The handler is installed before any request, because Xlib's default error handler ends the
  // process, and an icon destroyed between its dock request and the calls that follow would then
  // take the tray down with it.
  XSetErrorHandler(IgnoreErrors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  // Icons are placed in a row inside this 240×32 strip, one every 28 pixels.
  Window tray = XCreateSimpleWindow(d, root, 0, 0, 240, 32, 0, 0, 0x404040);
  // SubstructureNotifyMask reports DestroyNotify and ReparentNotify for the tray's children, which
  // is how an icon that leaves is noticed.
  XSelectInput(d, tray, SubstructureNotifyMask | StructureNotifyMask);
  XMapWindow(d, tray);

  char name[32];
  // The selection name carries the screen number, so on screen 0 it becomes _NET_SYSTEM_TRAY_S0.
  std::snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  Atom selection = XInternAtom(d, name, False);
  Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  Atom manager = XInternAtom(d, "MANAGER", False);
  Atom xembed = XInternAtom(d, "_XEMBED", False);
  Atom orientation = XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False);
  long horizontal = 0;
  // The orientation (0, horizontal) is set before the selection is taken, so a client that reacts
  // to the announcement already finds it.
  XChangeProperty(d, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&horizontal), 1);
  XSetSelectionOwner(d, selection, tray, CurrentTime);
  // The result of taking the selection is checked by reading the owner back.
  if (XGetSelectionOwner(d, selection) != tray) {
    std::fprintf(stderr, "selection taken\n");
    return 1;
  }
  // MANAGER is broadcast on the root window with the timestamp, the selection atom and the tray
  // window, so that clients already waiting for a tray can dock.
  SendClientMessage(d, root, root, manager, StructureNotifyMask,
                    {CurrentTime, static_cast<long>(selection), static_cast<long>(tray)});
  XFlush(d);
  std::printf("READY\n");
  // stdout is flushed after every line because the test reads this output through a pipe, one line
  // at a time.
  std::fflush(stdout);

  std::set<Window> icons;
  int x = 0;
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == opcode &&
        e.xclient.data.l[1] == kRequestDock) {
      Window icon = static_cast<Window>(e.xclient.data.l[2]);
      XSelectInput(d, icon, StructureNotifyMask);
      XReparentWindow(d, icon, tray, x, 4);
      XResizeWindow(d, icon, 24, 24);
      XMapRaised(d, icon);
      // XEmbed's embedded-notify carries the time, the message, a zero detail, the embedder (the
      // tray) and protocol version 0.
      SendClientMessage(d, icon, icon, xembed, NoEventMask,
                        {CurrentTime, kEmbeddedNotify, 0, static_cast<long>(tray), 0});
      // The sync makes sure the reparent, resize and map are done before DOCKED is printed, so the
      // printed id can be used at once.
      XSync(d, False);
      x += 28;
      icons.insert(icon);
      std::printf("DOCKED %lu\n", static_cast<unsigned long>(icon));
      std::fflush(stdout);
    } else if ((e.type == DestroyNotify && icons.erase(e.xdestroywindow.window)) ||
               (e.type == ReparentNotify && e.xreparent.parent != tray &&
                icons.erase(e.xreparent.window))) {
      // The icon's own StructureNotifyMask and the tray's SubstructureNotifyMask can both deliver
      // the same DestroyNotify, but only the first erase succeeds, so GONE is printed once. The
      // ReparentNotify caused by docking names the tray as parent and is skipped.
      Window gone = e.type == DestroyNotify ? e.xdestroywindow.window : e.xreparent.window;
      std::printf("GONE %lu\n", static_cast<unsigned long>(gone));
      std::fflush(stdout);
    }
  }
}
