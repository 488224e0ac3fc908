// print.cpp - MAL_ISPP (print dispatch) and OTV_LAD (cash drawer, both forms).
#include "zolt/retail/print.h"

#include <chrono>
#include <fstream>

#include "zolt/core/modules.h"
#include "zolt/core/net.h"
#include "zolt/core/output/report.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/retail/archive_prints.h"
#include "zolt/retail/common.h"
#include "zolt/retail/layouts.h"
#include "zolt/retail/reprint.h"
#include "zolt/retail/seam.h"
#include "zolt/warehouse/support.h"

namespace zolt::retail {

namespace tb = platform::tables;
namespace con = platform::console;
namespace os = platform::os;
using core::t852;
using core::trim;

namespace {

// Every device or file failure in this file comes through here: a tone, then the text re-coded
// with t852 and shown as a row message. The caller then carries on with the sale.
void deviceFailed(std::string_view what) {
  core::ZVUK();
  core::rowMessage(t852(what));
}

// The partner of a business-customer receipt from the active partner table;
// nullopt when it cannot be opened or has no such code.
std::optional<Customer> readCustomer(const std::string& code) {
  if (trim(code).empty()) return std::nullopt;
  const std::string table = trim(core::varText("ADR_AKT"));
  if (table.empty()) return std::nullopt;
  core::SelectGuard keep;
  // The partner table may already be open under its own name. Only when it is not is it opened
  // here under MAL_KUPAC, and that alias is closed again at the end.
  tb::WorkArea* open = area(table);
  const bool opened = !open;
  if (opened && !core::openTable("DBFVAR", table, "MAL_KUPAC", false, 5)) return std::nullopt;
  tb::WorkArea& a = open ? *open : *area("MAL_KUPAC");
  std::optional<Customer> out;
  // A table found already open is searched in place, so its record position is saved here and
  // restored afterwards for whoever had it open.
  const std::uint32_t keepRec = a.recno();
  // A linear scan over all records that skips deleted ones and stops at the first whose trimmed
  // SIFRA1 equals the trimmed code.
  for (std::uint32_t n = 1; n <= a.recordCount() && !out; ++n) {
    if (!a.goTo(n).isOk() || a.isDeleted()) continue;
    if (trim(a.get("SIFRA1").text()) != trim(code)) continue;
    out = Customer{trim(a.get("PODUZECE").text()), trim(a.get("KONTAKT1").text()), trim(a.get("ULICA").text()),
                   trim(a.get("DRZAVA").text()),   trim(a.get("PBR").text()),      trim(a.get("MJESTO").text()),
                   trim(a.get("MAT_BR").text())};
  }
  if (opened) zolt::core::closeTable("MAL_KUPAC");
  else (void)a.goTo(keepRec);
  return out;
}

// The receipt's lines from its line table (opened for the print when closed).
std::vector<ReceiptLine> receiptLines(const TillSettings& s, const Receipt& r) {
  // A line table already open under the receipt's alias is read as it is and left open. Otherwise
  // it is opened just for this read and closed again, and a table that cannot be opened gives no
  // lines.
  tb::WorkArea* a = area(lineAlias(r.number));
  if (a) return readLines(*a);
  if (!openLineTable(s, r.number, false)) return {};
  std::vector<ReceiptLine> lines = readLines(*area(lineAlias(r.number)));
  zolt::core::closeTable(lineAlias(r.number));
  return lines;
}

std::string control(std::string_view expression) {
  // A blank expression gives an empty control string and is not handed to the console.
  if (trim(expression).empty()) return {};
  return con::console().controlString(expression);
}

}  // namespace

namespace {

// A code is the break form when, upper-cased, it starts with COM_BREAK; anything after the prefix
// is ignored.
bool breakCode(const std::string& code) { return core::upper(code).rfind("COM_BREAK", 0) == 0; }

// A 200 ms break on serial port 1-4 (M_PORT "COMn", otherwise port 1).
void breakDrawer(const std::string& port) {
  int n = os::comNumber(port);
  if (n < 1 || n > 4) n = 1;
  std::unique_ptr<os::SerialPort> p = os::makeSerialPort();
  // A port that will not open and a break that fails give the same message, and the port is closed
  // in either case.
  if (!p->open("COM" + std::to_string(n)) || !p->sendBreak(std::chrono::milliseconds(200))) {
    deviceFailed("Ladica se ne može otvoriti (COM" + std::to_string(n) + ").");
  }
  p->close();
}

}  // namespace

std::string drawerFileName(std::string_view printFile) {
  const std::string file = trim(printFile);
  // Slash, backslash and colon all end the folder part, so a drive-only name such as "A:R.TXT"
  // becomes "A:LR.TXT". A bare name gets "L" at its front.
  const std::size_t cut = file.find_last_of("\\/:");
  const std::size_t at = cut == std::string::npos ? 0 : cut + 1;
  return file.substr(0, at) + "L" + file.substr(at);
}

void OTV_LAD(const TillSettings& s) {
  const std::string code = trim(s.drawerCode);
  if (code.empty()) return;
  const std::string port = trim(s.drawerPort);
  if (breakCode(code)) {
    breakDrawer(port);
    return;
  }
  // The drawer code is an expression, turned into bytes by the console's control-string evaluation
  // before it is sent anywhere.
  const std::string bytes = control(code);
  // A port naming a COM number is driven as a serial line at 9600 baud, no parity, 8 data bits and
  // 1 stop bit. Any other port text is treated as a file or device path, truncated and written
  // with the bytes.
  if (os::comNumber(port) > 0) {
    std::unique_ptr<os::SerialPort> p = os::makeSerialPort();
    if (!p->open(port) || !p->configure({9600, 'N', 8, 1}) || !p->write(bytes)) {
      deviceFailed("Ladica se ne može otvoriti (" + port + ").");
    }
    p->close();
    return;
  }
  std::ofstream out(os::mapPathForCreate(port), std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) deviceFailed("Ladica se ne može otvoriti (" + port + ").");
}

void openDrawerThroughBridge(const TillSettings& s) {
  const std::string code = trim(s.drawerCode);
  if (code.empty()) return;
  if (breakCode(code)) {
    breakDrawer(trim(s.drawerPort));
    return;
  }
  // The drawer bytes go to a file derived from the receipt print file, not to M_PORT, so that the
  // bridge can send them; the file is rewritten on every opening.
  const std::string file = drawerFileName(s.printFile);
  core::setVarText("LADICA_NAZIV", file);
  std::ofstream out(os::mapPathForCreate(file), std::ios::binary | std::ios::trunc);
  out << control(code);
  if (!out.flush()) {
    deviceFailed("Datoteka ladice " + file + " se ne može zapisati.");
    return;
  }
  // The file is closed before the bridge runs, so the whole code is on disk when the bridge reads
  // it.
  out.close();
  core::setVarText("M_TISKOV2", s.bridgeSwitches);
  // A failing bridge is told on row 24 with a tone; the sale goes on.
  (void)core::runOutputCommand("tiskal.exe &M_TISKOV2 &LADICA_NAZIV>nul");
}

void writeReport(const std::vector<std::string>& lines, int firstRow) {
  con::Console& c = con::console();
  // Line i goes to row firstRow + i at column 0, with no paging.
  for (std::size_t i = 0; i < lines.size(); ++i) c.say(int(i) + firstRow, 0, lines[i]);
}

void printReport(const std::vector<std::string>& lines, int firstRow, bool fromReprint) {
  // When PRIPREMA declines, nothing is written and no output menu is shown.
  if (!core::PRIPREMA()) return;
  writeReport(lines, firstRow);
  endDocument(fromReprint);
}

bool writeReceiptFile(const TillSettings& s, const std::vector<std::string>& lines) {
  std::ofstream out(os::mapPathForCreate(s.printFile), std::ios::binary | std::ios::trunc);
  // Each line ends with CR LF whatever the platform. The flush result is the only check that the
  // write succeeded.
  for (const std::string& l : lines) out << l << "\r\n";
  if (out.flush()) return true;
  deviceFailed("Datoteka računa " + s.printFile + " se ne može zapisati.");
  return false;
}

void printDirect(const TillSettings& s, const std::vector<std::string>& lines) {
  if (!writeReceiptFile(s, lines)) return;
  // CONV_MAL and the bridge command take their inputs from these variables, so all four are set
  // before either of them runs.
  core::setVarText("M_PRN", s.printFile);
  core::setVarText("M_MAL_CP", s.codePage);
  core::setVarText("PRNT_NAZIV", s.printFile);
  core::setVarText("M_TISKOV2", s.bridgeSwitches);
  (void)core::callFunction<bool>("CONV_MAL");
  // A failing bridge is told on row 24 with a tone; the sale goes on.
  (void)core::runOutputCommand("tiskal.exe &M_TISKOV2 &PRNT_NAZIV>nul");
}

Controls reportControls() {
  // Only normal and condensed come from the report printer; wide, second normal and cut stay empty
  // for the report forms.
  return {control(core::varText("NORMAL")), control(core::varText("USKI")), {}, {}, {}};
}

Controls tillControls(const TillSettings& s) {
  return {control(s.normal), control(s.condensed), control(s.wide), control(s.normal2), control(s.cut)};
}

void MAL_ISPP(const TillSettings& s, Receipt& r, bool reprint) {
  const int layout = s.layout;
  // A layout number in neither set prints nothing and gives no message.
  const bool report = layout == 1 || layout == 3 || layout == 7 || layout == 8;
  const bool direct = layout == 2 || layout == 4 || layout == 5 || layout == 6;
  if (!report && !direct) return;
  PrintInput in{s, r, receiptLines(s, r), std::nullopt, {}, "-", false};
  if (r.business) {
    in.customer = readCustomer(r.partnerCode);
    // A business receipt whose partner cannot be read still prints, without the customer block,
    // after a warning.
    if (!in.customer) {
      deviceFailed("Podaci kupca nisu dostupni - račun se ispisuje bez njih.");
    }
  }
  if (report) {
    in.controls = reportControls();
    // CRTA supplies the rule character for report forms, and a hyphen is used when it is empty.
    in.rule = core::varText("CRTA").empty() ? "-" : core::varText("CRTA");
    printReport(receiptLayout(layout, in), 2, reprint);
    return;
  }
  in.controls = tillControls(s);
  in.rule = s.rule;
  // The drawer opens before the receipt prints (not for a reprint in layout 2).
  if (!(reprint && layout == 2)) openDrawer(s);
  printDirect(s, receiptLayout(layout, in));
}

namespace {

bool directLayout(int layout) { return layout == 2 || layout == 4 || layout == 5 || layout == 6; }

// The archived receipt MBR: its header (MALO_P, or open under the alias
// MALO as the archive reports open it) and lines (MALOPROD).
std::optional<std::pair<Receipt, std::vector<ReceiptLine>>> archived() {
  Receipt r;
  std::vector<ReceiptLine> lines;
  if (!readArchivedReceipt(trim(core::varText("MBR")), r, lines)) return std::nullopt;
  return std::make_pair(r, lines);
}

}  // namespace

void MAL_ST3(const TillSettings& s) {
  auto a = archived();
  if (!a) return;
  PrintInput in{s, a->first, a->second, std::nullopt, reportControls(), "-", false};
  in.rule = core::varText("CRTA").empty() ? "-" : core::varText("CRTA");
  // Unlike MAL_ISPP, a business receipt whose partner is not found gets an empty Customer, so the
  // layout still has a customer to print, with blank fields. No message is shown.
  if (a->first.business && !(in.customer = readCustomer(a->first.partnerCode))) in.customer = Customer{};
  printReport(MAL_ST3(in), 2);
}

void MAL_ST4(const TillSettings& s) {
  auto a = archived();
  if (!a) return;
  PrintInput in{s, a->first, a->second, std::nullopt, tillControls(s), s.rule, false};
  // As in MAL_ST3, a missing partner becomes an empty Customer. The form is then only written to
  // the receipt print file, with no CONV_MAL or bridge call.
  if (a->first.business && !(in.customer = readCustomer(a->first.partnerCode))) in.customer = Customer{};
  (void)writeReceiptFile(s, MAL_ST4(in));
}

void reprintArchived(const TillSettings& s) {
  // Every layout other than 2, 4, 5 and 6 goes to the report form, including numbers that MAL_ISPP
  // would not print at all.
  if (!directLayout(s.layout)) {
    MAL_ST3(s);
    return;
  }
  auto a = archived();
  if (!a) return;
  PrintInput in{s, a->first, a->second, std::nullopt, tillControls(s), s.rule, false};
  if (a->first.business && !(in.customer = readCustomer(a->first.partnerCode))) in.customer = Customer{};
  printDirect(s, MAL_ST4(in));
}

void MAL_ISPS(const TillSettings& s) {
  tb::WorkArea* m = area("MALO");
  if (!m || m->eof()) return;
  Receipt r = receiptFromHeader(*m);
  // The header's own date is replaced by today's before printing.
  r.date = platform::dates::today();
  PrintInput in{s, r, receiptLines(s, r), std::nullopt, reportControls(), "-", false};
  in.rule = core::varText("CRTA").empty() ? "-" : core::varText("CRTA");
  const std::vector<std::string> lines = MAL_ISPS(in, clockTime());
  // The report form starts at row 1 here, one row higher than the receipt reports.
  if (directLayout(s.layout)) printDirect(s, lines);
  else printReport(lines, 1);
}

}  // namespace zolt::retail
