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

#include "zolt/core/session.h"
#include "zolt/core/tests/demo_fixture.h"
#include "zolt/modules/backoffice.h"

namespace zolt::core::testing {
namespace {

namespace con = platform::console;
namespace fs = std::filesystem;

struct ScreenCase {
  const char* golden;  // file in golden/
  const char* why;
  // Steps after the login: "k:<key names>" or "t:<typed text>".
  std::vector<std::string> steps;
  const char* planted = nullptr;  // bytes of a last-document file 0.dok in the working folder
};

class Screens : public DemoTest {
 protected:
  void SetUp() override {
    DemoTest::SetUp();
    modules::registerBackOfficeModules();
  }
  // Runs the program through `c`'s steps; the picture at the end must be its golden one.
  void walk(const ScreenCase& c) {
    if (c.planted) std::ofstream(dir_ / "0.dok", std::ios::binary) << c.planted;
    kit().keys("Enter").type("ANA").keys("Enter").type("ana1").keys("Enter");
    for (const std::string& s : c.steps) {
      if (s.rfind("k:", 0) == 0) kit().keys(s.substr(2));
      else kit().type(s.substr(2));
    }
    const std::string golden = std::string(ZOLT_SOURCE_DIR) + "/zolt/modules/tests/golden/" + c.golden;
    kit().check(c.golden, [golden](const con::Screen& s) { return con::compareWithGolden(s.dump(), golden); });
    try {
      (void)MAIN();
      ADD_FAILURE() << "the program ended before the screen";
    } catch (const con::ScriptExhausted&) {
    }
    expectScriptClean();
  }
};

TEST_F(Screens, DrawnAsTheirPictures) {
  // Menus remember their item between runs in one process: Home and End first.
  const std::vector<std::string> toInvoice = {"k:Down Down Down Enter", "k:Home Enter", "k:Enter"};
  auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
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
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(std::string(c.golden) + ": " + c.why);
    walk(c);
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace zolt::core::testing
