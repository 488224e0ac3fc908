// dialogs_test.cpp - the bridge's dialogs on the offscreen platform: every
// configuration control to its setting and back, the destination choices,
// the print-setup copies, the translations of every control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <fstream>
#include <algorithm>
#include <functional>

#include "tiskalo/engine/job/tests/job_fakes.h"
#include "tiskalo/engine/tests/fake_fonts.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/startup.h"
#include "tiskalo/shell/ui/about_dialog.h"
#include "tiskalo/shell/ui/config_dialog.h"
#include "tiskalo/shell/ui/destination_dialog.h"
#include "tiskalo/shell/ui/print_setup_dialog.h"
#include "tiskalo/shell/ui/qt_gui.h"
#include "tiskalo/shell/ui/qt_tray.h"

namespace tiskalo::shell::ui {
namespace {

using test::TempFolder;

// Three printers, the first flagged true and also named as the default, one with a non-ASCII name.
// Raw jobs and PDF submissions always fail, so nothing leaves the test.
class FakePrinters : public PrinterService {
 public:
  std::vector<PrinterInfo> Printers() override {
    return {{"Kyocera", "ipp://10.0.0.5/ipp", true}, {"Epson", "usb://Epson/LX-350", false},
            {"PISAČ", "socket://10.0.0.9", false}};
  }
  std::optional<std::string> DefaultPrinter() override { return "Kyocera"; }
  std::unique_ptr<RawJob> StartRawJob(const std::string&, const std::string&) override {
    return nullptr;
  }
  bool SubmitPdf(const std::string&, const std::string&, std::string_view,
                 const platform::DeviceMode&) override {
    return false;
  }
};

// Closes every modal box that opens while `run` runs; returns their texts.
QStringList WithModalsClosed(const std::function<void()>& run) {
  // The timer fires only while an event loop runs, which is the modal exec inside `run`. Every 20
  // ms it records a message box's text and closes whatever modal widget is active.
  QStringList texts;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&texts] {
    if (auto* w = QApplication::activeModalWidget()) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) texts << box->text();
      w->close();
    }
  });
  timer.start();
  run();
  return texts;
}

void Type(QLineEdit* field, const QString& text) {
  // Clears the field first. ASCII text is typed as key events so validators and signals see real
  // keystrokes; an empty text types nothing and leaves the field empty.
  field->selectAll();
  field->del();
  bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
  if (ascii)
    QTest::keyClicks(field, text);
  else
    field->insert(text);  // the test library types ASCII only
}

void Choose(QComboBox* combo, const QString& text) {
  int i = combo->findText(text);
  // A failed ASSERT returns from this helper only; the calling test carries on but is marked
  // failed.
  ASSERT_GE(i, 0) << text.toStdString();
  combo->setCurrentIndex(i);
}

class TiskaloDialogs : public ::testing::Test {
 protected:
  TiskaloDialogs() {
    // Two fonts listed for 238 and 204, the m_nCharset values the code page rows use, one flagged
    // true and one false. The settings file lives in the temporary folder, so each test starts
    // without one.
    fonts.add("Liberation Mono", {{238, 204}, true});
    fonts.add("DejaVu Sans", {{238, 204}, false});
    services = {&printers, &papers, &fonts, dir.File("settings.ini")};
  }
  void Language(const std::string& code, const std::string& section) {
    // Writes the whole language file as the given section and points the job context at it with
    // the given code.
    std::ofstream(dir.File("Language.ini")) << section;
    p.m_pszLanguageIni = dir.File("Language.ini");
    p.m_szLanguage = code;
  }

  TempFolder dir;
  CPrinting p;
  FakePrinters printers;
  StandardPaperDriver papers{"Kyocera", 9};
  test::FakeFontProvider fonts;
  UiServices services;
};

// One control's round trip: set the context, check the control shows it, edit it, then check the
// context holds the edit. The reloaded file gets the same last check.
struct ConfigRow {
  const char* what;
  std::function<void(CPrinting&)> before;
  std::function<void(ConfigDialog&)> shows;  // the control shows the setting
  std::function<void(ConfigDialog&)> edit;
  std::function<void(const CPrinting&)> after;  // the setting holds the edit
};

TEST_F(TiskaloDialogs, EveryConfigurationControlReachesItsSettingAndBack) {
  using D = ConfigDialog;
  // Each row runs on a fresh context and dialog, so rows do not affect each other. Only the
  // settings file is shared, and every Save rewrites it.
  const std::vector<ConfigRow> rows = {
      {"input file", [](CPrinting& c) { c.m_szInput = "/srv/zolt/ispis/*.dok"; },
       [](D& d) { EXPECT_EQ(d.input->text(), "/srv/zolt/ispis/*.dok"); },
       [](D& d) { Type(d.input, "/home/ana/racuni/*.DOK"); },
       [](const CPrinting& c) { EXPECT_EQ(c.m_szInput, "/home/ana/racuni/*.DOK"); }},
      {"euro code", [](CPrinting& c) { c.m_nEuroCode = 0; },
       [](D& d) { EXPECT_EQ(d.euro->text(), ""); }, [](D& d) { Type(d.euro, "213"); },
       [](const CPrinting& c) { EXPECT_EQ(c.m_nEuroCode, 213); }},
      {"euro code out of range", [](CPrinting& c) { c.m_nEuroCode = 128; },
       [](D& d) { EXPECT_EQ(d.euro->text(), "128"); }, [](D& d) { Type(d.euro, "300"); },
       [](const CPrinting& c) { EXPECT_EQ(c.m_nEuroCode, 0); }},
      {"tick boxes",
       [](CPrinting& c) {
         // Four settings start on, counting automatic graphics characters, and four off; one click
         // on each box flips every one.
         c.m_bDeleteInput = c.m_bSelectPrinter = c.m_bSilent = 1;
         c.m_nGraphicsChars = -1;  // automatic shows ticked
         c.m_bSelectDestination = c.m_bRestoreFocus = c.m_bLines = c.m_bLandscape = 0;
       },
       [](D& d) {
         EXPECT_TRUE(d.deleteInput->isChecked());
         EXPECT_TRUE(d.printDialog->isChecked());
         EXPECT_TRUE(d.silent->isChecked());
         EXPECT_TRUE(d.graphics->isChecked());
         EXPECT_FALSE(d.destinationDialog->isChecked());
         EXPECT_FALSE(d.keepFocus->isChecked());
         EXPECT_FALSE(d.lines->isChecked());
         EXPECT_FALSE(d.landscape->isChecked());
       },
       [](D& d) {
         // Each box is clicked near its left edge, on the indicator, so every click toggles it.
         for (QCheckBox* b : {d.deleteInput, d.printDialog, d.silent, d.graphics, d.destinationDialog,
                              d.keepFocus, d.lines, d.landscape})
           QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
       },
       [](const CPrinting& c) {
         EXPECT_EQ(c.m_bDeleteInput, 0);
         EXPECT_EQ(c.m_bSelectPrinter, 0);
         EXPECT_EQ(c.m_bSilent, 0);
         // Automatic (-1) unticks to 0.
         EXPECT_EQ(c.m_nGraphicsChars, 0);
         EXPECT_EQ(c.m_bSelectDestination, 1);
         EXPECT_EQ(c.m_bRestoreFocus, 1);
         EXPECT_EQ(c.m_bLines, 1);
         EXPECT_EQ(c.m_bLandscape, 1);
       }},
      {"margins", [](CPrinting& c) { c.m_nLeftMargin = 500, c.m_nTopMargin = 250; },
       [](D& d) {
         // Margins are thousandths of an inch, shown as inches with two decimals: 500 shows
         // "0.50".
         EXPECT_EQ(d.marginLeft->text(), "0.50");
         EXPECT_EQ(d.marginTop->text(), "0.25");
       },
       [](D& d) {
         Type(d.marginLeft, "1.25");
         Type(d.marginTop, "-0.3");
       },
       [](const CPrinting& c) {
         // "1.25" stores 1250; the sign of "-0.3" is dropped and 300 is stored.
         EXPECT_EQ(c.m_nLeftMargin, 1250);
         EXPECT_EQ(c.m_nTopMargin, 300);
       }},
      {"text width", [](CPrinting& c) { c.m_nFitPercent = 0; },
       [](D& d) {
         // Width 0 means automatic, which ticks the box and disables the field.
         EXPECT_TRUE(d.widthAuto->isChecked());
         EXPECT_FALSE(d.width->isEnabled());
       },
       [](D& d) {
         d.widthAuto->setChecked(false);
         EXPECT_TRUE(d.width->isEnabled());
         // 80 stores 80; in the next row 300 falls back to 0, automatic.
         Type(d.width, "80");
       },
       [](const CPrinting& c) { EXPECT_EQ(c.m_nFitPercent, 80); }},
      {"width 300 becomes automatic", [](CPrinting& c) { c.m_nFitPercent = 90; },
       [](D& d) { EXPECT_EQ(d.width->text(), "90"); }, [](D& d) { Type(d.width, "300"); },
       [](const CPrinting& c) { EXPECT_EQ(c.m_nFitPercent, 0); }},
      {"rows", [](CPrinting& c) { c.m_nLinesPerPage = 66; },
       [](D& d) {
         // A fixed row count leaves the automatic box clear; in a later row 200 stores 0.
         EXPECT_EQ(d.rows->text(), "66");
         EXPECT_FALSE(d.rowsAuto->isChecked());
       },
       [](D& d) { Type(d.rows, "72"); },
       [](const CPrinting& c) { EXPECT_EQ(c.m_nLinesPerPage, 72); }},
      {"rows 200 become automatic", [](CPrinting& c) { c.m_nLinesPerPage = 66; }, [](D&) {},
       [](D& d) { Type(d.rows, "200"); },
       [](const CPrinting& c) { EXPECT_EQ(c.m_nLinesPerPage, 0); }},
      {"code page", [](CPrinting& c) { c.m_nCharset = 238, c.m_nNationalSet = 0; },
       [](D& d) { EXPECT_EQ(d.codePage->currentText(), "EASTEUROPE (1250)"); },
       [](D& d) { Choose(d.codePage, "RUSSIAN (1251)"); },
       [](const CPrinting& c) {
         // Choosing a code page sets m_nCharset and clears the national set.
         EXPECT_EQ(c.m_nCharset, 204);
         EXPECT_EQ(c.m_nNationalSet, 0);
       }},
      {"national set", [](CPrinting& c) { c.m_nCharset = 0, c.m_nNationalSet = 100; },
       [](D& d) { EXPECT_EQ(d.codePage->currentText(), "PORTUGUESE (860)"); },
       [](D& d) { Choose(d.codePage, "EE nonstandard CP437"); },
       [](const CPrinting& c) {
         // A national set is shown by its own entry even with m_nCharset 0. Choosing that entry
         // stores charset 238 with national set 99.
         EXPECT_EQ(c.m_nCharset, 238);
         EXPECT_EQ(c.m_nNationalSet, 99);
       }},
      {"font", [](CPrinting& c) { c.m_szFont = "Courier New"; },
       [](D& d) { EXPECT_EQ(d.font->currentText(), "Courier New"); },
       [](D& d) { Choose(d.font, "Liberation Mono"); },
       [](const CPrinting& c) { EXPECT_EQ(c.m_szFont, "Liberation Mono"); }},
      {"paper", [](CPrinting& c) { c.m_page.m_nPaper = 11; },
       [](D& d) { EXPECT_EQ(d.paper->currentData().toInt(), 11); },
       [](D& d) {
         // The paper is chosen by its code held as item data, not by its name.
         int a3 = d.paper->findData(8);
         ASSERT_GE(a3, 0);
         d.paper->setCurrentIndex(a3);
       },
       [](const CPrinting& c) { EXPECT_EQ(c.m_page.m_nPaper, 8); }},
      {"watermark",
       [](CPrinting& c) {
         c.m_szWatermark = "/srv/zolt/logo.png";
         // Position and resolution are checked through spin boxes rather than text fields.
         c.m_nWatermarkX = 1000, c.m_nWatermarkY = 2000, c.m_nWatermarkDpi = 300;
       },
       [](D& d) {
         EXPECT_EQ(d.watermarkFile->text(), "/srv/zolt/logo.png");
         EXPECT_EQ(d.watermarkX->value(), 1000);
         EXPECT_EQ(d.watermarkY->value(), 2000);
         EXPECT_EQ(d.watermarkDpi->value(), 300);
       },
       [](D& d) {
         Type(d.watermarkFile, "/srv/zolt/pecat.jpg");
         d.watermarkX->setValue(250);
         d.watermarkY->setValue(99999);  // beyond the range: held at 12000
         d.watermarkDpi->setValue(150);
       },
       [](const CPrinting& c) {
         EXPECT_EQ(c.m_szWatermark, "/srv/zolt/pecat.jpg");
         EXPECT_EQ(c.m_nWatermarkX, 250);
         EXPECT_EQ(c.m_nWatermarkY, 12000);
         EXPECT_EQ(c.m_nWatermarkDpi, 150);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CPrinting c;
    row.before(c);
    ConfigDialog d(c, services, nullptr);
    row.shows(d);
    row.edit(d);
    // Save applies the controls to `c` and writes the settings file. A fresh context loaded from
    // that file must then pass the same checks.
    ASSERT_TRUE(d.Save());
    row.after(c);
    // Saved: the settings file reads back the same.
    CPrinting back;
    ASSERT_EQ(LoadSettings(back, services.settingsPath), 1);
    back.m_nGraphicsChars = c.m_nGraphicsChars;  // stored as 0 or 1 alike
    row.after(back);
  }
}

TEST_F(TiskaloDialogs, OutputChoicesShowTheirControlsAndSave) {
  // Index 0, the printer output, shows the printer list with the service's default printer picked.
  ConfigDialog d(p, services, nullptr);
  d.show();
  EXPECT_EQ(d.output->currentIndex(), 0);
  EXPECT_TRUE(d.printer->isVisible());
  EXPECT_FALSE(d.addresses->isVisible());
  EXPECT_EQ(d.printer->currentText(), "Kyocera");  // the default printer

  // Email (PDF format) with both boxes, addresses and a subject.
  d.output->setCurrentIndex(3);
  // Index 3 is email in PDF format: the printer list hides and the mail fields show.
  EXPECT_FALSE(d.printer->isVisible());
  EXPECT_TRUE(d.addresses->isVisible());
  EXPECT_TRUE(d.withUi->isVisible());
  Type(d.addresses, "ana@firma.hr;ured@firma.hr");
  Type(d.subject, "Račun 1734");
  d.withUi->setChecked(true);
  d.overSmtp->setChecked(true);
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(p.m_bPdf, 1);
  // With both boxes ticked, mail mode is 4, and the addresses and subject are joined by a
  // backslash into m_szEmail.
  EXPECT_EQ(p.m_nMailMode, 4);
  EXPECT_EQ(p.m_szEmail, "ana@firma.hr;ured@firma.hr\\Račun 1734");

  // RAW on the default printer: no printer name; rendering options disabled.
  d.output->setCurrentIndex(9);
  EXPECT_TRUE(d.printer->isVisible());
  EXPECT_FALSE(d.font->isEnabled());
  EXPECT_FALSE(d.marginLeft->isEnabled());
  EXPECT_FALSE(d.watermarkPreview->isEnabled());
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(p.m_bRaw, 1);
  // RAW with the default printer stores an empty printer name.
  EXPECT_EQ(p.m_szPrinter, "");
  // Back to a rendered output: enabled again, width only when not automatic.
  d.output->setCurrentIndex(6);
  EXPECT_TRUE(d.font->isEnabled());
  EXPECT_TRUE(d.notePdf->isVisible());
  // Width is still automatic, so its field stays disabled after the rendering options come back.
  EXPECT_FALSE(d.width->isEnabled());
  d.output->setCurrentIndex(0);
  Choose(d.printer, "PISAČ");
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(p.m_szPrinter, "PISAČ");
  // Back at index 0 with a printer chosen, every other output flag is cleared.
  EXPECT_EQ(p.m_bRaw + p.m_bPdf + p.m_bRtf + p.m_nMailMode + p.m_bToFile, 0);

  // Opening again shows what was stored.
  p.m_bRtf = 1, p.m_bToFile = 1;
  ConfigDialog again(p, services, nullptr);
  // m_bRtf and m_bToFile together select index 5.
  EXPECT_EQ(again.output->currentIndex(), 5);
  EXPECT_EQ(again.printer->currentText(), "PISAČ");
}

TEST_F(TiskaloDialogs, ConfigurationRefusesNumbersBeyondTheirRange) {
  ConfigDialog d(p, services, nullptr);
  // 70 lies outside the margin range, so Save refuses with one box naming the margin and no
  // settings file appears.
  Type(d.marginLeft, "70");
  bool saved = true;
  QStringList boxes = WithModalsClosed([&] { saved = d.Save(); });
  EXPECT_FALSE(saved);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains("margin"));
  EXPECT_FALSE(std::filesystem::exists(services.settingsPath));
  Type(d.marginLeft, "abc");  // not a number reads as 0
  // A value that is not a number stores 0 and is accepted.
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(p.m_nLeftMargin, 0);
}

TEST_F(TiskaloDialogs, CancelKeepsOnlyWhatTheControlsSetAtOnce) {
  p.m_nCharset = 238;
  p.m_szInput = "a.dok";
  {
    ConfigDialog d(p, services, nullptr);
    // While the dialog exists, the context is marked as having a dialog open.
    EXPECT_EQ(p.m_bDialogOpen, 1);
    Choose(d.codePage, "EE nonstandard CP437");
    Type(d.input, "b.dok");
    d.reject();
  }
  // The code page choice reached the context at once and survives the cancel; the typed input path
  // would have reached it only through Save.
  EXPECT_EQ(p.m_nNationalSet, 99);
  EXPECT_EQ(p.m_szInput, "a.dok");
  // Destroying the dialog clears the mark, and a cancel writes no settings file.
  EXPECT_EQ(p.m_bDialogOpen, 0);
  EXPECT_FALSE(std::filesystem::exists(services.settingsPath));
}

TEST_F(TiskaloDialogs, SaveRefreshesTheTray) {
  // Records each icon shown and the last tooltip.
  struct View : TrayView {
    std::vector<int> icons;
    std::string tip;
    void Show(int icon, const std::string& t) override { icons.push_back(icon), tip = t; }
    void Remove() override {}
  } view;
  p.m_bTray = 1;
  p.m_bEnabled = 0;
  ResidentTray tray(p, &view);
  ConfigDialog d(p, services, &tray);
  d.output->setCurrentIndex(7);  // MS Word
  ASSERT_TRUE(d.Save());
  // Save redraws the tray once, with the disabled icon because m_bEnabled is 0, and with a tooltip
  // rebuilt for the Word output.
  EXPECT_EQ(view.icons, std::vector<int>{kIconDisabled});
  EXPECT_EQ(view.tip, "Tiskalo 3.7 (output to Word)");
}

TEST_F(TiskaloDialogs, InputFileByChooserAndByDrop) {
  ConfigDialog d(p, services, nullptr);
  // The file chooser is replaced by a function, so no system dialog opens.
  d.chooseInput = [] { return QString("/srv/zolt/ispis/1734.dok"); };
  QTest::mouseClick(d.inputChooser, Qt::LeftButton);
  EXPECT_EQ(d.input->text(), "/srv/zolt/ispis/1734.dok");

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile("/tmp/prvi.dok"), QUrl::fromLocalFile("/tmp/drugi.dok")});
  EXPECT_TRUE(d.DropFiles(mime));
  // Of several dropped files only the first is taken.
  EXPECT_EQ(d.input->text(), "/tmp/prvi.dok");
}

TEST_F(TiskaloDialogs, DraggingOnThePicturePlacesTheWatermark) {
  ConfigDialog d(p, services, nullptr);
  d.resize(900, 700);
  d.show();
  d.tabs->setCurrentIndex(2);
  QApplication::processEvents();
  QRectF page = d.watermarkPreview->PageRect();
  // Pixels per inch of the drawn page. A press 1 inch right of and 2 inches below its corner must
  // give X 1000 and Y 2000, within one pixel's worth.
  double ppi = page.width() / d.PageInches().width();
  QPoint at = (page.topLeft() + QPointF(1.0 * ppi, 2.0 * ppi)).toPoint();
  QTest::mousePress(d.watermarkPreview, Qt::LeftButton, {}, at);
  EXPECT_NEAR(d.watermarkX->value(), 1000, 1000 / ppi + 1);
  EXPECT_NEAR(d.watermarkY->value(), 2000, 1000 / ppi + 1);
  // Landscape: the page turns, the position stays on the paper's own axes.
  d.landscape->setChecked(true);
  page = d.watermarkPreview->PageRect();
  // In landscape the paper's X runs down the screen and its Y runs leftward from the right edge. A
  // press 2 inches left of that edge and 1 inch down therefore gives the same 1000 and 2000.
  ppi = page.height() / d.PageInches().height();
  at = QPointF(page.right() - 2.0 * ppi, page.top() + 1.0 * ppi).toPoint();
  QTest::mousePress(d.watermarkPreview, Qt::LeftButton, {}, at);
  EXPECT_NEAR(d.watermarkX->value(), 1000, 1000 / ppi + 1);
  EXPECT_NEAR(d.watermarkY->value(), 2000, 1000 / ppi + 1);
}

TEST_F(TiskaloDialogs, ResidentWindowTicksOnItsTimerAndAnswersTheTray) {
  CPrinting job;
  job.m_bTray = job.m_bResident = 1;
  job.m_szInput = dir.File("*.dok");
  test::RecordingRenderer renderer;
  FakeInstanceSignals signals;
  ShellJobHooks hooks(&signals, ParseOptions{}, false);
  // The tray is installed before the loop is built, so ResidentLoop keeps it rather than making
  // its own.
  job.m_nid = std::make_unique<ResidentTray>(job, nullptr);
  ResidentLoop loop(job, hooks, renderer, services.settingsPath);
  ResidentWindow window(job, loop, services);
  bool ended = false;
  window.ended = [&ended] { ended = true; };
  window.Start();  // offscreen: no notification area, the menu all the same
  EXPECT_TRUE(window.timer().isActive());
  // The first tick comes at 400 ms.
  EXPECT_EQ(window.timer().interval(), 400);

  // The timer stands still while a pass runs and is set to 1400 ms after it.
  bool activeDuringPass = true;
  // Records whether the timer was running while the pass rendered.
  renderer.duringRender = [&](CPrinting&) { activeDuringPass = window.timer().isActive(); };
  dir.Write("1.dok", "x");
  // An interval of zero runs the pass on the next event loop turn, and qWait gives it 50 ms.
  window.timer().start(0);
  QTest::qWait(50);
  ASSERT_EQ(renderer.calls.size(), 1u);
  EXPECT_FALSE(activeDuringPass);
  EXPECT_TRUE(window.timer().isActive());
  EXPECT_EQ(window.timer().interval(), 1400);

  // Menu text at the click; a double-click on a disabled icon enables it.
  window.Toggle();
  // Toggle on an enabled instance disables it, so the menu offers Enable. The double-click then
  // only enables and does not open the configuration, which would block the test.
  window.PrepareMenu();
  EXPECT_EQ(window.toggleAction()->text(), "Enable");
  window.Activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(job.m_bEnabled, 1);
  window.PrepareMenu();
  EXPECT_EQ(window.toggleAction()->text(), "Disable");

  // An unload request ends it at the next tick.
  signals.raised.insert(kMutexDestroy);
  // With the unload signal raised, the next pass ends the instance: `ended` runs and the timer
  // stays stopped.
  window.timer().start(0);
  QTest::qWait(50);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(window.timer().isActive());
}

TEST_F(TiskaloDialogs, ConfigurationStaysShutWhileAPrintDialogIsOpen) {
  CPrinting job;
  job.m_bTray = job.m_bResident = 1;
  test::RecordingRenderer renderer;
  FakeInstanceSignals signals;
  ShellJobHooks hooks(&signals, ParseOptions{}, false);
  ResidentLoop loop(job, hooks, renderer, services.settingsPath);
  ResidentWindow window(job, loop, services);
  // Counts the configuration dialogs that show up while `open` runs.
  auto shown = [&] {
    // OpenConfiguration blocks in the dialog's exec. The timer runs inside that loop and counts
    // and closes each visible configuration dialog.
    int seen = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&seen] {
      for (auto* w : QApplication::topLevelWidgets())
        if (dynamic_cast<ConfigDialog*>(w) && w->isVisible()) ++seen, w->close();
    });
    timer.start();
    window.OpenConfiguration();
    return seen;
  };
  // With a dialog marked open, OpenConfiguration returns at once and leaves the mark. Without it,
  // one dialog appears and the mark is cleared when it closes.
  job.m_bDialogOpen = 1;
  EXPECT_EQ(shown(), 0);
  EXPECT_EQ(job.m_bDialogOpen, 1);
  job.m_bDialogOpen = 0;
  int seen = shown();
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(job.m_bDialogOpen, 0);
}

struct DestinationRow {
  // The job's PDF, Word and mail fields before the click, the button clicked, and the fields
  // expected after it.
  int pdf, rtf, mail;
  const char* button;
  int wantPdf, wantRtf, wantMail;
};

TEST_F(TiskaloDialogs, DestinationChoicesSetTheJobFields) {
  // Printer clears all three. Preview sets PDF unless Word is set, and drops mail. Email keeps
  // Word or PDF (PDF when neither is set) and sets mail mode 2 unless mode 3 is already set.
  const DestinationRow rows[] = {
      {1, 0, 2, "printer", 0, 0, 0}, {0, 0, 0, "preview", 1, 0, 0}, {0, 1, 0, "preview", 0, 1, 0},
      {1, 0, 3, "preview", 1, 0, 0}, {0, 0, 0, "email", 1, 0, 2},   {0, 1, 0, "email", 0, 1, 2},
      {1, 0, 3, "email", 1, 0, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.button) + " from " + std::to_string(r.pdf) + std::to_string(r.rtf) +
                 std::to_string(r.mail));
    p.m_bJobPdf = r.pdf, p.m_bJobRtf = r.rtf, p.m_nJobMailMode = r.mail;
    DestinationDialog d(p, services, 0);
    std::string b = r.button;
    QPushButton* button = b == "printer" ? d.printerButton() : b == "preview" ? d.previewButton()
                                                                              : d.emailButton();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(p.m_bJobPdf, r.wantPdf);
    EXPECT_EQ(p.m_bJobRtf, r.wantRtf);
    EXPECT_EQ(p.m_nJobMailMode, r.wantMail);
  }
  // Titles, the printer in the menu, the first focus.
  p.m_szJobName = "Tiskalo";
  // Two job names give the plain title; any other name is appended to it.
  EXPECT_EQ(DestinationTitle(p), "Select destination");
  p.m_szJobName = "Račun 1734";
  EXPECT_EQ(DestinationTitle(p), "Select destination for Račun 1734");
  p.m_szJobName = "Test";
  EXPECT_EQ(DestinationTitle(p), "Select destination");
  // Start 2 makes the email button the default, and the menu item names the service's default
  // printer.
  DestinationDialog d(p, services, 2);
  EXPECT_EQ(d.printerItem()->text(), "Selected printer: Kyocera");
  EXPECT_TRUE(d.emailButton()->isDefault());
  d.reject();
  EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_F(TiskaloDialogs, DestinationMenuChoosesAnotherPrinter) {
  DestinationDialog d(p, services, 0);
  // The menu item opens the print setup as a modal dialog. This callback runs from that dialog's
  // loop after 50 ms, picks a printer and accepts.
  QTimer::singleShot(50, [] {
    if (auto* setup = dynamic_cast<CPrintDialogMy*>(QApplication::activeModalWidget())) {
      Choose(setup->printers(), "PISAČ");
      setup->accept();
    }
  });
  d.printerItem()->trigger();
  EXPECT_EQ(p.m_szPrinter, "PISAČ");
  // The choice goes into the context and relabels the menu item.
  EXPECT_EQ(d.printerItem()->text(), "Selected printer: PISAČ");
}

TEST_F(TiskaloDialogs, MessagesAreBoxes) {
  // An application object already exists, so Available is true without probing an X display.
  QtGui gui(services);
  bool shown = false;
  QStringList texts = WithModalsClosed([&] { shown = gui.MessageBox("Tiskalo 3.7", "Printer error!"); });
  EXPECT_TRUE(shown);
  EXPECT_EQ(texts, QStringList{"Printer error!"});
}

TEST_F(TiskaloDialogs, PrintSetupListsPrintersAndReadsCopies) {
  CPrintDialogMy d(p, services, "");
  ASSERT_EQ(d.printers()->count(), 3);
  EXPECT_EQ(d.printers()->currentText(), "Kyocera");  // the default, flagged
  EXPECT_TRUE(d.printers()->itemData(0, Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(d.printers()->itemData(1, Qt::FontRole).isValid());
  EXPECT_GT(d.papers()->count(), 5);
  struct Row {
    const char* typed;
    int copies;
  } rows[] = {{"3", 3}, {"0", 1}, {"dva", 1}, {"", 1}, {"40", 40}, {"400", 40}};
  for (const auto& r : rows) {
    CPrintDialogMy one(p, services, "Epson");
    EXPECT_EQ(one.printers()->currentText(), "Epson");
    Type(one.copies(), r.typed);
    one.accept();
    // accept is called directly, so Copies reads the field without a modal loop.
    EXPECT_EQ(one.Copies(), r.copies) << r.typed;
  }
}

TEST_F(TiskaloDialogs, JobPassUsesTheDialogs) {
  QtGui gui(services);
  // Succeeds because an application object already exists; no X connection is needed.
  ASSERT_TRUE(gui.Available());
  test::RecordingRenderer renderer;
  FakeInstanceSignals signals;
  ShellJobHooks hooks(&signals, ParseOptions{}, false);
  // The job hooks reach the dialogs through this Gui.
  hooks.gui = &gui;
  p.m_szInput = dir.File("*.dok");
  HandledFiles handled;

  // "/SEL2": Email turns the printer job into a mailed PDF.
  p.m_bSelectDestination = 1;
  dir.Write("1.dok", "Racun\r\n");
  // The destination dialog opens inside ProcessJobs, and this callback presses Email on it.
  QTimer::singleShot(50, [] {
    if (auto* d = dynamic_cast<DestinationDialog*>(QApplication::activeModalWidget()))
      QTest::mouseClick(d->emailButton(), Qt::LeftButton);
  });
  EXPECT_EQ(ProcessJobs(p, hooks, renderer, handled), 1);
  // One job is rendered as a document and then mailed.
  EXPECT_EQ(renderer.Kinds(), (std::vector<std::string>{"document", "mail"}));
  EXPECT_EQ(p.m_bPdf, 0);  // the choice was for that job only
  EXPECT_EQ(p.m_nMailMode, 0);

  // "/SEL": the print-setup dialog picks the printer and the copies.
  p.m_bSelectDestination = 0;
  p.m_bSelectPrinter = 1;
  dir.Write("2.dok", "Racun\r\n");
  QTimer::singleShot(50, [] {
    if (auto* d = dynamic_cast<CPrintDialogMy*>(QApplication::activeModalWidget())) {
      Choose(d->printers(), "Epson");
      Type(d->copies(), "3");
      d->accept();
    }
  });
  EXPECT_EQ(ProcessJobs(p, hooks, renderer, handled), 1);
  // The second job adds one render call to the two before it, on the chosen printer, and its
  // copies stay in the context.
  ASSERT_EQ(renderer.calls.size(), 3u);
  EXPECT_EQ(renderer.calls.back().printer, "Epson");
  EXPECT_EQ(p.m_nCopies, 3);
}

TEST_F(TiskaloDialogs, AboutListsTheSwitches) {
  // The section holds only key 45, so the texts checked here keep their English.
  Language("HR", "[HR]\n45=Postavke\n");
  AboutDialog d(p);
  EXPECT_EQ(d.windowTitle(), "Tiskalo 3.7");
  // One tree row per usage line: column 0 holds the switch and column 1 its meaning, and a line
  // without a switch sits whole in column 0.
  ASSERT_EQ(d.usage()->topLevelItemCount(), static_cast<int>(UsageLines().size()));
  EXPECT_EQ(d.usage()->topLevelItem(1)->text(0), "/TRAY");
  EXPECT_EQ(d.usage()->topLevelItem(1)->text(1), "show systray icon (run in UI mode)");
  EXPECT_EQ(d.usage()->topLevelItem(40)->text(0), "Filename: file to print. Wildcard * is allowed.");
}

// Every text a user reads in a window: labels, buttons, tabs, items, title.
QStringList VisibleTexts(QWidget& w) {
  QStringList texts{w.windowTitle()};
  // Labels named "data" hold values rather than captions and are skipped, as are buttons reading
  // "..." and empty texts.
  for (auto* l : w.findChildren<QLabel*>())
    if (l->objectName() != "data") texts << l->text();
  for (auto* b : w.findChildren<QAbstractButton*>())
    if (b->text() != "..." && !b->text().isEmpty()) texts << b->text();
  for (auto* t : w.findChildren<QTabWidget*>())
    for (int i = 0; i < t->count(); ++i) texts << t->tabText(i);
  for (auto* a : w.findChildren<QAction*>())
    if (!a->text().isEmpty()) texts << a->text();
  return texts;
}

TEST_F(TiskaloDialogs, TranslationsReachEveryControl) {
  std::string section = "[HR]\n";
  std::vector<int> keys;
  // Keys 22-66 and 1000-1130 are all translated as "HR" plus the key, and 22 and 24 also carry a
  // %s for the job name. For example, 22 becomes "HR22 %s", and the job "Račun 5" gives the title
  // "HR22 Račun 5".
  for (int k = 22; k <= 66; ++k) keys.push_back(k);
  for (int k = 1000; k <= 1130; ++k) keys.push_back(k);
  for (int k : keys) section += std::to_string(k) + "=HR" + std::to_string(k) + (k == 22 || k == 24 ? " %s" : "") + "\n";
  Language("HR", section);
  auto translated = [](QWidget& w) {
    for (const QString& t : VisibleTexts(w))
      EXPECT_TRUE(t.startsWith("HR")) << "untranslated: " << t.toStdString();
  };
  {
    ConfigDialog d(p, services, nullptr);
    translated(d);
    // The output choices are combo items, which VisibleTexts does not collect.
    for (int i = 0; i < d.output->count(); ++i) EXPECT_TRUE(d.output->itemText(i).startsWith("HR"));
  }
  {
    p.m_szJobName = "Račun 5";
    DestinationDialog d(p, services, 0);
    translated(d);
    EXPECT_EQ(d.windowTitle(), "HR22 Račun 5");
  }
  {
    CPrintDialogMy d(p, services, "");
    d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->setText("HR");  // OK keeps its text
    translated(d);
  }
  {
    CPrinting job;
    job.m_bTray = job.m_bResident = 1;
    // A separate job context with the same language, for a resident window in tray mode.
    job.m_pszLanguageIni = p.m_pszLanguageIni;
    job.m_szLanguage = "HR";
    test::RecordingRenderer renderer;
    FakeInstanceSignals signals;
    ShellJobHooks hooks(&signals, ParseOptions{}, false);
    ResidentLoop loop(job, hooks, renderer, services.settingsPath);
    ResidentWindow window(job, loop, services);
    window.Start();
    QStringList items;
    for (auto* a : window.menu()->actions())
      if (!a->isSeparator()) items << a->text();
    // The menu captions come in the order Configure, Disable, About, Exit, from keys 46, 41, 47
    // and 48.
    EXPECT_EQ(items, (QStringList{"HR46", "HR41", "HR47", "HR48"}));
    // Disabling makes PrepareMenu switch the toggle item to key 42.
    job.SetTrayState(1);
    window.PrepareMenu();
    EXPECT_EQ(window.toggleAction()->text(), "HR42");
  }
  // A section without the keys: every caption reads "---".
  Language("DE", "[DE]\n");
  ConfigDialog d(p, services, nullptr);
  // Control captions fall back to "---" when the language section lacks their key.
  EXPECT_EQ(d.windowTitle(), "---");
  EXPECT_EQ(d.silent->text(), "---");
  EXPECT_EQ(d.tabs->tabText(0), "Options");  // message texts keep their English
}

}  // namespace
}  // namespace tiskalo::shell::ui
