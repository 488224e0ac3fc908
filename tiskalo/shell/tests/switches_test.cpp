// switches_test.cpp - the switch parser: one table of texts to fields, then
// the switches that act (/U, /R1, /TRAY) and in-band blocks.
#include "tiskalo/shell/switches.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/translate.h"

namespace tiskalo::shell {
namespace {

using Field = std::function<std::string(const CPrinting&)>;

// The fields a row may name, by their names in the job context.
const std::map<std::string, Field>& Fields() {
  // Built once on first use: a map from a row's field name to a getter that shows the field as
  // text, so every expectation is compared as a string.
  static const std::map<std::string, Field> fields = [] {
    std::map<std::string, Field> f;
    // Takes a pointer to member and shows it with std::to_string, so any integral field works.
    auto num = [](auto member) {
      return [member](const CPrinting& p) { return std::to_string(p.*member); };
    };
    // Returns the string member as it is.
    auto text = [](auto member) { return [member](const CPrinting& p) { return p.*member; }; };
    f["input"] = text(&CPrinting::m_szInput);
    f["printer"] = text(&CPrinting::m_szPrinter);
    f["font"] = text(&CPrinting::m_szFont);
    f["email"] = text(&CPrinting::m_szEmail);
    f["job"] = text(&CPrinting::m_szJobName);
    f["outputPath"] = text(&CPrinting::m_szOutputPath);
    f["watermark"] = text(&CPrinting::m_szWatermark);
    f["trayText"] = text(&CPrinting::m_szTrayText);
    f["language"] = text(&CPrinting::m_szLanguage);
    f["id"] = text(&CPrinting::m_strInstanceId);
    f["pdf"] = num(&CPrinting::m_bPdf);
    f["rtf"] = num(&CPrinting::m_bRtf);
    f["rtfG"] = num(&CPrinting::m_bRtfG);
    f["raw"] = num(&CPrinting::m_bRaw);
    f["printAfter"] = num(&CPrinting::m_bPrintAfter);
    f["mail"] = num(&CPrinting::m_nMailMode);
    f["mailOnly"] = num(&CPrinting::m_bMailOnly);
    f["toFile"] = num(&CPrinting::m_bToFile);
    f["bmp"] = num(&CPrinting::m_bBitmapFiles);
    f["sel"] = num(&CPrinting::m_bSelectPrinter);
    f["sel2"] = num(&CPrinting::m_bSelectDestination);
    f["del"] = num(&CPrinting::m_bDeleteInput);
    f["delay"] = num(&CPrinting::m_nDelay);
    f["focus"] = num(&CPrinting::m_bRestoreFocus);
    f["focusSeconds"] = num(&CPrinting::m_nFocusSeconds);
    f["silent"] = num(&CPrinting::m_bSilent);
    f["chop"] = num(&CPrinting::m_nChop);
    f["left"] = num(&CPrinting::m_nLeftMargin);
    f["top"] = num(&CPrinting::m_nTopMargin);
    f["lines"] = num(&CPrinting::m_nLinesPerPage);
    f["land"] = num(&CPrinting::m_bLandscape);
    f["fit"] = num(&CPrinting::m_nFitPercent);
    f["charset"] = num(&CPrinting::m_nCharset);
    f["charsetUsed"] = num(&CPrinting::m_nCharsetUsed);
    f["national"] = num(&CPrinting::m_nNationalSet);
    f["euro"] = num(&CPrinting::m_nEuroCode);
    f["graphics"] = num(&CPrinting::m_nGraphicsChars);
    f["lineMode"] = num(&CPrinting::m_bLines);
    f["ninePin"] = num(&CPrinting::m_bNinePin);
    f["modern"] = num(&CPrinting::m_bModernFont);
    f["autoPitch"] = num(&CPrinting::m_bAutoPitch);
    f["condensed"] = num(&CPrinting::m_bCondensed);
    f["pitch"] = num(&CPrinting::m_nPitch);
    f["width120"] = num(&CPrinting::m_nCharWidth120);
    f["wx"] = num(&CPrinting::m_nWatermarkX);
    f["wy"] = num(&CPrinting::m_nWatermarkY);
    f["wdpi"] = num(&CPrinting::m_nWatermarkDpi);
    f["resident"] = num(&CPrinting::m_bResident);
    f["tray"] = num(&CPrinting::m_bTray);
    // The paper fields sit in the nested m_page, so they get their own getters.
    f["paper"] = [](const CPrinting& p) { return std::to_string(p.m_page.m_nPaper); };
    // Width and height are joined with "x", so one row checks both, for example "210x297".
    f["paperSize"] = [](const CPrinting& p) {
      return std::to_string(p.m_page.m_nCustomWidth) + "x" +
             std::to_string(p.m_page.m_nCustomHeight);
    };
    return f;
  }();
  return fields;
}

// A command line and the text expected for each named field; fields a row does not name are not
// checked.
struct Row {
  std::string text;
  std::map<std::string, std::string> expect;
};

// Command lines as the bridge sees them (arguments joined by single blanks).
const Row kRows[] = {
    {"/LINES /LEFT0.5 /TOP0.5 /F'Lucida Console' 1734.dok",
     {{"lineMode", "1"},
      {"left", "500"},
      {"top", "500"},
      {"font", "Lucida Console"},
      {"input", "1734.dok"}}},
    {"/RAW /SEL'PISAČ' 1734.852", {{"raw", "1"}, {"printer", "PISAČ"}, {"input", "1734.852"}}},
    {"/SEL'HP LaserJet 1020' x.dok",
     {{"printer", "HP LaserJet 1020"}, {"sel", "0"}, {"input", "x.dok"}}},
    // The leftmost of two conflicting switches wins.
    {"/RAW /PDF x", {{"raw", "1"}, {"pdf", "0"}}},
    {"/PDF /RAW x", {{"raw", "0"}, {"pdf", "1"}}},
    {"/EMAIL /RAW x", {{"raw", "1"}, {"mail", "1"}}},
    {"/RTF /PDF x", {{"rtf", "1"}, {"pdf", "0"}}},
    {"/pdf x", {{"pdf", "1"}}},
    {"/PdF x", {{"pdf", "1"}}},
    {"-PDF x", {{"pdf", "1"}}},
    {"-PDF /F'Arial' x", {{"pdf", "0"}, {"font", "Arial"}}},  // a quote anywhere: "-" is no switch
    {"/PDP x", {{"pdf", "1"}, {"printAfter", "1"}}},
    {"/RTP x", {{"rtf", "1"}, {"printAfter", "1"}, {"rtfG", "0"}}},
    {"/RTPG x", {{"rtf", "1"}, {"printAfter", "1"}, {"rtfG", "1"}}},
    {"/RTFG x", {{"rtf", "1"}, {"printAfter", "0"}, {"rtfG", "1"}}},
    // Pitch.
    {"/CPI17 x", {{"condensed", "1"}, {"pitch", "10"}}},
    {"/CPI20 x", {{"condensed", "1"}, {"pitch", "12"}}},
    {"/CPI12 x", {{"condensed", "0"}, {"pitch", "12"}}},
    {"/CPI8 x", {{"width120", "15"}, {"pitch", "10"}}},
    {"/CPI0 /CPI17 x", {{"condensed", "0"}, {"pitch", "10"}, {"width120", "0"}}},
    {"/CPIA x", {{"autoPitch", "1"}, {"width120", "0"}}},
    // Lines per page and 9-pin.
    {"/141 x", {{"lines", "0"}}},
    {"/140 x", {{"lines", "140"}}},
    {"/66 x", {{"lines", "66"}, {"ninePin", "0"}}},
    {"/9PIN x", {{"ninePin", "1"}, {"lines", "0"}}},
    // Numbers with defaults.
    {"/EURO0 x", {{"euro", "128"}}},
    {"/EURO213 x", {{"euro", "213"}}},
    {"/CHOP x", {{"chop", "5"}}},
    {"/CHOP12 x", {{"chop", "12"}}},
    {"/FIT90 x", {{"fit", "90"}, {"toFile", "0"}}},
    {"/FOCUS x", {{"focus", "1"}, {"focusSeconds", "0"}}},
    {"/FOCUS15 x", {{"focus", "1"}, {"focusSeconds", "15"}}},
    {"/DEL /DELAY3 x", {{"del", "1"}, {"delay", "3"}}},
    {"/DELAY3 x", {{"del", "0"}, {"delay", "3"}}},
    {"/LEFT1.25 /TOP0.0005 x", {{"left", "1250"}, {"top", "0"}}},
    // Paper.
    {"/PAGE210x297 x", {{"paper", "9999"}, {"paperSize", "210x297"}}},
    {"/PAGE2100X2970 x", {{"paper", "9999"}, {"paperSize", "2100x2970"}}},
    {"/PAGE210 x", {{"paper", "0"}, {"paperSize", "0x0"}}},
    {"/PAGEA4 x", {{"paper", "9"}}},
    {"/PAGEA3 x", {{"paper", "8"}}},
    {"/pagea5 x", {{"paper", "11"}}},
    {"/PAGEB5 x", {{"paper", "13"}}},
    {"/PAGELETTER x", {{"paper", "1"}}},
    {"/PAGELEDGER x", {{"paper", "4"}}},
    {"/PAGELEGAL x", {{"paper", "5"}}},
    {"/PAGEEXECUTIVE x", {{"paper", "7"}}},
    {"/PAGEFOLIO x", {{"paper", "14"}}},
    // Code pages, graphics characters.
    {"/CP1250 x", {{"charset", "238"}, {"charsetUsed", "238"}, {"graphics", "0"}}},
    {"/CP1251 x", {{"charset", "204"}}},
    {"/CP1252 x", {{"charset", "0"}}},
    {"/CP1257 x", {{"charset", "186"}}},
    {"/CP437 x", {{"national", "99"}, {"charset", "238"}, {"graphics", "1"}}},
    {"/GOFF /CP437 x", {{"national", "99"}, {"graphics", "0"}}},
    {"/GON x", {{"graphics", "1"}}},
    {"/CP860 x", {{"national", "100"}, {"charset", "0"}}},
    {"/CP874 x", {{"charset", "222"}}},
    {"/CP949 x", {{"charset", "129"}}},
    {"/CP950 x", {{"charset", "136"}}},
    {"/CP932 x", {{"charset", "128"}}},
    {"/CP936 x", {{"charset", "134"}}},
    // Fonts and style.
    {"/LUC x", {{"font", "Lucida Console"}}},
    {"/F'A face name far longer than thirty-one bytes' x",
     {{"font", "A face name far longer than thi"}}},
    {"/M /LAND x", {{"modern", "0"}, {"land", "1"}}},
    // Destinations and dialogs.
    {"/SEL x", {{"sel", "1"}, {"sel2", "0"}}},
    {"/SEL2 x", {{"sel", "0"}, {"sel2", "1"}}},
    {"/S x", {{"silent", "1"}}},
    {"/SEL /S", {{"silent", "1"}, {"sel", "1"}, {"input", ""}}},
    {"/FILE x", {{"toFile", "1"}, {"outputPath", ""}}},
    {"/FILE'/srv/pdf/R%date%' /PDF x",
     {{"toFile", "1"}, {"pdf", "1"}, {"outputPath", "/srv/pdf/R%date%"}}},
    {"/BMP /FILE x", {{"bmp", "1"}, {"toFile", "1"}}},
    {"/JOB'Racun 12/2026' x", {{"job", "Racun 12/2026"}, {"input", "x"}}},
    {"/IMAGE'logo.jpg,100,200,300' x",
     {{"watermark", "logo.jpg"}, {"wx", "100"}, {"wy", "200"}, {"wdpi", "300"}}},
    {"/IMAGE'logo.jpg#50' x", {{"watermark", "logo.jpg"}, {"wx", "50"}, {"wdpi", "200"}}},
    // Mail.
    {"/EMAIL x", {{"mail", "1"}}},
    {"/EMLUI'ured@firma.hr' x", {{"mail", "2"}, {"email", "ured@firma.hr"}}},
    {"/SMTP'a@b.hr,c@d.hr' x", {{"mail", "3"}, {"email", "a@b.hr,c@d.hr"}}},
    {"/SMUI x", {{"mail", "4"}}},
    {"/SMTPP'a@b.hr'",
     {{"mail", "3"}, {"mailOnly", "1"}, {"email", "a@b.hr"}, {"input", ".\\Tiskalo.ini"}}},
    {"/EMAILPxyz'a@b.hr'", {{"mail", "1"}, {"mailOnly", "1"}, {"email", "a@b.hr"}}},
    // Language and resident switches.
    {"/LNGhr x", {{"language", "HR"}}},
    {"/R x", {{"resident", "1"}, {"tray", "0"}}},
    {"/RAW x", {{"resident", "0"}}},
    {"/TRAY0'Tiskalo spreman'",
     {{"tray", "1"}, {"resident", "1"}, {"trayText", "Tiskalo spreman"}, {"input", ""}}},
    {"/ID007 /R x", {{"id", "7"}, {"resident", "1"}}},
    {"/ID /R x", {{"id", "0"}}},
    // File names: POSIX paths and names with slashes are never switches.
    {"/PDF /home/ana/PDF/racun",
     {{"pdf", "1"}, {"input", "/home/ana/PDF/racun"}, {"resident", "0"}}},
    {"/RAW /usr/share/zolt/1.dok", {{"raw", "1"}, {"input", "/usr/share/zolt/1.dok"}}},
    {"/PDF ../PDF/racun", {{"pdf", "1"}, {"input", "../PDF/racun"}}},
    {"/PDF C:\\ZOLT.23\\PDF\\Dokument", {{"pdf", "1"}, {"input", "C:\\ZOLT.23\\PDF\\Dokument"}}},
    {"/PDF \"/tmp/Moji racuni/1.dok\"", {{"pdf", "1"}, {"input", "/tmp/Moji racuni/1.dok"}}},
    {"/PDF my-file.dok", {{"pdf", "1"}, {"input", "my-file.dok"}}},
    {"/PDF/RAW x", {{"pdf", "0"}, {"raw", "0"}, {"input", "x"}}},
    {"/PDF O'Brien.dok", {{"pdf", "1"}, {"input", "O'Brien.dok"}}},
    {"/LINES", {{"input", ""}, {"lineMode", "1"}}},
    {"/F'Lucida Console'", {{"input", ""}}},
};

// Every row is parsed into a fresh CPrinting with fake signals and a settings path that does not
// exist, so no stored values leak in. Each row must return 1, and each named field must show its
// expected text.
TEST(TiskaloSwitches, CommandLineTable) {
  // Rules the table shows: the leftmost of two conflicting switches wins ("/RAW /PDF" keeps raw),
  // switch names ignore case ("/PdF"), and a quote anywhere on the line keeps "-" from starting a
  // switch.
  for (const auto& row : kRows) {
    // Number rules: margins in inches become thousandths ("/LEFT1.25" gives 1250, "/TOP0.0005"
    // gives 0), lines per page above 140 give 0 ("/141"), and a missing or zero number takes its
    // default ("/EURO0" gives 128, "/CHOP" gives 5).
    CPrinting p;
    FakeInstanceSignals signals;
    ParseOptions options;
    // Paths rules: a token with a further slash or backslash is a file name, not a switch
    // ("/home/ana/PDF/racun"), and "/PDF/RAW" sets neither flag.
    options.settingsPath = "/nonexistent/settings.ini";
    options.signals = &signals;
    // 1 marks a command-line parse; the in-band tests pass 0.
    ASSERT_EQ(ParseCommandLine(p, row.text, 1, options), 1) << row.text;
    for (const auto& [name, value] : row.expect) {
      // An unknown field name fails at once, so a misspelt name in a row cannot pass unnoticed.
      auto field = Fields().find(name);
      ASSERT_NE(field, Fields().end()) << name;
      EXPECT_EQ(field->second(p), value) << row.text << " -> " << name;
    }
  }
}

// Each parse first resets some fields (pdf, delete, landscape among them); fields outside that
// list keep values from earlier parses.
TEST(TiskaloSwitches, EveryParseStartsFromTheResetList) {
  CPrinting p;
  ASSERT_EQ(ParseCommandLine(p, "/PDF /DEL /LAND /PAGEA3 /PDP /F'Arial' 1.dok", 1), 1);
  // The second line has only a file name, so any change from the first parse shows whether that
  // field is in the reset list.
  ASSERT_EQ(ParseCommandLine(p, "2.dok", 1), 1);
  EXPECT_EQ(p.m_bPdf, 0);
  EXPECT_EQ(p.m_bDeleteInput, 0);
  EXPECT_EQ(p.m_bLandscape, 0);
  // Not in the reset list: they stay for later parses.
  EXPECT_EQ(p.m_page.m_nPaper, 8);
  EXPECT_EQ(p.m_bPrintAfter, 1);
  EXPECT_EQ(p.m_szFont, "Arial");
  EXPECT_EQ(p.m_szInput, "2.dok");
}

// /U creates the unload signal, waits, and makes the parse return 0 so that no job runs. With an
// instance id the signal name carries the id, and the parser keeps waiting while that resident
// instance's signal stays raised.
TEST(TiskaloSwitches, UnloadAsksResidentInstancesAndEnds) {
  CPrinting p;
  FakeInstanceSignals signals;
  ParseOptions options;
  options.signals = &signals;
  EXPECT_EQ(ParseCommandLine(p, "/PDF /U", 1, options), 0);
  EXPECT_EQ(signals.created, std::vector<std::string>{"MutexDestroyTiskal"});
  // With nobody resident, a single 500 ms wait.
  EXPECT_EQ(signals.slept, std::chrono::milliseconds(500));  // nobody resident

  FakeInstanceSignals waiting;
  waiting.raised.insert("MutexTiskalResidentId3");
  options.signals = &waiting;
  CPrinting q;
  EXPECT_EQ(ParseCommandLine(q, "/U /ID3", 1, options), 0);
  EXPECT_EQ(waiting.created, std::vector<std::string>{"MutexDestroyTiskal3"});
  // The fake never clears the resident signal, so the parser waits until it gives up: 60 waits of
  // 500 ms make 30000 ms.
  EXPECT_EQ(waiting.slept, std::chrono::milliseconds(30000));  // gave up after 60 waits
  EXPECT_EQ(q.m_bPdf, 0);
}

// /R1 refuses to start when a resident instance's signal is raised, and shows a box even with /S.
// The box uses the language only if /LNG comes to the right of /R1; with /LNGHR to its left the
// box stays in English.
TEST(TiskaloSwitches, SingleResidentRefusalIsTranslatedByALanguageToItsRight) {
  test::TempFolder dir;
  std::vector<std::string> boxes;
  SetMessageBoxPresenter([&](const std::string& caption, const std::string& text) {
    boxes.push_back(caption + "|" + text);
    return true;
  });
  ::setenv("DISPLAY", ":99", 1);
  FakeInstanceSignals signals;
  signals.raised.insert("MutexTiskalIsResident");
  ParseOptions options;
  options.signals = &signals;
  auto parse = [&](const std::string& text) {
    CPrinting p;
    // Texts 2 and 4 of the HR section become the box caption and body.
    p.m_pszLanguageIni = dir.Write("Language.ini", "[HR]\n2=Ne mogu\n4=Vec radi\n");
    return ParseCommandLine(p, text, 1, options);
  };
  EXPECT_EQ(parse("/S /R1 /LNGHR"), 0);  // also in silent mode
  EXPECT_EQ(parse("/LNGHR /R1"), 0);
  signals.raised.clear();
  // Without a resident signal, /R1 parses normally and shows no box, so exactly two boxes are
  // expected.
  EXPECT_EQ(parse("/R1 x"), 1);
  ::unsetenv("DISPLAY");
  // Removes the presenter, whose lambda refers to the local boxes vector.
  SetMessageBoxPresenter({});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Ne mogu|Vec radi");
  EXPECT_EQ(boxes[1].substr(0, 38), "Cannot start Tiskalo in resident mode|");
}

// /TRAY loads the stored settings first and then applies the explicit switches, so /PDF replaces
// the stored raw mode while the stored input, printer and landscape stay.
TEST(TiskaloSwitches, TrayReadsTheSettingsBeforeTheExplicitSwitches) {
  test::TempFolder dir;
  CPrinting stored;
  stored.m_szInput = "C:\\SPOOL\\*.DOK";
  stored.m_bRaw = 1;
  stored.m_bLandscape = 1;
  stored.m_szPrinter = "Epson";
  ParseOptions options;
  options.settingsPath = dir.File("settings.ini");
  ASSERT_EQ(SaveSettings(stored, options.settingsPath), 1);

  CPrinting p;
  ASSERT_EQ(ParseCommandLine(p, "/TRAY /PDF", 1, options), 1);
  EXPECT_EQ(p.m_szInput, "C:\\SPOOL\\*.DOK");
  EXPECT_EQ(p.m_szPrinter, "Epson");
  EXPECT_EQ(p.m_bLandscape, 1);
  EXPECT_EQ(p.m_bPdf, 1);  // the explicit switch wins over the stored RAW
  EXPECT_EQ(p.m_bRaw, 0);

  CPrinting q;
  // /TRAY0 turns the tray on but leaves the input empty, even though a file name is stored.
  ASSERT_EQ(ParseCommandLine(q, "/TRAY0", 1, options), 1);
  EXPECT_EQ(q.m_szInput, "");
  EXPECT_EQ(q.m_bTray, 1);
}

// Blocks parsed with 0 start from the current context and not from a fresh one.
TEST(TiskaloSwitches, InBandBlocks) {
  CPrinting p;
  ASSERT_EQ(ParseCommandLine(p, "/RAW /SEL'Epson' /LINES /DEL /CPI12 1.dok", 1), 1);
  // Untrusted block: layout only; destination, deletion and paths stay.
  ParseOptions layout;
  // With layoutOnly, switches for destination, output, mail, deletion, input and residence are
  // ignored, while layout switches act; "-LAND" counts even after a quoted name.
  layout.layoutOnly = true;
  ASSERT_EQ(ParseCommandLine(p, "  /PDF /SEL'Other' /FILE'/etc' /EMAIL -LAND /PAGEA3 /U /R x.dok",
                             0, layout),
            1);
  EXPECT_EQ(p.m_bRaw, 1);
  EXPECT_EQ(p.m_bPdf, 0);
  EXPECT_EQ(p.m_szPrinter, "Epson");
  EXPECT_EQ(p.m_bDeleteInput, 1);
  EXPECT_EQ(p.m_bToFile, 0);
  EXPECT_EQ(p.m_nMailMode, 0);
  EXPECT_EQ(p.m_szInput, "1.dok");
  EXPECT_EQ(p.m_bLandscape, 1);
  EXPECT_EQ(p.m_page.m_nPaper, 8);
  // Only the layout part of the reset applies to an untrusted block: line mode is cleared, but raw
  // and delete stay.
  EXPECT_EQ(p.m_bLines, 0);   // the layout part of the reset applies
  EXPECT_EQ(p.m_nPitch, 12);  // not in the reset list
  EXPECT_EQ(p.m_bResident, 0);

  // Trusted block: every switch, "-" always, "/U" and "/R" ignored.
  ParseOptions all;
  all.settingsPath = "/nonexistent";
  // A trusted block takes every switch, and "-PDF" counts despite the quote in /F'Arial'. The full
  // reset list applies, clearing raw and delete, and /U and /R have no effect.
  ASSERT_EQ(ParseCommandLine(p, "  -PDF /F'Arial' /U /R", 0, all), 1);
  EXPECT_EQ(p.m_bPdf, 1);
  EXPECT_EQ(p.m_bRaw, 0);
  EXPECT_EQ(p.m_bDeleteInput, 0);
  EXPECT_EQ(p.m_bResident, 0);
}

// TakeLayout records the layout fields and RestoreLayout writes them back, undoing an in-band
// block's margins, pitch, code page, national set, orientation and font.
TEST(TiskaloSwitches, LayoutSnapshotRestoresTheFile) {
  CPrinting p;
  ParseCommandLine(p, "/LEFT0.5 /CPI17 /CP1250 x", 1);
  LayoutSnapshot before = TakeLayout(p);
  ParseOptions layout;
  layout.layoutOnly = true;
  ParseCommandLine(p, "  /LEFT2 /CPI15 /CP437 /LAND /F'Arial'", 0, layout);
  // /LEFT2 gives 2000 thousandths of an inch.
  EXPECT_EQ(p.m_nLeftMargin, 2000);
  RestoreLayout(p, before);
  EXPECT_EQ(p.m_nLeftMargin, 500);
  // /CPI17 gave condensed at pitch 10; the snapshot brings both back after /CPI15.
  EXPECT_EQ(p.m_bCondensed, 1);
  EXPECT_EQ(p.m_nPitch, 10);
  EXPECT_EQ(p.m_nCharset, 238);
  // /CP1250 sets no national set, so the 99 that /CP437 set in the block is rolled back to 0.
  EXPECT_EQ(p.m_nNationalSet, 0);
  EXPECT_EQ(p.m_bLandscape, 0);
  EXPECT_EQ(p.m_szFont, "Courier New");
}

// argv[0] is skipped and the other arguments are joined with single blanks, so a quoted name with
// a blank stays whole.
TEST(TiskaloSwitches, JoinArgumentsWithSingleBlanks) {
  const char* argv[] = {"tiskal", "/F'Lucida Console'", "/PDF", "1.dok"};
  EXPECT_EQ(JoinArguments(4, argv), "/F'Lucida Console' /PDF 1.dok");
}

}  // namespace
}  // namespace tiskalo::shell
