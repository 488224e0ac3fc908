// screens_test.cpp - screens of the back office drawn as their pictures: each
// case runs the whole program (MAIN with every module) headless on a fresh
// copy of the test demo, walks to one screen by scripted keys and compares
// the 80x25 picture with its golden file in golden/ (ZOLT_UPDATE_GOLDEN=1
// rewrites them; review the change).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zolt/core/platform/values/dates.h"
#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/modules/backoffice.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;

// One screen to reach and check. The cases below fill it by position, so the fourth value given is
// `planted` and the fifth is `colours`; a case that only needs colours still has to pass nullptr
// for `planted`.
struct ScreenCase {
  const char* golden;  // file in golden/
  // Shown next to the golden file's name by SCOPED_TRACE, so a failing picture says what it
  // guards.
  const char* why;
  // Steps after the login: "k:<key names>" or "t:<typed text>".
  std::vector<std::string> steps;
  // Written with operator<< on a char pointer, so the bytes end at the first NUL; nullptr plants
  // nothing.
  const char* planted = nullptr;  // bytes of a last-document file 0.dok in the working folder
  // Cells whose colour matters too (a highlighted label, a menu's bar): row, column, length, attribute.
  struct Cells {
    int row, col, length;
    con::Attr attr;
  };
  // Defaults to empty, so a case that compares only text can leave it out.
  std::vector<Cells> colours = {};
};

class Screens : public DemoTest {
 protected:
  void SetUp() override {
    // The demo fixture is set up before the back-office modules are registered; the test body
    // repeats this pair between cases.
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
  }
  // Runs the program through `c`'s steps; the picture at the end must be its golden one.
  void walk(const ScreenCase& c) {
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before the login keys are queued.
    if (c.planted) std::ofstream(dir_ / "0.dok", std::ios::binary) << c.planted;
    // Every case starts from the same login as ANA; the steps begin at the main menu.
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    for (const std::string& s : c.steps) {
      // rfind at position 0 is a prefix test. Any step without "k:" is typed after its first two
      // characters are dropped, so every step must start with "k:" or "t:". For example, "t:1001"
      // types 1001.
      if (s.rfind("k:", 0) == 0) kit().keys(s.substr(2));
      else kit().type(s.substr(2));
    }
    // Queued after all the steps, so the colours and the picture are taken from the screen the
    // last step leaves.
    for (const ScreenCase::Cells& a : c.colours) kit().expectAttr(a.row, a.col, a.length, a.attr);
    // Built from ZOLT_SOURCE_DIR, so the pictures are read from the source tree, whatever the
    // build folder is.
    const std::string golden = std::string(ZOLT_SOURCE_DIR) + "/zolt/modules/tests/golden/" + c.golden;
    // compareWithGolden follows the same convention as the other checks: an empty string means a
    // match, and anything else is the failure message.
    kit().check(c.golden, [golden](const con::Screen& s) { return con::compareWithGolden(s.dump(), golden); });
    // The walk ends at the screen, not at the end of the program: MAIN is expected to run until
    // the kit has no keys left and throws ScriptExhausted. A normal return means the program quit
    // before it reached the screen.
    try {
      (void)MAIN();
      ADD_FAILURE() << "the program ended before the screen";
    } catch (const con::ScriptExhausted&) {
    }
    expectScriptClean();
  }
};

// All cases run in one test, one after another; SCOPED_TRACE tells them apart in the failure
// output.
TEST_F(Screens, DrawnAsTheirPictures) {
  // The date ranges' "do:" defaults to today: the pictures were drawn on this day.
  struct PinnedToday {
    // Today is pinned to the day the pictures show. The destructor sets it with 0 when the test
    // ends, including after a failed assertion, because `pinned` leaves scope either way.
    PinnedToday() { platform::dates::setToday(platform::dates::fromYmd(2026, 12, 16)); }
    ~PinnedToday() { platform::dates::setToday(0); }
  } pinned;
  // Menus remember their item between runs in one process: Home and End first.
  const std::vector<std::string> toInvoice = {"k:Down Down Down Enter", "k:Home Enter", "k:Enter"};
  // Takes its first list by value and appends the second. For example, then(partners, {"k:Enter"})
  // gives {"k:Home Enter", "k:Enter"}.
  auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Each module from the main menu, its bar put on the item first.
  const std::vector<std::string> partners = {"k:Home Enter"}, warehouse = {"k:Home Down Enter"},
                                 receipts = {"k:Home Down Down Enter"}, invoices = {"k:Home Down Down Down Enter"},
                                 documentsMenu = {"k:Home Down Down Down Down Enter"},
                                 retail = {"k:Home Down Down Down Down Down Enter"},
                                 service = {"k:Home Down Down Down Down Down Down Down Enter"};
  // Each case is walked on its own fixture. Menus still keep their bar position within the
  // process, so the steps put the bar with Home or End before moving it.
  const ScreenCase cases[] = {
      {"partner_card.txt", "contact values beside their labels, the notes rule in code page 852",
       then(toInvoice, {"t:120", "k:Enter"})},
      {"footer_prompt.txt", "the partner choice bar gone under the footer-code prompt",
       then(toInvoice, {"t:120", "k:Enter", "k:Enter", "k:Enter Enter Enter Enter Enter Enter Enter Enter Enter Enter",
                        "k:PgDn", "t:1001", "k:Enter Enter Enter Enter Enter Enter Enter", "k:Esc",
                        "k:Enter Enter Enter Enter"})},
      {"partner_files.txt", "the list's heading over the picture's title", {"k:Enter", "k:Home Down Down Down Down Enter"}},
      {"restore.txt", "the drive choice inside its frame", {"k:Up Up Enter", "k:End Enter"}},
      {"last_document_missing.txt", "the row-24 message alone on its row", {"k:Up Up Enter", "k:Home Down Down Down Down Down Down Down Down Enter"}},
      {"viewer_printer_codes.txt", "printer codes (SI, DC2) take no cell in the viewer",
       {"k:Up Up Enter", "k:Home Down Down Down Down Down Down Down Down Enter", "k:Enter"},
       "\x0f" "Prvi redak sa\xa7" "eto\r\n" "\x12" "Drugi redak\r\n"},
      {"notice_closed.txt", "the main menu whole again after a module's menu",
       {"k:Down Down Down Down Down Down Enter", "k:Esc"}},
      {"vat_forms_menu.txt", "the forms menu over the VAT menu, each at its columns",
       {"k:Down Down Down Down Down Down Enter", "k:Down Down Enter"}},
      {"notice_documents.txt", "\"Dokumenti\" opens its first menu over a whole main menu",
       {"k:Down Down Down Down Enter", "k:Enter"}},
      {"partner_phone_list_output.txt", "the order box gone from rows 22-24 under the output menu",
       then(partners, {"k:Home Down Down Enter", "k:Enter", "k:Enter"})},
      {"returns_outgoing.txt", "no right edge of the direction box beside the returns menu",
       then(documentsMenu, {"k:Home Down Down Enter", "k:Enter"})},
      {"returns_incoming.txt", "the same for incoming returns", then(documentsMenu, {"k:Home Down Down Enter", "k:Down Enter"})},
      {"trade_book_dates.txt", "no right edge of the choice box beside the trade book's dates",
       then(retail, {"k:Home Down Enter", "k:Enter"})},
      {"invoice_quantity_recap.txt", "both boxes of the quantity recapitulation closed on row 24",
       then(invoices, {"k:Home Down Down Down Down Down Down Down Down Down Enter", "k:Enter Enter"})},
      {"consignment_list.txt", "the consignment list's boxes closed on row 24",
       then(warehouse, {"k:Home Down Down Enter", "k:Home Down Down Down Down Down Down Down Down Down Down Enter",
                        "k:Enter Enter"})},
      {"service_menu.txt", "the service box ends on row 22, inside the outer frame", service},
      {"part_trade_book.txt", "the description's whole label before its field", then(retail, {"k:Home Down Down Enter"})},
      {"cancelled_receipts_choice.txt", "the cancelled receipts' choice under its own title",
       then(retail, {"k:Home Down Down Down Enter", "k:Down Down Down Down Down Enter"})},
      {"takings_print.txt", "the past day's takings form says it only prints",
       then(retail, {"k:Home Down Down Down Enter", "k:Down Down Down Down Enter"})},
      {"transfer_list.txt", "the date defaults shown while the cursor is on the first number",
       then(warehouse, {"k:Home Down Down Down Down Down Down Enter", "k:Down Down Down Enter"})},
      {"supplier_payments_recap.txt", "the payments recapitulation titled as such",
       then(receipts, {"k:Home Down Down Down Down Enter", "k:Down Down Enter"})},
      {"receipt_copy_number.txt", "nothing of the copy question before the new number's prompt",
       then(receipts, {"k:Home Down Down Down Down Down Down Down Enter", "k:Enter", "k:Enter", "k:Enter"})},
      {"receipt_delete_question.txt", "nothing of the storno question before the deletion's",
       then(receipts, {"k:Home Down Down Down Down Down Down Down Down Enter", "k:Enter", "k:Enter"})},
      {"invoice_payment_ranges.txt", "a blank between the first date and \"do:\"",
       then(invoices, {"k:Home Down Down Down Down Down Enter", "k:Enter"})},
      {"levelling_print_ranges.txt", "a blank after \"od\" and before \"do:\" and \"+/-\"",
       then(warehouse, {"k:Home Down Down Down Down Enter", "k:Down Down Enter"})},
      {"counters.txt", "the last counters' labels lined up with the others", then(service, {"k:Home Down Down Down Down Down Down Enter"})},
      {"reconciliation_password.txt", "\"Lozinka:\" highlighted (W+/N), the input right after it",
       then(warehouse, {"k:Home Down Down Down Down Down Down Down Down Enter", "k:Home Down Down Enter"}),
       nullptr,
       {{18, 52, 8, 0x0F}, {18, 60, 3, 0x70}}},
      {"kiosk_export_done.txt", "the wait notice gone when the kiosk export ends",
       then(warehouse, {"k:Home Down Down Down Down Down Down Down Down Enter", "k:End Enter"})},
      {"invoice_payments_bar.txt", "the payments menu's bar back on the item last run",
       then(invoices, {"k:Home Down Down Down Down Down Enter", "k:Down Down Down Enter", "k:Esc"}),
       nullptr,
       {{18, 47, 21, 0x70}}},
  };
  // TearDown and SetUp between cases give each case a fresh demo and registration. The last SetUp
  // is paired with the TearDown that the test framework runs after the body.
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(std::string(c.golden) + ": " + c.why);
    walk(c);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace zolt::core::testing
