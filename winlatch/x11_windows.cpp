// x11_windows.cpp - client windows, titles and properties through Xlib.
#include "winlatch/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

namespace winlatch {

namespace {

// A window may vanish between the search and a change: its errors are
// counted here, never fatal.
int gErrors = 0;
// Returning lets Xlib carry on instead of ending the process, as its default handler would. The
// count is shared by every connection in the process.
int countError(Display*, XErrorEvent*) {
  ++gErrors;
  return 0;
}

// Runs `f` and reports whether the server raised no error meanwhile.
template <typename F>
bool withoutErrors(Display* d, F&& f) {
  // The first sync collects errors from earlier requests so they are not blamed on `f`. The second
  // sync waits until any error from `f` has arrived before the count is compared.
  XSync(d, False);
  int before = gErrors;
  f();
  XSync(d, False);
  return gErrors == before;
}

struct RawProperty {
  Atom type = None;
  int format = 0;
  std::vector<std::uint32_t> items;
};

std::optional<RawProperty> readProperty(Display* d, Window w, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = Success;
  bool clean = withoutErrors(d, [&] {
    // Asks for up to 1<<24 32-bit units. A BadWindow on a vanished window turns the result into
    // nullopt.
    status = XGetWindowProperty(d, w, name, 0, 1L << 24, False, AnyPropertyType, &type, &format, &count, &after,
                                &data);
  });
  if (!clean || status != Success || type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  RawProperty p{.type = type, .format = format, .items = {}};
  // Each item is widened to 32 bits. Format-32 longs are truncated to 32 bits.
  for (unsigned long i = 0; i < count; ++i) {
    // Xlib hands 32-bit items as longs, 16-bit as shorts, 8-bit as chars.
    if (format == 32)
      p.items.push_back(static_cast<std::uint32_t>(reinterpret_cast<unsigned long*>(data)[i]));
    else if (format == 16)
      p.items.push_back(reinterpret_cast<unsigned short*>(data)[i]);
    else
      p.items.push_back(data[i]);
  }
  if (data) XFree(data);
  return p;
}

}  // namespace

// An empty `displayName` falls back to DISPLAY. An unset or empty name, or a failed open, leaves
// `display_` null and records the reason in `why_`. The error handler is installed only after a
// successful open.
X11Windows::X11Windows(const std::string& displayName) {
  const char* name = displayName.empty() ? std::getenv("DISPLAY") : displayName.c_str();
  if (!name || !*name) {
    why_ = "no display: DISPLAY is not set";
    return;
  }
  display_ = XOpenDisplay(name);
  if (!display_) {
    why_ = std::string("cannot open display ") + name;
    return;
  }
  XSetErrorHandler(countError);
}

X11Windows::~X11Windows() {
  if (display_) XCloseDisplay(display_);
}

// With only_if_exists False, the server creates the atom if it is new, so a name always gets a
// number.
std::uint32_t X11Windows::atom(const std::string& name) {
  return static_cast<std::uint32_t>(XInternAtom(display_, name.c_str(), False));
}

// An unknown atom raises an error that is only counted, and it yields an empty string.
std::string X11Windows::atomName(std::uint32_t a) {
  char* name = nullptr;
  withoutErrors(display_, [&] { name = XGetAtomName(display_, a); });
  std::string out = name ? name : "";
  if (name) XFree(name);
  return out;
}

std::optional<Property> X11Windows::property(WindowId w, const std::string& name) {
  auto raw = readProperty(display_, static_cast<Window>(w), atom(name));
  if (!raw) return std::nullopt;
  // The type is handed back as a name, so callers never deal with server atom numbers.
  return Property{.type = atomName(static_cast<std::uint32_t>(raw->type)), .format = raw->format, .items = raw->items};
}

// Converts items to Xlib's in-memory layout for the format: longs for 32, shorts for 16, bytes for
// anything else. `value.format` is passed on unchanged. Returns false if the server raised an
// error, such as for a window that is gone.
bool X11Windows::setProperty(WindowId w, const std::string& name, const Property& value) {
  std::vector<unsigned long> longs;
  std::vector<unsigned short> shorts;
  std::vector<unsigned char> chars;
  const unsigned char* data = nullptr;
  if (value.format == 32) {
    longs.assign(value.items.begin(), value.items.end());
    data = reinterpret_cast<const unsigned char*>(longs.data());
  } else if (value.format == 16) {
    for (auto i : value.items) shorts.push_back(static_cast<unsigned short>(i));
    data = reinterpret_cast<const unsigned char*>(shorts.data());
  } else {
    for (auto i : value.items) chars.push_back(static_cast<unsigned char>(i));
    data = chars.data();
  }
  Atom type = atom(value.type);
  Atom prop = atom(name);
  return withoutErrors(display_, [&] {
    XChangeProperty(display_, static_cast<Window>(w), prop, type, value.format, PropModeReplace, data,
                    static_cast<int>(value.items.size()));
  });
}

bool X11Windows::removeProperty(WindowId w, const std::string& name) {
  Atom prop = atom(name);
  return withoutErrors(display_, [&] { XDeleteProperty(display_, static_cast<Window>(w), prop); });
}

// A format-8 `_NET_WM_NAME` is taken as bytes with no conversion. Otherwise WM_NAME is converted
// to UTF-8 according to the locale, which `main` sets. If conversion fails, the raw bytes are
// used. Returns nullopt when there is no WM_NAME or the query fails.
std::optional<std::string> X11Windows::title(WindowId w) {
  auto win = static_cast<Window>(w);
  if (auto net = readProperty(display_, win, atom("_NET_WM_NAME")); net && net->format == 8)
    return std::string(net->items.begin(), net->items.end());
  XTextProperty text{};
  Status got = 0;
  if (!withoutErrors(display_, [&] { got = XGetWMName(display_, win, &text); }) || !got || !text.value) return std::nullopt;
  std::string out;
  char** list = nullptr;
  int count = 0;
  // A positive result counts characters that could not be converted, but a list is still returned.
  if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= Success && count > 0 && list) {
    out = list[0];
    XFreeStringList(list);
  } else {
    out.assign(reinterpret_cast<char*>(text.value), text.nitems);
  }
  XFree(text.value);
  return out;
}

// Prefers the window manager's published stacking list. Otherwise it maps the root's children,
// bottom to top, to their client windows, and keeps only those in `_NET_CLIENT_LIST` when that
// list exists.
std::vector<WindowId> X11Windows::clientsInStackingOrder() {
  Window root = DefaultRootWindow(display_);
  auto toIds = [](const RawProperty& p) { return std::vector<WindowId>(p.items.begin(), p.items.end()); };
  // A window manager that publishes its clients also publishes their stacking.
  if (auto stacked = readProperty(display_, root, atom("_NET_CLIENT_LIST_STACKING")); stacked && stacked->format == 32)
    return toIds(*stacked);
  std::optional<RawProperty> clients = readProperty(display_, root, atom("_NET_CLIENT_LIST"));

  Atom wmState = atom("WM_STATE");
  // The client window under a frame: the frame itself or a descendant with WM_STATE.
  auto clientOf = [&](Window top) -> Window {
    if (readProperty(display_, top, wmState)) return top;
    std::vector<Window> pending{top};
    while (!pending.empty()) {
      Window w = pending.back();
      pending.pop_back();
      Window r = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(display_, w, &r, &parent, &children, &n)) continue;
      std::vector<Window> kids(children, children + n);
      if (children) XFree(children);
      for (Window k : kids) {
        if (readProperty(display_, k, wmState)) return k;
        pending.push_back(k);
      }
    }
    return top;  // no manager marks its clients: the top-level window itself
  };
  Window r = 0, parent = 0, *children = nullptr;
  unsigned int n = 0;
  std::vector<WindowId> order;
  if (XQueryTree(display_, root, &r, &parent, &children, &n)) {
    // `XQueryTree` lists children bottom to top.
    for (unsigned int i = 0; i < n; ++i) order.push_back(clientOf(children[i]));  // bottom to top
    if (children) XFree(children);
  }
  if (clients && clients->format == 32) {
    // Keep the published clients, in the stacking order of their frames.
    auto listed = toIds(*clients);
    std::vector<WindowId> ordered;
    for (WindowId w : order)
      if (std::find(listed.begin(), listed.end(), w) != listed.end()) ordered.push_back(w);
    // Listed clients with no matching frame are put at the front, below all others, so they are
    // chosen last. Each insertion at the front reverses their order: missing {a, b} become {b, a,
    // ...}.
    for (WindowId w : listed)
      if (std::find(ordered.begin(), ordered.end(), w) == ordered.end()) ordered.insert(ordered.begin(), w);
    return ordered;
  }
  return order;
}

std::optional<WindowId> X11Windows::findWindow(const std::string& wanted) {
  auto clients = clientsInStackingOrder();
  // Walks from the top down and returns the first exact byte match, so the topmost of several
  // same-titled windows wins.
  for (auto it = clients.rbegin(); it != clients.rend(); ++it)
    if (auto t = title(*it); t && *t == wanted) return *it;
  return std::nullopt;
}

}  // namespace winlatch
