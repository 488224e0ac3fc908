// qt_module.cpp - the entry of the windows module (tiskalo_qt.so).
#include "tiskalo/shell/ui/gui_module.h"
#include "tiskalo/shell/ui/qt_gui.h"

extern "C" __attribute__((visibility("default"))) tiskalo::shell::ui::Gui* TiskaloCreateGui(
    const tiskalo::shell::ui::UiServices* services) {
  return new tiskalo::shell::ui::QtGui(*services);
}
