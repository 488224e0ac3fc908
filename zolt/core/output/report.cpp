// report.cpp - print-file counter, printer redirection, the output menu and
// the print-bridge command lines.
#include "zolt/core/output/report.h"

#include <cctype>
#include <cerrno>
#include <cstdio>

#include "zolt/core/build_variant.h"
#include "zolt/core/net.h"
#include "zolt/core/output/letters.h"
#include "zolt/core/output/viewer.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/menu.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/os/process.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/substitute.h"
#include "zolt/core/screens.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
namespace tb = platform::tables;
namespace os = platform::os;
using platform::Value;

namespace {

constexpr const char* kBridgeCommand = "tiskal.exe &M_TISKOV9 &PRNT_NAZIV>nul";
constexpr const char* kPdfFolder = "PDF";
// The print bridge's exit status when the user cancelled its printer or
// destination dialog: nothing was printed and there is nothing to report.
constexpr int kBridgeCancelled = 2;

// The print bridge, by the program name of a command ("tiskal.exe", a path
// to "tiskal").
bool isPrintBridge(const std::string& program) {
  const std::size_t slash = program.find_last_of("\\/");
  const std::string name = upper(slash == std::string::npos ? program : program.substr(slash + 1));
  return name == "TISKAL" || name == "TISKAL.EXE";
}

// A message (code page 852) centred on row 24 with a tone, until a key; the row comes back.
void message852(const std::string& text) {
  con::Console& c = con::console();
  const std::string saved = c.screen().save(23, 0, 24, con::kScreenCols - 1);
  rowMessage(text);
  ZVUK_UPOZ();
  c.keyboard().wait(std::nullopt);
  c.screen().restore(23, 0, 24, con::kScreenCols - 1, saved);
}
void message(std::string_view utf8) { message852(t852(utf8)); }

// Runs the words of a command; false (after the row-24 message) when it
// could not be started or did not end with status 0. A print dialog the
// user cancelled in the bridge is no failure: false, without a message.
bool runWords(const os::CommandLine& line, const std::optional<std::string>& input = std::nullopt) {
  const std::string program = line.words.empty() ? std::string() : line.words.front();
  os::RunResult result;
  if (line.words.empty()) {
    result = os::RunResult::notStarted(EINVAL);
  } else {
    con::TerminalHandover handover(con::console());
    os::RunOptions options;
    options.discardOutput = line.discardOutput;
    options.input = input;
    result = os::currentProcessRunner().run(line.words, options);
  }
  if (result.succeeded()) return true;
  if (result.outcome == os::RunResult::Outcome::Exited && result.code == kBridgeCancelled && isPrintBridge(program))
    return false;
  // The bridge is named as it is installed here ("tiskal"), whatever the command text calls it.
  const std::string head = " PROGRAM " + (isPrintBridge(program) ? std::string("tiskal") : program);
  if (!result.started())
    message852(head + t852(" SE NE MOŽE POKRENUTI "));
  else if (result.outcome == os::RunResult::Outcome::Signalled)
    message852(head + " JE PREKINUT ");
  else
    message852(head + t852(" JE ZAVRŠIO S GREŠKOM ") + std::to_string(result.code) + " ");
  return false;
}

// The print bridge's command: its switches (printer names with national
// letters among them) are code page 852 in the settings and UTF-8 on its
// command line; the file name, last, is already in its on-disk form.
bool runBridgeCommand(std::string_view commandText) {
  os::CommandLine line = os::parseCommandLine(platform::substitute(commandText));
  for (std::size_t i = 1; i + 1 < line.words.size(); ++i)
    line.words[i] = platform::cp::cp852ToUtf8(line.words[i]);
  return runWords(line);
}

// The name the bridge gives the PDF of a file: an extension of at most four
// characters (its "." not first) replaced by ".PDF".
std::string bridgePdfName(const std::string& file) {
  const std::size_t slash = file.find_last_of("\\/");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = file.rfind('.');
  const bool cut = dot != std::string::npos && dot > start && file.size() - dot <= 4;
  return (cut ? file.substr(0, dot) : file) + ".PDF";
}

std::string numberName(double n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", n);
  return buf;
}

// The folder of ">PDF" and ">e-mail" copies: the working folder's "PDF"; in
// the second build "PDF" beside the screen-image folder (MEMVAR's parent).
std::string pdfFolder() {
  if (!secondBuildForm("POZOR")) return kPdfFolder;
  std::string mem = varText("MEMVAR");
  while (!mem.empty() && (mem.back() == '\\' || mem.back() == '/')) mem.pop_back();
  const std::size_t cut = mem.find_last_of("\\/");
  return cut == std::string::npos ? kPdfFolder : joinWin(mem.substr(0, cut + 1), kPdfFolder);
}

// ">PDF" and ">e-mail": the name, a copy in the PDF folder, the bridge, the copy deleted.
void toPdf(bool mail) {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  c.screen().fill(22, 26, 22, 75, ' ', c.standardAttr());
  c.say(22, 26, "Naziv datoteke: ");
  Value name = Value::character(std::string(20, ' '));
  platform::forms::FormResult r =
      platform::forms::editField(c, 22, 42, platform::forms::bindValue("M_NNZZ", name), "", {"POZOR", 0, "M_NNZZ"});
  if (r.exitKey == con::keys::kEsc) return;
  std::string typed = name.text();
  std::erase(typed, ' ');
  if (typed.empty()) typed = "Dokument";
  if (!validDocumentName(typed)) {
    message(" NAZIV SMIJE IMATI SAMO SLOVA, BROJKE, - _ I JEDNU TOČKU ");
    return;
  }
  const std::string folder = pdfFolder();
  const std::string target = joinWin(folder, typed);
  if (!os::folderExists(folder)) (void)os::makeFolder(folder);
  // The copy is deleted afterwards: it must never replace a file already there.
  if (os::fileExists(target)) {
    message852(t852(" U MAPI PDF VEĆ POSTOJI ") + typed + " ");
    return;
  }
  if (!os::copyFile(varText("NAZIV"), target)) {
    message(" ISPIS SE NE MOŽE KOPIRATI U MAPU PDF ");
    return;
  }
  const bool second = secondBuildForm("POZOR");
  if (mail)
    setVarText("M_TISKOV9", varText("M_TISKOV1") + "/PDF /EMLUI ");
  else if (second)
    setVarText("M_TISKOV9", " /PDF " + trim(varText("M_TISKOV1")) + " ");
  else
    setVarText("M_TISKOV9", varText("M_TISKOV1") + "/PDF ");
  // The bridge gets the path in its own (POSIX) form, relative to the working folder.
  setVarText("PRNT_NAZIV", os::mapPathLexically(target));
  const bool written = runBridgeCommand(kBridgeCommand);
  // A name typed with ".PDF" is the PDF's own name: the bridge has put the
  // document in place of the copy, which must not be deleted then.
  if (written && !mail && bridgePdfName(target) == target) return;
  if (second && !mail) (void)c.keyboard().waitSeconds(2);  // a key ends the pause sooner
  (void)os::deleteFile(target);
}

void toWord() {
  setVarText("PRNT_NAZIV", varText("NAZIV"));
  setVarText("M_TISKOV9", varText("M_TISKOV1") + "/RTF ");
  (void)runBridgeCommand(kBridgeCommand);
}

}  // namespace

bool validDocumentName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  int dots = 0;
  for (char ch : name) {
    const auto b = static_cast<std::uint8_t>(ch);
    if (ch == '.') ++dots;
    else if (!(std::isdigit(b) || ch == '-' || ch == '_' || platform::cp::isAlpha852(b))) return false;
  }
  return dots <= 1;
}

bool runOutputCommand(std::string_view commandText) {
  return runWords(os::parseCommandLine(platform::substitute(commandText)));
}

bool runOutputProgram(const std::vector<std::string>& words, const std::optional<std::string>& input) {
  return runWords(os::CommandLine{words, true}, input);
}

bool PRIPREMA2() {
  SelectGuard area;
  tb::WorkAreas& wa = tb::workAreas();
  (void)wa.select(0);
  if (!NET_USE(joinWin(varText("DBF2VAR"), "naz_dok"))) {
    message(" BROJ ISPISA SE NE MOŽE UZETI - ISPIS JE PREKINUT ");
    return false;
  }
  tb::WorkArea& counter = wa.current();
  bool ok = counter.goTop().isOk() && !counter.eof();
  const double n = ok ? counter.get("NAZ").num() : 0;
  ok = ok && n >= 0 && REC_LOCK() && counter.replace("NAZ", Value::number(n + 1)).isOk();
  ok = counter.commit().isOk() && ok;
  (void)counter.unlock();
  (void)wa.close(counter.number());
  if (!ok) {
    message(" BROJ ISPISA SE NE MOŽE UZETI - ISPIS JE PREKINUT ");
    return false;
  }
  setVarText("NAZIV", numberName(n) + ".dok");
  setVarText("NAZIV852", numberName(n) + ".852");
  return true;
}

bool PRIPREMA() {
  if (!PRIPREMA2()) return false;
  setVarText("PRNT_NAZIV", varText("NAZIV"));
  con::Console& c = con::console();
  if (!c.openPrintFile(os::mapPathForCreate(varText("NAZIV")))) {
    message(" DATOTEKA ISPISA SE NE MOŽE NAPRAVITI - ISPIS JE PREKINUT ");
    return false;
  }
  c.routing().screenOut = false;
  c.routing().positionedToPrinter = true;
  c.routing().lineToPrinter = true;
  c.printFile().setPosition(0, 0);
  return true;
}

void EKRAN() {
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  if (varFlag("INT_LIST")) {
    FileBrowseOptions o;
    o.lineBlock = reportLineBlock;
    FILEBROWSE(varText("NAZIV"), 0, 0, con::kScreenRows - 1, con::kScreenCols - 1, o);
  } else {
    // The report itself, not the twin an earlier printer route left in PRNT_NAZIV.
    setVarText("PRNT_NAZIV", varText("NAZIV"));
    (void)runOutputCommand("list &PRNT_naziv");
  }
}

void PISAC() {
  const std::string mode = upper(trim(varText("POZ_BR")));
  const std::string raw = varText("M_TISKOV1") + "/RAW ";
  if (mode.empty() || mode == "C") {
    // Blank: the 7-bit twin; "C": the twin in plain letters.
    const bool written = mode.empty() ? CONVERT_U_437() : CONVERT_U_852();
    if (!written) {
      message852(" DATOTEKA " + varText("NAZIV852") + t852(" SE NE MOŽE NAPISATI "));
      return;
    }
    setVarText("PRNT_NAZIV", varText("NAZIV852"));
    setVarText("M_TISKOV9", raw);
  } else if (mode == "8") {
    setVarText("PRNT_NAZIV", varText("NAZIV"));
    setVarText("M_TISKOV9", raw);
  } else if (mode == "W") {
    setVarText("PRNT_NAZIV", varText("NAZIV"));
    (void)runBridgeCommand("tiskal.exe &M_TISKOV1 &PRNT_NAZIV>nul");
    return;
  } else {
    return;  // a mode without a printer route
  }
  (void)runBridgeCommand(kBridgeCommand);
}

bool isPortName(std::string_view printer) {
  std::string p = upper(trim(printer));
  if (!p.empty() && p.back() == ':') p.pop_back();
  if (p == "PRN" || p == "AUX") return true;
  for (const char* head : {"LPT", "COM"}) {
    if (p.rfind(head, 0) != 0) continue;
    const std::string n = p.substr(3);
    return n.find_first_not_of("0123456789") == std::string::npos;
  }
  return false;
}

std::string printerSwitch(std::string_view printer) {
  const std::string p = trim(printer);
  if (p.empty() || isPortName(p) || p.find_first_of("'\" \t") != std::string::npos) return {};
  return "/SEL'" + p + "' ";
}

bool printDirect() {
  con::Console& c = con::console();
  c.routing().screenOut = true;
  const bool written = c.closePrintFile();
  c.routing().positionedToPrinter = false;
  c.routing().lineToPrinter = false;
  if (!written) {
    message852(" DATOTEKA " + varText("NAZIV") + t852(" SE NE MOŽE NAPISATI "));
    return false;
  }
  return printRaw(varText("NAZIV"));
}

bool printRaw(std::string_view file) {
  setVarText("PRNT_NAZIV", std::string(file));
  setVarText("M_TISKOV9", varText("M_TISKOV1") + "/RAW " + printerSwitch(varText("PPRINTER")));
  return runBridgeCommand(kBridgeCommand);
}

void IZMJENA() {
  con::ScreenGuard screen(con::console());
  setVarText("PRNT_NAZIV", varText("NAZIV"));
  // Without an editor the command would start the print file itself.
  if (trim(varText("EDITA")).empty()) {
    message(" U POSTAVKAMA NIJE ZADAN EDITOR ");
    return;
  }
  (void)runOutputCommand("&edita &PRNT_naziv");
}

void closeReport(bool formFeed) {
  con::Console& c = con::console();
  if (formFeed && varFlag("EJECT_KR")) c.eject();
  c.routing().screenOut = true;
  (void)c.closePrintFile();
  c.routing().positionedToPrinter = false;
  c.routing().lineToPrinter = false;
}

void POZOR() {
  closeReport();
  con::Console& c = con::console();
  con::ScreenGuard screen(c);
  ZVUK();
  SM("mas_lstw");
  const std::vector<con::MenuItem> items = con::rowMenu(
      22, {{26, "Prikaz"}, {35, t852(">Pisač")}, {44, ">PDF"}, {51, ">Word"}, {59, ">e-mail"}, {69, "Izmjene"}});
  const std::string menuScreen = c.screen().saveAll();
  int choice = 1;
  for (;;) {
    c.screen().restoreAll(menuScreen);
    const int k = con::menuChoose(c, items, choice, {"POZOR", 0, ""});
    if (k == 0) return;
    choice = k;
    switch (k) {
      case 1: EKRAN(); break;
      case 2: PISAC(); break;
      case 3: toPdf(false); break;
      case 4: toWord(); break;
      case 5: toPdf(true); break;
      case 6: IZMJENA(); break;
    }
  }
}

void POZOR2() { POZOR(); }
void POZOR3() { POZOR(); }

}  // namespace zolt::core
