// platform_demo.cpp - a small menu program on the real terminal.
//
// Shows a double frame with national letters, a light-bar menu and an alert
// box; the last key read is shown on row 23 (as its code), so key decoding
// can be checked from outside. Esc or "Kraj" leaves.
#include <cstdio>
#include <exception>
#include <string>

#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/console/terminal.h"
#include "zolt/core/platform/text/codepage.h"

namespace con = zolt::platform::console;
namespace cp = zolt::platform::cp;

namespace {

std::string t(const char* utf8) { return cp::utf8ToCp852(utf8); }

void drawFrame(con::Console& c) {
  c.setColour("W+/B,N/W");
  c.clear();
  c.box(0, 0, 24, 79, con::kFrameDouble);
  c.say(1, 2, t("ZOLT - probni izbornik platforme"));
  c.say(2, 2, t("Nacionalna slova: ČĆĐŠŽ čćđšž"));
  c.box(5, 20, 12, 45, con::kFrameSingle, "GR+/B");
  c.say(22, 2, t("Strelice biraju, Enter potvrđuje, Esc izlazi."));
}

void showLastKey(con::Console& c) {
  std::string line = "Zadnja tipka: " + std::to_string(c.keyboard().lastKey()) + " (" +
                     con::keys::nameOf(c.keyboard().lastKey()) + ")";
  line.resize(40, ' ');
  c.say(23, 2, line);
}

int run() {
  con::SystemClock clock;
  auto terminal = con::TerminalBackend::open(clock);
  con::BellTones tones([&] { terminal->bell(); },
                       [&] { return std::chrono::duration<double>(clock.now().time_since_epoch()).count(); });
  con::Console c(*terminal, clock, tones);
  con::ConsoleScope scope(c);
  c.settings().wrap = true;
  c.settings().messageRow = 14;
  c.settings().messageCentre = true;

  // F2 anywhere in the menu: a note that hot keys work; a few more keys only
  // show their code, so key decoding can be checked from outside.
  c.hotKeys().bind(con::keys::kF2, [&](con::HotKeyCall&) { con::alertBox(c, t("Tipka F2;(vruća tipka)")); });
  for (int k : {con::keys::functionKey(2, con::keys::kCtrl), con::keys::kAltS, con::keys::functionKey(3, con::keys::kShift),
                con::keys::kCtrlPgDn, con::keys::kF12, con::keys::kCtrlQ, con::keys::kCtrlO, con::keys::kCtrlZ})
    c.hotKeys().bind(k, [&](con::HotKeyCall&) { showLastKey(c); });

  std::vector<con::MenuItem> items = con::columnMenu(7, 24, {t("Adresar"), t("Skladište"), t("Poruka"), t("Kraj")}, 18);
  items[0].message = t("Popis partnera");
  items[1].message = t("Robno knjigovodstvo");
  items[2].message = t("Prikaz okvira s porukom");
  items[3].message = t("Završetak rada");
  int choice = 1;
  drawFrame(c);
  for (;;) {
    showLastKey(c);
    choice = con::menuChoose(c, items, choice, {"MAIN", __LINE__, ""});
    showLastKey(c);
    if (choice == 0 || choice == 4) break;
    if (choice == 3) {
      c.tone(4500, 1);
      int b = con::alertBox(c, t("Dobar dan!;Šđčćž ŠĐČĆŽ"), {t("U redu"), t("Odustani")});
      c.say(21, 2, "Gumb: " + std::to_string(b) + "  ");
    }
    if (choice == 1 || choice == 2) {
      c.say(21, 2, t("Odabrano: ") + items[static_cast<std::size_t>(choice - 1)].text + "   ");
      c.keyboard().waitSeconds(0.8);  // a timed wait; any key shortens it
    }
  }
  c.setColour("");
  c.clear();
  c.flush();
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    con::restoreTerminal();
    std::fprintf(stderr, "platform-demo: %s\n", e.what());
    return 1;
  }
}
