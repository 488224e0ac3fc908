// x11_windows.h - the window-system interface of winlatch on an X11 display.
#pragma once

#include <string>

#include "winlatch/latch.h"

struct _XDisplay;

namespace winlatch {

class X11Windows : public WindowSystem {
 public:
  // Opens `displayName` (empty: $DISPLAY).
  explicit X11Windows(const std::string& displayName = "");
  ~X11Windows() override;
  X11Windows(const X11Windows&) = delete;
  X11Windows& operator=(const X11Windows&) = delete;

  bool connected() const override { return display_ != nullptr; }
  std::string whyNot() const override { return why_; }
  std::optional<WindowId> findWindow(const std::string& title) override;
  std::optional<Property> property(WindowId w, const std::string& name) override;
  bool setProperty(WindowId w, const std::string& name, const Property& value) override;
  bool removeProperty(WindowId w, const std::string& name) override;
  std::uint32_t atom(const std::string& name) override;
  std::string atomName(std::uint32_t atom) override;

  // The client windows from bottom to top of the stacking order.
  std::vector<WindowId> clientsInStackingOrder();
  // A window's title: _NET_WM_NAME, else WM_NAME as UTF-8.
  std::optional<std::string> title(WindowId w);

 private:
  _XDisplay* display_ = nullptr;
  std::string why_;
};

}  // namespace winlatch
