// file_faults.cpp - Croatian messages for missing and damaged files.
#include "zolt/core/file_faults.h"

#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace tb = platform::tables;

namespace {

// The engine's messages begin with the file's path: "path: what [check]".
std::string fileOf(const std::string& message) {
  // Example: "X.NTX: bad page" gives "X.NTX". A message with no ": " is taken whole as the file.
  const auto colon = message.find(": ");
  return colon == std::string::npos ? message : message.substr(0, colon);
}

bool endsWith(const std::string& s, std::string_view tail) {
  if (s.size() < tail.size()) return false;
  // Case is ignored, so ".NTX" and ".ntx" both count as an index.
  return upper(s.substr(s.size() - tail.size())) == upper(tail);
}

}  // namespace

std::string faultMessage(const tb::Status& s) {
  const std::string file = fileOf(s.message());
  const bool index = endsWith(file, ".ntx");
  const bool shortFile = s.message().find("[dbf-short]") != std::string::npos ||
                         s.message().find("[dbf-size]") != std::string::npos ||
                         s.message().find("[dbf-partial-record]") != std::string::npos;
  // The fixed texts are UTF-8 here; the path is in the programs' code page already.
  auto say = [&](std::string_view what, std::string_view todo) {
    return t852(what) + ";" + file + (todo.empty() ? std::string() : ";;" + t852(todo));
  };
  switch (s.code()) {
    case tb::Code::NotFound:
      return say("Nedostaje datoteka", "Vratite je iz sigurnosne kopije ili ponovno instalirajte program.");
    case tb::Code::Corrupt:
      // The index-or-file distinction only matters for Corrupt. A missing index and a missing
      // table get the same text.
      if (index) return say("Oštećen indeks", "Obnovite indekse: Servis - Reorganizacija.");
      if (shortFile) return say("Datoteka je skraćena (prekinuto pisanje ili kopiranje)", "Vratite je iz sigurnosne kopije.");
      return say("Oštećena datoteka", "Vratite je iz sigurnosne kopije.");
    case tb::Code::IoError:
      return say("Greška čitanja ili pisanja", "Provjerite disk i prava pristupa.");
    default:
      return say("Greška u radu s datotekom", "");
  }
}

void showFault(const tb::Status& s) {
  platform::console::Console& c = platform::console::console();
  ZVUK_UPOZ();
  platform::console::alertBox(c, faultMessage(s));
}

bool checked(const tb::Status& s) {
  if (s.isOk()) return true;
  showFault(s);
  return false;
}

std::optional<bool> findByKey(tb::WorkArea& area, const std::string& key, std::string_view field) {
  // Order 0 means no controlling index, so the record-by-record read is used directly.
  if (area.order() != 0) {
    const tb::Status s = area.seek(platform::Value::character(key));
    // A seek that works returns found() even when it is false; only a failed seek falls back to
    // reading the table.
    if (s.isOk()) return area.found();
    showFault(s);
    // Dropping to order 0 is what makes later calls on this area read it record by record.
    if (!area.setOrder(0).isOk()) return std::nullopt;
  }
  tb::Status s = area.goTop();
  for (; s.isOk() && !area.eof(); s = area.skip())
    if (area.get(field).text().compare(0, key.size(), key) == 0) return true;
  // The loop stops at eof or a failed skip. Only the failure is shown and gives nullopt.
  if (!checked(s)) return std::nullopt;
  return false;
}

void installFaultHandler() {
  tb::setRuntimeErrorHandler([](const tb::Status& s) { showFault(s); });
  // An index rebuilt after an interrupted exclusive run: the run is to be repeated.
  tb::setRepairNoticeHandler([](const std::string& index) {
    ZVUK_UPOZ();
    platform::console::alertBox(platform::console::console(), t852("Indeks je obnovljen jer je obrada prekinuta") +
                                                                   ";" + index + ";;" + t852("Ponovite prekinutu obradu."));
  });
}

// The capturing handler keeps only the first failure; later ones are dropped, not shown.
FaultCapture::FaultCapture() : previous_(tb::runtimeErrorHandler()) {
  tb::setRuntimeErrorHandler([this](const tb::Status& s) { (void)keep(s); });
}

FaultCapture::~FaultCapture() { tb::setRuntimeErrorHandler(previous_); }

bool FaultCapture::keep(const tb::Status& s) {
  if (s.isOk()) return true;
  if (!fault_) fault_ = s;
  return false;
}

tb::Status wholeRecords(tb::WorkArea& area) {
  tb::DbfTable& t = area.table();
  std::uint64_t size = 0;
  // Buffered writes are flushed first, so the size read below includes them.
  tb::Status s = t.writePending();
  if (s.isOk()) s = t.file().size(size);
  if (!s.isOk()) return s;
  // Example: header 97, record length 50, file size 230 gives body 133 and rest 33. That is
  // reported as record 133/50+1 = 3 cut off.
  const std::uint64_t body = size > t.headerLength() ? size - t.headerLength() : 0;
  const std::uint64_t rest = body % t.recordLength();
  if (rest == 0) return tb::Status::ok();
  // A single byte over whole records is accepted only when it is the end-of-file mark.
  if (rest == 1) {
    std::uint8_t mark = 0;
    s = t.file().readExact(&mark, 1, size - 1);
    if (!s.isOk()) return s;
    if (mark == 0x1A) return tb::Status::ok();
  }
  return tb::corrupt(t.path(), "dbf-partial-record",
                     "record " + std::to_string(body / t.recordLength() + 1) + " cut off");
}

}  // namespace zolt::core
