#include "zolt/retail/saving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unordered_map>

#include "zolt/core/company_tables.h"
#include "zolt/core/live_rows.h"
#include "zolt/core/net.h"
#include "zolt/core/operator_change.h"
#include "zolt/core/posting_steps.h"
#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/retail/fiscal/request.h"
#include "zolt/retail/payment.h"
#include "zolt/retail/receipt.h"
#include "zolt/retail/station_note.h"
#include "zolt/retail/vat.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {
namespace tables = platform::tables;
namespace con = platform::console;
using platform::Value;
using partners::lines::cents;
using partners::lines::toNumber;

namespace {

fiscal::Waiter* g_waiter = nullptr;

// The fiscal answer's wait: a change of operator typed meanwhile is kept
// for when the sale is over; any other key stays typed (operator_change.h).
class TillWaiter final : public fiscal::Waiter {
 public:
  fiscal::TimePoint now() override { return clock().now(); }
  void sleep(fiscal::Duration d) override {
    core::keepOperatorKeysTyped();
    clock().sleep(d);
  }

 private:
  fiscal::Waiter& clock() { return g_waiter ? *g_waiter : system_; }
  fiscal::SystemWaiter system_;
};

fiscal::Waiter& waiter() {
  static TillWaiter till;
  return till;
}

std::string padded(std::string_view s, std::size_t width) {
  std::string out(s.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// An area of an alias: the caller's when open, else opened here and closed
// when this goes out of scope.
class Table {
 public:
  Table(std::string_view alias, std::string_view file, bool exclusive, std::initializer_list<std::string_view> idx)
      : alias_(alias) {
    area_ = tables::workAreas().find(alias);
    if (area_ && area_->isOpen()) return;
    area_ = nullptr;
    if (core::openTable("DBF2VAR", file, alias, exclusive, 10, idx)) {
      area_ = &tables::workAreas().current();
      owned_ = true;
    }
  }
  ~Table() {
    if (owned_ && area_) (void)area_->close();
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  tables::WorkArea* operator->() { return area_; }
  tables::WorkArea& operator*() { return *area_; }
  explicit operator bool() const { return area_ != nullptr; }

 private:
  std::string alias_;
  tables::WorkArea* area_ = nullptr;
  bool owned_ = false;
};

bool put(tables::WorkArea& a, std::string_view field, const Value& v) {
  if (a.fieldIndex(field) < 0) return true;  // an older layout without the field
  return a.replace(field, v).isOk();
}

Value money(Cents c) { return Value::number(toNumber(c), 15, 2); }

// The waiting box of the fiscal exchange, rows 10-12, columns 24-50.
void waitingBox(std::string_view utf8) {
  auto& c = con::console();
  c.clear(10, 24, 12, 50);
  c.box(10, 24, 12, 50, con::kFrameDouble);
  c.say(11, 26, core::t852(utf8), "W+/N");
  c.flush();
}

fiscal::RequestData requestOf(const tables::WorkArea& malo, const ReceiptVat& vat, bool subsequent) {
  fiscal::RequestData r;
  auto ymd = platform::dates::toYmd(malo.get("DATUM").day());
  r.day = ymd.day;
  r.month = ymd.month;
  r.year = ymd.year;
  r.time = malo.get("VRIJEME").text();
  std::string number = malo.get("BR_MALO").text();
  r.sequence = number.size() >= 7 ? std::atol(number.substr(1, 6).c_str()) : 0;
  for (const auto& g : vat.rates) r.groups.push_back({g.rate, g.base, g.vat});
  r.packaging = vat.packaging();
  if (!vat.fees.empty()) r.packagingRate = vat.fees.back().fee;
  r.total = cents(malo.get("IZN_CASH").num()) + cents(malo.get("IZN_CEK").num()) +
            cents(malo.get("IZN_CARD").num()) + cents(malo.get("IZN_TRANS").num()) +
            cents(malo.get("IZN_OST").num());
  std::string kind = core::trim(malo.get("NAC_PLAC").text());
  r.payment = kind.empty() ? 'G' : kind[0];
  r.oib = padded(malo.get("BLAG_OIB").text(), 11);
  r.paragon = padded(malo.get("PARAGON").text(), 20);
  r.paper = subsequent || !core::trim(r.paragon).empty();
  return r;
}

// The station's copy of the last request, written over in place and cut to
// its length: deleting and making the file again, or cutting it to nothing
// first, cost the file system more on every receipt than the receipt's own
// writes. A copy that cannot be opened for writing (read-only) is replaced.
void writeLocalCopy(const std::string& request) {
  const std::string path = platform::os::mapPathForCreate(core::joinWin(core::varText("DBF2VAR"), "REQUEST.TXT"));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < request.size()) {
    const ssize_t n = ::pwrite(fd, request.data() + done, request.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > off_t(done)) (void)::ftruncate(fd, off_t(done));
  ::close(fd);
}

// The first line of a response that is no answer, when it is the fiscal
// program's own text ("GRESKA s003: Neispravan OIB"): printable Windows-1250,
// for row 24; "" for blanks, garbage or nothing.
std::string errorLine(std::string_view response) {
  const std::string_view line = response.substr(0, response.find_first_of("\r\n"));
  std::string utf8;
  for (unsigned char b : line) {
    const char32_t c = platform::cp::cp1250ToUnicode(b);
    if (c < 0x20 || c == 0x7F || c == 0xFFFD || (c >= 0x80 && c < 0xA0)) return {};
  }
  const std::string text = core::trim(core::t852(platform::cp::cp1250ToUtf8(line)));
  return text.substr(0, 80);
}

// The codes of the archive MALO_P, read once and afterwards only in the rows
// appended since: the archive only grows between packs, and a walk of all
// of it on every save made a year's saves quadratic. A pack or a rewrite
// (the last row read is not what it was) reads it again; a row found is
// read again before it counts, so a row deleted since is no holder.
class ArchiveCodes {
 public:
  // The receipt of `a` holding the JIR or the ZKI; "" when none, nullopt
  // when the archive cannot be read.
  std::optional<std::string> holder(tables::WorkArea& a, const fiscal::Codes& c) {
    if (!catchUp(a)) return std::nullopt;
    for (const std::string& key : {"J" + c.jir, c.zki.empty() ? std::string() : "Z" + c.zki}) {
      const auto it = key.empty() ? codes_.end() : codes_.find(key);
      if (it == codes_.end()) continue;
      std::string rec;
      if (!a.table().readRecord(it->second, rec).isOk()) return std::nullopt;
      const core::RowView r(a.table(), it->second, rec);
      if (!r.deleted() && (r.text("JIR") == c.jir || (!c.zki.empty() && r.text("ZKI") == c.zki)))
        return r.text("BR_MALO");
      // Deleted or changed since it was read: the walk decides, as before.
      return fullWalk(a, c);
    }
    return std::string();
  }

 private:
  bool catchUp(tables::WorkArea& a) {
    if (!a.table().recount().isOk()) return false;
    const std::uint32_t count = a.table().recordCount();
    std::string rec;
    const bool same = path_ == a.table().path() && read_ <= count &&
                      (read_ == 0 || (a.table().readRecord(read_, rec).isOk() && rec == last_));
    if (!same) {
      path_ = a.table().path();
      read_ = 0;
      last_.clear();
      codes_.clear();
    }
    for (std::uint32_t n = read_ + 1; n <= count; ++n) {
      if (!a.table().readRecord(n, rec).isOk()) return false;
      const core::RowView r(a.table(), n, rec);
      if (!r.deleted()) {
        codes_.try_emplace("J" + r.text("JIR"), n);
        if (const std::string z = r.text("ZKI"); !z.empty()) codes_.try_emplace("Z" + z, n);
      }
      read_ = n;
      last_ = rec;
    }
    return true;
  }
  std::optional<std::string> fullWalk(tables::WorkArea& a, const fiscal::Codes& c) {
    path_.clear();  // read again from the start next time
    std::string holder;
    const bool read = core::forEachLive(a, [&](const core::RowView& r) {
      if (r.text("JIR") == c.jir || (!c.zki.empty() && r.text("ZKI") == c.zki)) {
        holder = r.text("BR_MALO");
        return false;
      }
      return true;
    });
    if (!read && holder.empty()) return std::nullopt;
    return holder;
  }

  std::string path_;
  std::uint32_t read_ = 0;  // rows read
  std::string last_;        // the bytes of row read_
  std::unordered_map<std::string, std::uint32_t> codes_;  // "J" JIR or "Z" ZKI -> the first row holding it
};

// The receipt other than the current MALO record that holds the JIR or the
// ZKI already, in MALO or the archive MALO_P; "" when none. nullopt when
// the archive is there and cannot be read.
std::optional<std::string> codesHeldBy(tables::WorkArea& malo, const fiscal::Codes& c) {
  std::string holder;
  const std::uint32_t self = malo.recno();
  // Every receipt of the day is looked at on every save: the fields are
  // found once and compared in place.
  const tables::DbfTable& t = malo.table();
  const int jir = t.fieldIndex("JIR"), zki = t.fieldIndex("ZKI");
  const auto is = [&](const core::RowView& r, int field, const std::string& code) {
    if (field < 0 || t.fields()[std::size_t(field)].type != 'C') return r.text(field) == code;
    std::string_view v = r.raw(field);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\0')) v.remove_suffix(1);
    return v == code;
  };
  const auto holds = [&](const core::RowView& r) {
    if (is(r, jir, c.jir) || (!c.zki.empty() && is(r, zki, c.zki))) {
      holder = r.text("BR_MALO");
      return false;
    }
    return true;
  };
  (void)core::forEachLive(malo, [&](const core::RowView& r) { return r.recno() == self || holds(r); });
  if (!holder.empty()) return holder;
  // Its rows are read by number only: the index is not opened, which cost
  // more on every save than the reading, and a damaged one blocks no receipt.
  // Open already in the receipt loop, which holds it shared between saves.
  const core::CompanyTable archive{"MALO_P", {}};
  if (!core::areaOf(archive.alias()) &&
      !platform::os::fileExists(core::joinWin(core::varText("DBFVAR"), "MALO_P.dbf")))
    return holder;
  core::TableUse use(archive);
  if (!use.ok()) return std::nullopt;
  static ArchiveCodes codes;
  return codes.holder(*use, c);
}

// Why a response is not stored for this receipt, for row 24; "" when it is
// this receipt's own answer.
std::string refusal(tables::WorkArea& malo, const fiscal::ExchangeResult& r, const std::optional<fiscal::Codes>& codes) {
  using Outcome = fiscal::ExchangeResult::Outcome;
  if (r.outcome == Outcome::Stale)
    return core::t852("Odgovor fiskalnog programa stariji je od zahtjeva - račun nije fiskaliziran.");
  if (r.outcome != Outcome::Answered) return {};
  if (!codes) return errorLine(r.response);
  const std::optional<std::string> holder = codesHeldBy(malo, *codes);
  if (!holder) return core::t852("Arhiva MALO_P nije dostupna za provjeru odgovora - račun nije fiskaliziran.");
  if (!holder->empty())
    return core::t852("JIR ili ZKI iz odgovora već ima račun ") + *holder + core::t852(" - račun nije fiskaliziran.");
  return {};
}

}  // namespace

std::string fiscalStation(const TillSettings& s) {
  // The till number and the station folder: two stations on one till
  // number (a copied setup) still differ.
  const std::string folder = platform::os::mapPathForOpen(core::varText("DBF2VAR"));
  std::error_code ec;
  const std::string real = std::filesystem::weakly_canonical(folder, ec).string();
  std::uint32_t h = 2166136261u;
  for (const char c : ec ? folder : real) h = (h ^ std::uint8_t(c)) * 16777619u;
  std::string till;
  for (const char c : core::trim(s.tillNumber))
    if (std::isalnum(static_cast<unsigned char>(c))) till += c;
  char buf[16];
  std::snprintf(buf, sizeof buf, "-%08x", h);
  return (till.empty() ? "0" : till) + buf;
}

namespace {

std::string fiscalFolder(const TillSettings& s) {
  std::string folder = core::trim(s.fiscalFolder.empty() ? core::varText("FFISK_PUT") : s.fiscalFolder);
  return platform::os::mapPathForOpen(folder);
}

// A step of the fiscal exchange, for the crash tests: with
// ZOLT_KILL_FISK=<step> ("written", "placed", "read", "kept", "stored") in
// the environment the till kills itself there, as a station switched off
// would stop. Kept apart from the posting hook (kill_point.h), whose
// seeded points count postings only.
void fiscalStep(const std::string& key) {
  static const char* const named = std::getenv("ZOLT_KILL_FISK");
  if (named && key == "FISK " + std::string(named)) ::raise(SIGKILL);
}

fiscal::ExchangeOptions exchangeOptions(const TillSettings& s, const std::string& receipt = {}) {
  fiscal::ExchangeOptions o;
  o.folder = fiscalFolder(s);
  o.wait = std::chrono::seconds(s.fiscalWait > 0 ? s.fiscalWait : 15);
  o.station = fiscalStation(s);
  o.receipt = receipt;
  o.step = fiscalStep;
  o.giveUp = [] {
    if (!con::hasConsole() || con::console().keyboard().peek() != con::keys::kEsc) return false;
    (void)con::console().keyboard().poll();
    return true;
  };
  return o;
}

void lockMessage(bool waiting) {
  if (waiting)
    core::rowMessage(core::t852(" NETKO JE ZAUZEO DATOTEKU, PRIČEKAJTE MOLIM ... "));
  else
    core::clearRow(24);
  con::console().flush();
}

// The station's request whose answer is outstanding (the note kFiscalNote):
// its receipt, "CEKA" while the till waits for the answer or "KASNI" once
// the wait ran out after the fiscal program took it, and "R" for a sale's
// request or "P" for a subsequent fiscalisation's.
struct Outstanding {
  std::string number;
  bool late = false;
  bool subsequent = false;
};

std::optional<Outstanding> outstanding() {
  const std::vector<std::string> l = readStationNote(kFiscalNote);
  if (l.empty()) return std::nullopt;
  return Outstanding{core::trim(l[0]), l.size() > 1 && l[1] == "KASNI", l.size() > 2 && l[2] == "P"};
}

void noteOutstanding(const Outstanding& o) {
  (void)writeStationNote(kFiscalNote, {o.number, o.late ? "KASNI" : "CEKA", o.subsequent ? "P" : "R"});
}

// Why an answer's codes are not on its receipt when MALO refused them: the
// answer stays kept for the next try.
const std::string& codesNotWritten() {
  static const std::string text = core::t852("Tablica malo se ne može zapisati - kodovi nisu spremljeni.");
  return text;
}

// The codes of an exchange's answer, stored on MALO's current record when
// they pass every answer's checks; nullopt and the reason (for row 24, ""
// when the response had nothing to say) when they do not.
std::optional<fiscal::Codes> storeAnswer(tables::WorkArea& malo, const TillSettings& settings,
                                         const fiscal::ExchangeResult& r, std::string& why) {
  auto codes = r.outcome == fiscal::ExchangeResult::Outcome::Answered ? fiscal::parseResponse(r.response)
                                                                     : std::nullopt;
  // An answer is taken only for this request: not an earlier request's,
  // and not with codes another receipt holds.
  why = r.outcome == fiscal::ExchangeResult::Outcome::FolderUnusable
            ? core::t852("Fiskalna mapa nije dostupna: ") + core::trim(settings.fiscalFolder)
            : refusal(malo, r, codes);
  if (!why.empty() || !codes) return std::nullopt;
  const bool ok = put(malo, "JIR", Value::character(padded(codes->jir, 36))) &&
                  put(malo, "UUID", Value::character(padded(codes->uuid, 36))) &&
                  put(malo, "ZKI", Value::character(padded(codes->zki, 32))) && malo.commit().isOk();
  if (!ok) {
    why = codesNotWritten();
    return std::nullopt;
  }
  return codes;
}

bool seekReceipt(tables::WorkArea& malo, const std::string& number) {
  (void)malo.setOrder(malo.indexCount() > 0 ? 1 : 0);
  if (malo.indexCount() > 0)
    return malo.seek(Value::character(padded(number, 7))).isOk() && malo.found() && !malo.isDeleted();
  for (tables::Status st = malo.goTop(); st.isOk() && !malo.eof(); st = malo.skip())
    if (!malo.isDeleted() && core::trim(malo.get("BR_MALO").text()) == number) return true;
  return false;
}

// The answers kept in the exchange folder for this station stored on the
// receipts they answer (MALO's current record is kept), each dropped once
// its codes are written (or its receipt needs them no more); the row-24
// text of the last one.
std::string storeKeptAnswers(tables::WorkArea& malo, const TillSettings& settings) {
  const fiscal::ExchangeOptions o = exchangeOptions(settings);
  const std::vector<fiscal::KeptAnswer> kept = fiscal::keptAnswers(o.folder, o.station);
  if (kept.empty()) return {};
  const std::uint32_t back = malo.recno();
  const int order = malo.order();
  std::string text;
  for (const fiscal::KeptAnswer& k : kept) {
    fiscal::ExchangeResult r;
    r.outcome = fiscal::ExchangeResult::Outcome::Answered;
    r.response = k.response;
    std::string why;
    const std::optional<fiscal::Codes> codes = fiscal::parseResponse(k.response);
    if (seekReceipt(malo, k.receipt) && codes && core::trim(malo.get("JIR").text()) == codes->jir) {
      text = core::t852("Odgovor fiskalnog programa spremljen je na račun ") + k.receipt + ".";  // before a cut
    } else if (!seekReceipt(malo, k.receipt) || fiscal::isJir(core::trim(malo.get("JIR").text()))) {
      text = core::t852("Odgovor fiskalnog programa za račun ") + k.receipt +
             core::t852(" nije spremljen: račun ga ne čeka.");
    } else if (storeAnswer(malo, settings, r, why)) {
      o.step("FISK stored");
      text = core::t852("Odgovor fiskalnog programa spremljen je na račun ") + k.receipt + ".";
    } else if (why == codesNotWritten()) {
      text = why;  // kept for the next try
      continue;
    } else {
      text = core::t852("Odgovor za račun ") + k.receipt + core::t852(" nije prihvaćen") +
             (why.empty() ? std::string() : ": " + why);
    }
    fiscal::dropKeptAnswer(o.folder, o.station, k.receipt);
  }
  (void)malo.setOrder(order);
  (void)malo.goTo(back);
  return text.substr(0, 80);
}

// Whether the station's last request may still be answered (its note is
// kept) or not (its note goes: the receipt waits for "Naknadna fiskaliz.").
bool answerMayCome(const TillSettings& settings, const Outstanding& o) {
  const fiscal::ExchangeOptions options = exchangeOptions(settings);
  if (fiscal::answerMayCome(options.folder, options.station, o.number)) {
    if (!o.late) noteOutstanding({o.number, true, o.subsequent});
    return true;
  }
  removeStationNote(kFiscalNote);
  return false;
}

void fiscalFailed(const std::string& why) {
  if (!why.empty()) core::rowMessage(why);
  core::SIGNAL();
  con::alertBox(con::console(), core::t852("FISKALIZACIJA RAČUNA NIJE USPJELA!"));
}

}  // namespace

void setFiscalWaiter(fiscal::Waiter* w) { g_waiter = w; }

std::string receiptAwaitingAnswer() {
  const std::optional<Outstanding> o = outstanding();
  return o ? o->number : std::string();
}

bool FISKALIRAJ(const TillSettings& settings, std::string_view lineAlias, bool subsequent, Receipt* receipt) {
  warehouse::AreaGuard keep;
  auto* malo = tables::workAreas().find("MALO");
  if (!malo || !malo->isOpen() || malo->eof()) return false;
  // Answers that came for earlier requests first (this one's too, when
  // it was sent before and its answer came late).
  const std::string before = storeKeptAnswers(*malo, settings);
  if (!before.empty()) core::rowMessage(before);
  // A receipt that has its codes is never sent again.
  if (fiscal::isJir(core::trim(malo->get("JIR").text()))) {
    if (receipt) {
      receipt->jir = core::trim(malo->get("JIR").text());
      receipt->uuid = core::trim(malo->get("UUID").text());
      receipt->zki = core::trim(malo->get("ZKI").text());
    }
    return true;
  }
  auto vat = IZR_POR_MAL(lineAlias);
  if (!vat) return false;
  const std::string number = core::trim(malo->get("BR_MALO").text());
  const std::string request = fiscal::formatRequest(requestOf(*malo, *vat, subsequent));
  const fiscal::ExchangeOptions o = exchangeOptions(settings, number);
  fiscal::ExchangeResult r;
  {
    con::ScreenGuard screen(con::console());
    waitingBox("Čekamo fiskalizaciju...");
    // An earlier request still unanswered holds this one back no longer
    // than the folder's turn: its answer is told from this one's by the
    // folder's note.
    writeLocalCopy(request);
    noteOutstanding({number, false, subsequent});
    r = fiscal::runExchange(request, o, waiter(), lockMessage);
    if (r.outcome == fiscal::ExchangeResult::Outcome::NoResponse && r.taken)
      noteOutstanding({number, true, subsequent});
    else if (r.outcome != fiscal::ExchangeResult::Outcome::Answered)
      removeStationNote(kFiscalNote);
  }
  std::string why;
  const std::optional<fiscal::Codes> codes = storeAnswer(*malo, settings, r, why);
  if (r.outcome == fiscal::ExchangeResult::Outcome::Answered) {
    // Kept in the folder until stored; a refused one is not kept either.
    if (codes || why != codesNotWritten()) {
      o.step("FISK stored");
      fiscal::dropKeptAnswer(o.folder, o.station, number);
      removeStationNote(kFiscalNote);
    }
  }
  // An earlier receipt's late answer that came during this wait.
  if (const std::string late = storeKeptAnswers(*malo, settings); !late.empty()) core::rowMessage(late);
  if (!codes) {
    if (why.empty() && r.taken)
      why = core::t852("Fiskalni program nije odgovorio na vrijeme - odgovor će se spremiti kad stigne.");
    else if (why.empty() && r.outcome == fiscal::ExchangeResult::Outcome::Busy)
      why = core::t852("Fiskalna mapa je zauzeta - račun će se poslati kroz 'Naknadna fiskaliz.'.");
    else if (r.outcome == fiscal::ExchangeResult::Outcome::Unattributed)
      why = core::t852("Odgovor se ne može pripisati računu - račun ide u 'Naknadna fiskaliz.'.");
    fiscalFailed(why);
    return false;
  }
  if (receipt) {
    receipt->jir = codes->jir;
    receipt->uuid = codes->uuid;
    receipt->zki = codes->zki;
  }
  return true;
}

void resumeFiscal(const TillSettings& settings) {
  const std::optional<Outstanding> o = outstanding();
  const fiscal::ExchangeOptions options = exchangeOptions(settings);
  if (!o && fiscal::keptAnswers(options.folder, options.station).empty()) return;
  core::OperatorChangeWaits told;  // its messages read first
  warehouse::AreaGuard keep;
  Table malo("MALO", "malo", true, {"malo"});
  if (!malo) return;
  std::string text;
  bool fiscalised = false;
  {
    con::ScreenGuard screen(con::console());
    waitingBox("Čekamo fiskalizaciju...");
    // A request this station placed before it was cut off: withdrawn when
    // never taken, else its answer, there already or coming, kept for it.
    (void)fiscal::settleFolder(options, waiter(), lockMessage);
    text = storeKeptAnswers(*malo, settings);
    if (o && seekReceipt(*malo, o->number)) fiscalised = fiscal::isJir(core::trim(malo->get("JIR").text()));
    if (o && !fiscalised && !answerMayCome(settings, *o))
      text = core::t852("Račun ") + o->number + core::t852(" nije fiskaliziran - pošalje ga 'Naknadna fiskaliz.'.");
    else if (o && !fiscalised)
      text = core::t852("Odgovor za račun ") + o->number + core::t852(" još nije stigao - spremit će se kad stigne.");
    if (fiscalised) removeStationNote(kFiscalNote);
  }
  if (!text.empty()) core::rowMessage(text);
  // A sale cut off while it waited for its answer was never printed.
  if (o && !o->late && !o->subsequent)
    con::alertBox(con::console(), core::t852("Račun ") + o->number +
                                       core::t852(" nije ispisan: blagajna je prekinuta;dok je čekala fiskalizaciju.;"
                                                  "Ispišite ga kroz 'Ispis blag. računa'."));
}

bool MAL_POH(const TillSettings& settings, Receipt& receipt) {
  warehouse::AreaGuard keep;
  Table malo("MALO", "malo", true, {"malo"});
  Table counter("MAL_RBR", "mal_rbr", false, {});
  Table lines(receipt.lineAlias, receipt.lineAlias, true, {});
  if (!malo || !counter || !lines) return false;
  const std::string number = padded(receipt.number, 7);
  // A number MALO already holds is never saved over, but for the receipt
  // reopened with Alt+P (never fiscalised): its header is replaced.
  const bool held = malo->seek(Value::character(number)).isOk() && malo->found() && !malo->isDeleted();
  const bool replace = held && receipt.reopened && reopenedReceipt() == core::trim(number) &&
                       core::trim(malo->get("JIR").text()).empty();
  if (held && !replace) {
    core::SIGNAL();
    warehouse::message24(core::t852("Račun br. ") + number + core::t852(" je već spremljen !"), 3);
    return false;
  }
  if (receipt.time.empty()) receipt.time = clockTime();
  receipt.fiscalPremises = settings.premises;
  receipt.fiscalTill = core::trim(settings.tillNumber);
  receipt.jir.clear();
  receipt.uuid.clear();
  receipt.zki.clear();
  auto& m = *malo;
  const core::RowFields payments = {{"IZN_CASH", money(receipt.paid.cash)},
                                    {"IZN_CEK", money(receipt.paid.cheque)},
                                    {"IZN_CARD", money(receipt.paid.card)},
                                    {"IZN_TRANS", money(receipt.paid.transfer)},
                                    {"IZN_OST", money(receipt.paid.other)}};
  // Every amount against its field before the first write.
  if (const core::AmountCheck c = core::tooLarge(m, payments)) {
    core::SIGNAL();
    warehouse::message24(core::tooLargeMessage("računa", *c), 3);
    return false;
  }
  bool ok = (replace || m.appendBlank().isOk()) && put(m, "BR_MALO", Value::character(number)) &&
            put(m, "DATUM", Value::date(receipt.date)) &&
            std::all_of(payments.begin(), payments.end(), [&](const auto& p) { return put(m, p.first, p.second); }) &&
            put(m, "STATUS", Value::character("P")) && put(m, "R1", Value::logical(receipt.business)) &&
            put(m, "SIF_STR", Value::character(receipt.business ? receipt.partnerCode : std::string())) &&
            put(m, "FISK_PROST", Value::character(settings.premises)) &&
            put(m, "VRIJEME", Value::character(receipt.time)) &&
            put(m, "FISK_NAPL", Value::character(receipt.fiscalTill)) &&
            put(m, "BLAGAJNIK", Value::character(receipt.salesperson)) &&
            put(m, "BLAG_OIB", Value::character(receipt.salespersonOib)) &&
            put(m, "NAC_PLAC", Value::character(std::string(1, receipt.paymentKind))) &&
            put(m, "PARAGON", Value::character(padded(receipt.paperNumber, 20))) && m.commit().isOk();
  if (!ok) {
    warehouse::message24(core::t852("Račun nije spremljen: tablica malo se ne može zapisati !"), 3);
    return false;
  }
  // The cheque and card lists hold this payment only: an earlier one of
  // the receipt (reopened, or cut off before its save) is taken back.
  if (!takeBackEarlierPayments(receipt))
    warehouse::message24(core::t852("Ček ili kartica ranijeg plaćanja računa nije uklonjen(a) iz popisa !"), 3);
  // The card list learns of a card payment once the receipt is saved paid by card.
  if (!recordCardPayment(receipt))
    warehouse::message24(core::t852("Kartično plaćanje nije upisano u popis kartica !"), 3);
  if (replace) clearReopened();
  // The counter moves with the header, before the fiscal wait.
  long sequence = std::atol(number.substr(1).c_str());
  (void)tables::workAreas().select(counter->number());
  (void)counter->goTop();
  if (!counter->eof() && sequence > std::atol(core::trim(counter->get("BR").text()).c_str()) && core::REC_LOCK()) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%06ld", sequence);
    (void)counter->replace("BR", Value::character(buf));
    (void)counter->unlock();
    (void)counter->commit();
  }
  (void)tables::workAreas().select(malo->number());
  FISKALIRAJ(settings, receipt.lineAlias, false, &receipt);
  return true;
}

bool MAL_POHB(const TillSettings& settings, Receipt& receipt) { return MAL_POH(settings, receipt); }

void NAK_FISK(const TillSettings& settings) {
  core::OperatorChangeWaits sending;  // every receipt sent, its box read
  auto& areas = tables::workAreas();
  auto closeAll = [&] { (void)areas.closeAll(); };
  if (!core::openTable("DBF2VAR", "malo", "MALO", true, 10, {"malo"})) {
    closeAll();
    return;
  }
  auto& malo = areas.current();
  // The answers kept for this station first; the one an earlier request
  // still waits for is waited for once more, and when a whole wait passes
  // without it the fiscal program is taken to have lost it: its receipt is
  // sent again with the others.
  std::string late;
  {
    con::ScreenGuard screen(con::console());
    waitingBox("Fiskalizacija u toku...");
    const fiscal::ExchangeOptions options = exchangeOptions(settings);
    (void)fiscal::settleFolder(options, waiter(), lockMessage);
    late = storeKeptAnswers(malo, settings);
    // The station's request still awaited: its note's, or (the note gone
    // with a later request) the one the folder still notes for a receipt.
    std::string lost;
    if (const std::optional<Outstanding> o = outstanding(); o && answerMayCome(settings, *o)) lost = o->number;
    for ((void)malo.goTop(); lost.empty() && !malo.eof(); (void)malo.skip()) {
      const std::string number = core::trim(malo.get("BR_MALO").text());
      if (!malo.isDeleted() && core::trim(malo.get("JIR").text()).size() < 36 &&
          fiscal::answerMayCome(options.folder, options.station, number))
        lost = number;
    }
    if (!lost.empty()) {
      const fiscal::ExchangeOptions mine = exchangeOptions(settings, lost);
      const fiscal::ExchangeResult r = fiscal::awaitAnswer(mine, waiter(), lockMessage);
      if (r.outcome == fiscal::ExchangeResult::Outcome::Answered) {
        late = storeKeptAnswers(malo, settings);
      } else if (r.outcome == fiscal::ExchangeResult::Outcome::NoResponse) {
        fiscal::forgetRequest(mine, waiter());
        late = core::t852("Fiskalni program nije odgovorio na račun ") + lost +
               core::t852(" - račun se šalje ponovo.");
      } else {
        closeAll();
        fiscalFailed(core::t852("Fiskalni program još nije odgovorio na račun ") + lost + ".");
        return;
      }
      if (receiptAwaitingAnswer() == lost) removeStationNote(kFiscalNote);
    }
  }
  if (!late.empty()) core::rowMessage(late);
  // A receipt reopened with Alt+P is sent once it is paid again.
  const std::string reopened = reopenedReceipt();
  std::vector<std::uint32_t> open;
  for ((void)malo.goTop(); !malo.eof(); (void)malo.skip())
    if (!malo.isDeleted() && core::trim(malo.get("JIR").text()).size() < 36 &&
        core::trim(malo.get("BR_MALO").text()) != reopened)
      open.push_back(malo.recno());
  if (open.empty()) {
    bool waits = false;  // the reopened receipt, without codes till it is paid again
    for ((void)malo.goTop(); !malo.eof() && !reopened.empty(); (void)malo.skip())
      if (!malo.isDeleted() && core::trim(malo.get("BR_MALO").text()) == reopened)
        waits = core::trim(malo.get("JIR").text()).size() < 36;
    con::alertBox(con::console(), waits ? core::t852("Račun ") + reopened +
                                              core::t852(" je ponovo otvoren (Alt+P) -;fiskalizirat će se kad se naplati.")
                                        : core::t852("Svi su računi fiskalizirani!"));
    closeAll();
    return;
  }
  waitingBox("Fiskalizacija u toku...");
  for (auto rec : open) {
    (void)areas.select(malo.number());
    (void)malo.goTo(rec);
    std::string number = core::trim(malo.get("BR_MALO").text());
    std::string alias = "M" + number;
    if (!platform::os::fileExists(core::joinWin(core::varText("DBF2VAR"), alias + ".dbf"))) continue;
    if (!core::openTable("DBF2VAR", alias, alias, true, 10, {})) continue;
    (void)areas.select(malo.number());
    bool done = FISKALIRAJ(settings, alias, true);
    zolt::core::closeTable(alias);
    if (!done) break;
  }
  closeAll();
}

}  // namespace zolt::retail
