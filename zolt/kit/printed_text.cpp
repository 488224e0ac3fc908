// printed_text.cpp - the printed text stored in the header, and its reprint.
#include "zolt/kit/printed_text.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/partners/common.h"

namespace zolt::documents {

namespace con = platform::console;
namespace tb = platform::tables;
using core::t852;
using core::varText;
using platform::Value;

namespace {

void warn(const std::string& utf8) {
  core::ZVUK_UPOZ();
  partners::rowMessage(t852(utf8));
}

}  // namespace

// Reads the whole print file in binary, so every byte, NULs and line ends included, reaches the
// memo unchanged.
bool storePrintedText(const DocumentKind& kind) {
  std::ifstream in(platform::os::mapPathForOpen(varText("NAZIV")), std::ios::binary);
  if (!in) {
    warn("Ispis " + std::string(kind.genitive) + " se ne može pročitati - tekst za ponovni ispis nije spremljen !");
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  // The memo ends its text at the first 0x1A: such a text would come back cut short.
  if (text.find('\x1A') != std::string::npos) {
    warn("Ispis sadrži znak koji memo ne može spremiti - tekst za ponovni ispis nije spremljen !");
    return false;
  }
  tb::WorkArea* h = tb::workAreas().find(kind.header.name);
  // A missing header work area or one past its last record returns false without a message, unlike
  // the other failures.
  if (!h || h->eof()) return false;
  core::SelectGuard keep;
  (void)tb::workAreas().select(h->number());
  // The header is selected first because REC_LOCK takes no work area; a failed lock returns false
  // with no row-24 message here.
  if (!core::REC_LOCK()) return false;
  // The commit runs only when the replace succeeded, and the unlock follows in either case so the
  // record is never left locked.
  const bool ok = h->replace(kind.print.textField, Value::memo(text)).isOk() && h->commit().isOk();
  (void)h->unlock();
  if (!ok) warn("Tekst ispisa se ne može spremiti u " + std::string(kind.print.nounInto) + " !");
  return ok;
}

bool reprintStored(const DocumentKind& kind, tb::WorkArea& h) {
  con::Console& c = con::console();
  const std::string text = h.get(kind.print.textField).text();
  // Saves row 24, shows the kind's missing-text message there after a warning tone and a wait,
  // then puts the saved row back; it always yields false.
  auto fail = [&] {
    const std::string saved = c.screen().save(24, 0, 24, 79);
    core::clearRow(24);
    c.say(24, 25, t852(std::string(kind.print.reprintMissing)));
    core::ZVUK_UPOZ();
    (void)c.keyboard().waitSeconds(0);
    c.screen().restore(24, 0, 24, 79, saved);
    return false;
  };
  if (text.empty() || h.get(kind.print.textField).isError()) return fail();
  // A failed PRIPREMA2 returns false without the row-24 message.
  if (!core::PRIPREMA2()) return false;
  const std::string path = platform::os::mapPathForCreate(varText("NAZIV"));
  {
    // The stream lives in its own block so the file is closed before POZOR3 opens it; trunc drops
    // anything already under that name.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(text.data(), std::streamsize(text.size()));
    if (!f.good()) return fail();
  }
  core::setVarText("PRNT_NAZIV", varText("NAZIV"));
  // The stored text carries its own page ends.
  const Value eject = core::var("EJECT_KR");
  // The saved EJECT_KR is put back after the menu, and an unset one comes back as false.
  core::setVar("EJECT_KR", Value::logical(false));
  core::POZOR3();
  core::setVar("EJECT_KR", eject.isNil() ? Value::logical(false) : eject);
  std::ifstream in(path, std::ios::binary);
  const std::string edited((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file is stored again only when it was read to its end and its text differs from the stored
  // one, so an unchanged reprint writes nothing.
  if ((in.good() || in.eof()) && edited != text) {
    core::SelectGuard keep;
    (void)tb::workAreas().select(h.number());
    bool ok = false;
    if (core::REC_LOCK(0)) {
      // An edited text with a 0x1A is not stored, yet the commit and unlock still run and the
      // warning below reports it.
      ok = edited.find('\x1A') == std::string::npos && h.replace(kind.print.textField, Value::memo(edited)).isOk();
      ok = h.commit().isOk() && ok;
      (void)h.unlock();
    }
    if (!ok) warn("Tekst ispisa se ne može spremiti u " + std::string(kind.print.nounInto) + " !");
  }
  // True once the menu has run, even when storing the edited text failed and was only warned
  // about.
  return true;
}

}  // namespace zolt::documents
