// qt_gui.cpp - the Qt application object, started on demand, and the
// dialogs and resident loop behind the Gui interface.
#include "tiskalo/shell/ui/qt_gui.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>

#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/translate.h"
#include "tiskalo/shell/ui/about_dialog.h"
#include "tiskalo/shell/ui/destination_dialog.h"
#include "tiskalo/shell/ui/print_setup_dialog.h"
#include "tiskalo/shell/ui/qt_text.h"
#include "tiskalo/shell/ui/qt_tray.h"

namespace tiskalo::shell::ui {

namespace {

// The self-pipe between the signal handler and the notifier. The handler writes to index 1, and
// the event loop reads index 0. Both stay -1 until the first CatchEndSignals call creates them,
// and later calls reuse the same pipe.
int g_signalPipe[2] = {-1, -1};

// The handler only writes one byte, and write may be called inside a signal handler. The pipe is
// nonblocking, so a full pipe drops the byte instead of blocking, and a byte already waiting is
// enough to wake the notifier.
void OnEndSignal(int) {
  char c = 1;
  [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM, SIGINT and SIGHUP (the session ending, a plain kill, Ctrl+C) end
// the resident instance through its event loop, so that the enabled bit is
// stored; one ignored from the start ("nohup") stays ignored.
std::unique_ptr<QSocketNotifier> CatchEndSignals(const std::function<void()>& end) {
  // If the pipe cannot be made, no handler is installed. The null notifier then leaves the default
  // signal actions in place.
  if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
  struct sigaction sa {};
  sa.sa_handler = OnEndSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART lets system calls interrupted by one of these signals resume instead of failing
  // with EINTR.
  sa.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction old {};
    ::sigaction(signal, &sa, &old);
    if (old.sa_handler == SIG_IGN) ::sigaction(signal, &old, nullptr);
  }
  auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  // `end` is captured by copy because the caller passes a temporary function object, which is gone
  // before the notifier fires.
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [end] {
    char buffer[16];
    // Reads until the nonblocking read fails, draining every pending byte, so several signals
    // arriving together lead to a single call of `end`.
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    end();
  });
  return notifier;
}

}  // namespace

bool DisplayAnswers() {
  if (QCoreApplication::instance()) return true;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
    return true;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  // The connection only probes the display and is closed at once. Its error state decides the
  // answer, because xcb_connect returns a connection object even when the display refuses.
  xcb_connection_t* c = xcb_connect(display, nullptr);
  bool ok = c && xcb_connection_has_error(c) == 0;
  if (c) xcb_disconnect(c);
  return ok;
}

QtGui::QtGui(UiServices services) : services_(std::move(services)) {}

QtGui::~QtGui() {
  if (x_) xcb_disconnect(x_);
}

// The connection is opened on first use and kept in x_ until the destructor closes it. It is never
// reopened, so a connection that failed keeps this returning false.
bool QtGui::XReady() {
  if (!x_) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    x_ = xcb_connect(display, nullptr);
  }
  return xcb_connection_has_error(x_) == 0;
}

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // only_if_exists is 0, so the server creates the atom if it does not exist yet. The reply is a
  // blocking round trip, is released with free, and an error gives XCB_ATOM_NONE.
  auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The root window of the first screen in the connection setup.
xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

}  // namespace

std::uint64_t QtGui::ActiveWindow() {
  if (!XReady()) return 0;
  xcb_atom_t active = Atom(x_, "_NET_ACTIVE_WINDOW");
  // Asks the root window for one 32-bit item (offset 0, length 1) of type WINDOW. A missing or
  // empty property gives fewer than 4 bytes, and the method returns 0, as it also does without a
  // display; 0 is the value ForceForegroundWindow ignores.
  auto cookie = xcb_get_property(x_, 0, Root(x_), active, XCB_ATOM_WINDOW, 0, 1);
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(x_, cookie, nullptr), &std::free);
  if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
  return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// A plain request to the window manager (the pager's kind, which window
// managers honour); no setting of the system is touched.
void QtGui::ForceForegroundWindow(std::uint64_t window) {
  if (!XReady() || !window) return;
  xcb_client_message_event_t e{};
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = static_cast<xcb_window_t>(window);
  e.type = Atom(x_, "_NET_ACTIVE_WINDOW");
  // In the EWMH _NET_ACTIVE_WINDOW message the first word is the source indication and the second
  // the timestamp. The event goes to the root with the substructure masks so the window manager
  // receives it, and the flush sends it at once.
  e.data.data32[0] = 2;
  e.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(x_, 0, Root(x_),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(x_);
}

bool QtGui::Available() {
  // The first answer is cached, so the display is probed and the application object built at most
  // once per QtGui.
  if (available_) return *available_;
  available_ = DisplayAnswers();
  if (*available_ && !QCoreApplication::instance()) {
    // Qt is pointed at X only when no platform was chosen, which matches the display
    // DisplayAnswers just reached. argc_ and argv_ are members because QApplication keeps using
    // them for its whole life.
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "xcb", 0);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    app_->setQuitOnLastWindowClosed(false);
    app_->setApplicationName("tiskal");
  }
  // Also covers an application object created elsewhere, so closing the last dialog never quits
  // the loop a resident instance runs.
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
    app->setQuitOnLastWindowClosed(false);
  return *available_;
}

void QtGui::ShowAbout(CPrinting& p) {
  AboutDialog dialog(p);
  dialog.exec();
}

void QtGui::RunResident(CPrinting& p, ResidentLoop& loop) {
  ResidentWindow window(p, loop, services_);
  QEventLoop events;
  // End quits this local loop through `ended`. An end signal calls End from the notifier, and a
  // session save request only stores the enabled bit without ending.
  window.ended = [&events] { events.quit(); };
  auto endSignals = CatchEndSignals([&window] { window.End(); });
  // The window is the connection's context, so the connection is removed when the window is
  // destroyed at the end of this method.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &window, [&p, &loop](QSessionManager&) {
    if (p.m_bTray) SaveEnabledState(p, loop.settingsPath());
  });
  // Start returns false only in tray mode without a notification area. The instance keeps running,
  // and the message is skipped when silent.
  if (!window.Start() && !p.m_bSilent) ShowMessage(p, NoTrayText(p));
  // A quit issued before exec does not stop a later exec, so the loop is entered only if the
  // window has not already ended.
  if (!window.isEnded()) events.exec();
}

DialogResult QtGui::DestinationDialog(CPrinting& p, int start) {
  ui::DestinationDialog dialog(p, services_, start);
  // The dialog is raised and activated before its modal loop so it comes up in front; any result
  // other than Accepted counts as cancelled.
  dialog.raise();
  dialog.activateWindow();
  return dialog.exec() == QDialog::Accepted ? DialogResult::Chosen : DialogResult::Cancelled;
}

DialogResult QtGui::PrintDialog(CPrinting& p, std::string& printer) {
  CPrintDialogMy dialog(p, services_, printer);
  dialog.raise();
  dialog.activateWindow();
  // On cancel neither `printer` nor the job context changes. On accept the device name replaces
  // `printer`, and the copies (narrowed to short) and the paper code go into the job context.
  if (dialog.exec() != QDialog::Accepted) return DialogResult::Cancelled;
  printer = dialog.DeviceName();
  p.m_nCopies = static_cast<short>(dialog.Copies());
  p.m_page.m_nPaper = dialog.PaperCode();
  return DialogResult::Chosen;
}

bool QtGui::MessageBox(const std::string& caption, const std::string& text) {
  // Without a display it shows nothing and returns false. The first call here may build the
  // application object.
  if (!Available()) return false;
  QMessageBox box(QMessageBox::Information, Q(caption), Q(text), QMessageBox::Ok);
  box.exec();
  return true;
}

}  // namespace tiskalo::shell::ui
