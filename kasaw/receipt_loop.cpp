// receipt_loop.cpp - MAL_UNBL and the program's keys of line entry.
#include "kasaw/receipt_loop.h"

#include <filesystem>

#include "kasaw/codes.h"
#include "kasaw/scanner.h"
#include "zolt/core/company_tables.h"
#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/retail/common.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/rules.h"
#include "zolt/retail/saving.h"

namespace zolt::kasaw {

namespace tb = platform::tables;
namespace con = platform::console;
using core::t852;
using core::trim;
using platform::Value;

namespace {

// The number of the receipt saved last: till number + MAL_RBR.BR.
std::string lastNumber(const retail::TillSettings& s) {
  tb::WorkArea* counter = retail::area("MAL_RBR");
  if (!counter || !counter->goTop().isOk() || counter->eof()) return {};
  std::string n = std::to_string(std::atol(trim(counter->get("BR").text()).c_str()));
  if (n == "0") return {};
  if (n.size() < 6) n = std::string(6 - n.size(), '0') + n;
  return s.tillNumber + n;
}

// MALO's header of `number` made current; false when MALO has none.
bool seekHeader(tb::WorkArea& malo, const std::string& number) {
  (void)malo.setOrder(malo.indexCount() > 0 ? 1 : 0);
  if (malo.indexCount() > 0) return malo.seek(Value::character(number)).isOk() && malo.found() && !malo.isDeleted();
  for (tb::Status st = malo.goTop(); st.isOk() && !malo.eof(); st = malo.skip())
    if (!malo.isDeleted() && trim(malo.get("BR_MALO").text()) == number) return true;
  return false;
}

void drawReopened(const retail::Receipt& r) {
  con::Console& c = con::console();
  c.clear(0, 0, 1, 43);
  c.say(0, 1, t852("Blag.račun br. ") + r.number, "W+/N");
}

}  // namespace

std::string lineHint(bool addMode, bool paymentBasis) {
  std::string t = addMode ? t852(std::string("F1=unos robe, F2=pret.naziv, F3=šifra, (*DIO), F5=kol., F6=") +
                                 (paymentBasis ? "R2" : "R1") + " rač. F10=izlaz")
                          : t852("ENTER - unos količine, ") + "\x18\x19 PgUp PgDn Home End Esc";
  t.resize(78, ' ');
  return t;
}

void SIGNALX() {
  con::Console& c = con::console();
  con::ScreenGuard guard(c);
  core::SM("signx");
  for (int i = 0; i < 4; ++i) core::ZVUK_UPOZ();
}

void alarm() { core::stationSettingValue("S_X").flag() ? SIGNALX() : core::SIGNAL(); }

bool reopenPrevious(const retail::TillSettings& s, retail::Receipt& r, retail::LineEntry& entry) {
  const std::string previous = lastNumber(s);
  tb::WorkArea* malo = retail::area("MALO");
  if (previous.empty() || !malo || !seekHeader(*malo, previous)) return false;

  // A fiscalised receipt is a fact at the tax office: it is never rewritten;
  // nor is one whose request the fiscal program took and may still answer.
  if (!trim(malo->get("JIR").text()).empty() || retail::receiptAwaitingAnswer() == previous) return false;
  const std::string emptyAlias = r.lineAlias;
  if (!std::filesystem::exists(core::tableFile(core::joinWin(s.stationFolder, retail::lineAlias(previous)))))
    return false;
  // The header and its payments stay in the books until saving replaces
  // them; the note lets a till cut off meanwhile continue the receipt.
  if (!retail::noteReopened(previous)) return false;
  core::closeTable(emptyAlias);
  if (!retail::openLineTable(s, previous, false)) {
    retail::clearReopened();
    (void)retail::openLineTable(s, r.number, true);  // the new receipt stays as it was
    return false;
  }
  std::error_code ec;
  std::filesystem::remove(core::tableFile(core::joinWin(s.stationFolder, emptyAlias)), ec);
  r.number = previous;
  r.lineAlias = retail::lineAlias(previous);
  r.reopened = true;
  drawReopened(r);
  entry.reopen();
  return true;
}

const retail::EntryHooks& receiptKeys() {
  static const retail::EntryHooks hooks{
      .key =
          [](int key, retail::LineEntry& entry) {
            retail::Receipt& r = entry.receipt();
            retail::TillSettings& s = entry.settings();
            switch (key) {
              case con::keys::kF10:
              case con::keys::kAltQ:
                core::SIGNAL2();
                if (entry.lines().empty()) {
                  r.endLoop = true;
                  entry.leave();
                }
                return true;
              case con::keys::kAltP:
                core::SIGNAL2();
                if (!entry.lines().empty()) return true;
                if (!reopenPrevious(s, r, entry)) {
                  core::ZVUK_UPOZ();
                  con::console().say(24, 10, t852(kCannotReopen));
                  (void)con::console().keyboard().wait(std::nullopt);
                  con::console().clear(24, 0, 24, 79);
                }
                return true;
              case con::keys::kAltU:
                return scannerKey(key, entry);
              case con::keys::kF1: {
                // The quick card form over the receipt, F6 not bound meanwhile.
                con::Console& c = con::console();
                con::ScreenGuard guard(c);
                c.hotKeys().unbind(con::keys::kF6);
                retail::MAL_UNUL(s);
                return true;
              }
              case con::keys::kF8:
              case con::keys::kF9:
                return true;
              default:
                return false;
            }
          },
      .code = [](std::string& code, double& quantity) { convertCode(code, quantity, core::varText("FIRMA")); },
      .upAllowed =
          [] {
            return !retail::companyRule(retail::CompanyRule::UpKeyMasterOnly) ||
                   trim(core::varText("PRIORITY")) == "1";
          },
      .unknownCode = alarm,
      // The scanner goes on at once: a tone, no message to wait on.
      .negativeStock = [] { core::SIGNAL(); },
      .hint = [](retail::LineEntry& e) { return lineHint(e.inAddMode(), e.settings().paymentBasis); },
      // Only codes of the stock file are sold here.
      .lookupOnly = true,
  };
  return hooks;
}

void MAL_UNBL(retail::TillSettings& s, const retail::Salesperson& who) {
  retail::MAL_UNB1(s, who, {.confirmNumber = false, .hooks = &receiptKeys()});
}

}  // namespace zolt::kasaw
