// Light-bar menus, the alert box, yes/no prompts and the list choice, driven
// by scripted keys on the headless console.
#include "zolt/core/platform/console/menu.h"

#include <gtest/gtest.h>

#include "zolt/core/platform/console/alert.h"
#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/list_choice.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/text/codepage.h"

namespace zolt::platform::console {
namespace {

// The menus, the screen and the alerts take CP852 text, so each UTF-8 literal that holds a
// national letter goes through this first.
std::string t(const char* utf8) { return cp::utf8ToCp852(utf8); }

// Four items in one column from row 7, column 5, each 13 cells wide, as the attribute checks below
// read them; only the second carries a message.
std::vector<MenuItem> mainMenu() {
  auto items = columnMenu(7, 5, {t("Adresar"), t("Skladište"), t("Fakture"), t("Kraj")}, 13);
  items[1].message = t("Robno");
  return items;
}

// Each row runs on a fresh kit. initial is the 1-based starting item, and a chosen of 0 means Esc.
// Up from item 1 stays put without wrap and reaches Kraj with it; Right moves like Down, so End
// Home Right gives 2; PgDn takes the current item; a letter in either case picks the item it
// begins; an initial of 9 starts on item 1.
TEST(Menu, MovesAndChooses) {
  struct Row { const char* keys; bool wrap; int initial; int chosen; };
  const Row rows[] = {
      {"Enter", false, 1, 1},          {"Down Down Enter", false, 1, 3},
      {"Up Enter", false, 1, 1},       {"Up Enter", true, 1, 4},
      {"Down Enter", true, 4, 1},      {"Down Enter", false, 4, 4},
      {"End Home Right Enter", false, 3, 2},
      {"PgDn", false, 2, 2},           {"Esc", false, 3, 0},
      {"f", false, 1, 3},              {"K", false, 1, 4},  {"š", false, 1, 0},
      {"Enter", false, 9, 1},
  };
  for (const Row& r : rows) {
    TestKit kit;
    kit.console().settings().wrap = r.wrap;
    // type sends the letter as text, not as a key name; since it picks nothing, only the Esc after
    // it ends the menu.
    if (std::string_view(r.keys) == "š") kit.type("š").keys("Esc");  // no item begins with it
    else kit.keys(r.keys);
    EXPECT_EQ(menuChoose(kit.console(), mainMenu(), r.initial), r.chosen) << r.keys;
    EXPECT_TRUE(kit.scriptDone()) << r.keys;
  }
}

// With the colours W/B,N/W the checks expect the bar in 0x70 and the other items in 0x17. Robno
// has five letters, so when centred on 80 columns it starts at (80 - 5) / 2 = 37; Fakture has no
// message, so moving onto it blanks row 24 again.
TEST(Menu, HighlightAndMessageFollowTheBar) {
  TestKit kit;
  Console& c = kit.console();
  c.setColour("W/B,N/W");
  c.settings().messageRow = 24;
  c.settings().messageCentre = true;
  kit.expectAttr(7, 5, 13, 0x70).expectAttr(8, 5, 13, 0x17).expectRow(24, "")
      .keys("Down")
      .expectAttr(7, 5, 13, 0x17).expectAttr(8, 5, 13, 0x70).expectRowContains(24, "Robno")
      .check("message centred", [](const Screen& s) { return s.cell(24, 37).ch == 'R' ? "" : "not centred"; })
      .keys("Down")
      .expectRow(24, "")
      .keys("Esc");
  EXPECT_EQ(menuChoose(c, mainMenu()), 0);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  EXPECT_EQ(kit.screen().rowText(8).substr(0, 19), "     Skladište    ");
}

// F1 goes to its handler, which sees the call site handed to menuChoose, and the bar does not
// move, so Down Enter then chooses 2.
TEST(Menu, HotKeysWorkWhileTheMenuWaits) {
  TestKit kit;
  Console& c = kit.console();
  std::string seen;
  c.hotKeys().bind(keys::kF1, [&](HotKeyCall& call) { seen = call.site.routine; });
  kit.keys("F1 Down Enter");
  EXPECT_EQ(menuChoose(c, mainMenu(), 1, {"MAIN", 10, ""}), 2);
  EXPECT_EQ(seen, "MAIN");
}

// Items stand on row 22 at columns 26, 35 and 44. No wrap is set, so the third Right stays on item
// 3.
TEST(Menu, ItemsOnOneRow) {
  TestKit kit;
  auto items = rowMenu(22, {{26, "Prikaz"}, {35, t(">Pisač")}, {44, ">PDF"}});
  kit.keys("Right Right Right Enter");
  EXPECT_EQ(menuChoose(kit.console(), items), 3);
  EXPECT_EQ(kit.screen().rowText(22).substr(26, 6), "Prikaz");
}

// The row of # puts text under the box, so an equal saveAll afterwards shows the alert put back
// what it covered. The ; splits the text into two lines.
TEST(Alert, ShowsLinesAndButtonsAndRestoresTheScreen) {
  TestKit kit;
  Console& c = kit.console();
  c.say(12, 0, std::string(80, '#'));
  std::string before = kit.screen().saveAll();
  kit.check("box", [](const Screen& s) {
       std::string d = s.dump();
       for (const char* want : {" PROGRAM JE VEC POKRENUT! ", "drugi red", "U redu", "Odustani", "┌", "┘"})
         if (d.find(want) == std::string::npos) return std::string("missing ") + want;
       return std::string();
     })
      .keys("Right Enter");
  EXPECT_EQ(alertBox(c, " PROGRAM JE VEC POKRENUT! ;drugi red", {"U redu", "Odustani"}), 2);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  EXPECT_EQ(kit.screen().saveAll(), before);
}

// A whole scenario against a golden screen: frame, menu, message and alert.
TEST(Alert, GoldenScreenOverAMenu) {
  // The check runs while the alert opened by F2 stands over the menu, whose bar is on its second
  // item; the first Esc closes the alert and the second leaves the menu with 0.
  TestKit kit;
  Console& c = kit.console();
  c.settings().messageRow = 23;
  c.settings().messageCentre = true;
  c.box(0, 0, 24, 79, kFrameDouble);
  c.say(1, 2, t("Nacionalna slova: ČĆĐŠŽ čćđšž"));
  auto items = mainMenu();
  c.hotKeys().bind(keys::kF2, [&](HotKeyCall&) {
    alertBox(c, t("Zaista želite izaći?;Podaci su spremljeni."), {"Da", "Ne"});
  });
  kit.keys("Down F2")
      .check("golden",
             [](const Screen& s) {
               return compareWithGolden(s.dump(), std::string(ZOLT_SOURCE_DIR) +
                                                      "/zolt/core/platform/console/tests/golden/alert_over_menu.txt");
             })
      .keys("Esc Esc");
  EXPECT_EQ(menuChoose(c, items), 0);
  EXPECT_TRUE(kit.report().empty()) << kit.report()[0];
}

// Enter takes the first button and Esc gives 0. Tab moves right, and Left from the first button
// goes round to the last. A letter picks the button it begins, so o gives Odustani and N gives Ne,
// while x matches nothing and is ignored.
TEST(Alert, KeysChooseButtons) {
  struct Row { const char* keys; int chosen; };
  const Row rows[] = {{"Enter", 1}, {"Esc", 0}, {"Tab Tab Enter", 3}, {"Left Enter", 3},
                      {"o", 2}, {"N", 3}, {"x Enter", 1}};
  for (const Row& r : rows) {
    TestKit kit;
    kit.keys(r.keys);
    EXPECT_EQ(alertBox(kit.console(), "Pitanje", {"Da", "Odustani", "Ne"}), r.chosen) << r.keys;
  }
}

// Forty lines of 120 characters are more than the screen holds in either direction; Enter must
// still choose the first button.
TEST(Alert, OverlongTextStaysOnTheScreen) {
  TestKit kit;
  kit.keys("Enter");
  std::string many;
  for (int i = 0; i < 40; ++i) many += std::string(120, 'x') + ";";
  EXPECT_EQ(alertBox(kit.console(), many), 1);
}

// A line wider than the box is broken at a blank, not cut: every word shows.
TEST(Alert, ALineWiderThanTheBoxIsBrokenAtABlank) {
  const std::string line =
      "Nisu dovrsena prekinuta knjizenja: obracuna utrska 12345-12399 (MALOPROD) dovrsit ce se pri iducem otvaranju.";
  const std::vector<std::string> rows = wrapLine(line, 74);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0] + " " + rows[1], line);
  EXPECT_LE(rows[0].size(), 74u);
  EXPECT_EQ(wrapLine(std::string(100, 'x'), 74), (std::vector<std::string>{std::string(74, 'x'), std::string(26, 'x')}));
  EXPECT_EQ(wrapLine("kratko", 74), std::vector<std::string>{"kratko"});

  TestKit kit;
  kit.check("both parts in the box", [&](const Screen& s) {
       const std::string d = s.dump();
       for (const std::string& r : rows)
         if (d.find(r) == std::string::npos) return "missing \"" + r + "\":\n" + d;
       return std::string();
     })
      .keys("Enter");
  EXPECT_EQ(alertBox(kit.console(), line), 1);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

// The yes/no bar: the arrows go by where the answers stand and never wrap
// round (menus here wrap, as the programs set them), whichever is proposed.
TEST(YesNo, ArrowsGoByWhereTheAnswersStand) {
  // Da stands at column 50 and Ne at 55. Right and Down go towards Ne; Left, Up and Home go
  // towards Da; both stop at the ends even with wrap on. PgDn takes the lit answer, d and n answer
  // at once, x is ignored, and Esc gives no answer.
  struct Row { bool yesProposed; const char* keys; std::optional<bool> answer; };
  const Row rows[] = {
      {true, "Enter", true},         {true, "Right Enter", false},      {true, "Right Right Enter", false},
      {true, "Left Enter", true},    {true, "Right Left Enter", true},  {true, "Down PgDn", false},
      {true, "End Home Enter", true}, {true, "n", false},               {true, "x Right D", true},
      {true, "Esc", std::nullopt},   {false, "Enter", false},           {false, "Right Enter", false},
      {false, "Left Enter", true},   {false, "Left Left Enter", true},  {false, "Up Enter", true},
      {false, "d", true},            {false, "Left N", false},          {false, "Esc", std::nullopt},
  };
  for (const Row& r : rows) {
    TestKit kit;
    kit.console().settings().wrap = true;
    kit.keys(r.keys);
    const std::optional<bool> got =
        askYesNo(kit.console(), {.row = 22, .yesCol = 50, .noCol = 55, .yesProposed = r.yesProposed});
    EXPECT_EQ(got, r.answer) << r.keys << (r.yesProposed ? " (Da proposed)" : " (Ne proposed)");
    EXPECT_TRUE(kit.scriptDone()) << r.keys;
  }
}

// The highlighted answer is the one Enter takes, in the screen's own spelling.
TEST(YesNo, HighlightsTheAnswerEnterTakes) {
  // No yesProposed is given and the first checks find DA lit, so Da is proposed; Right moves the
  // light to NE before Enter takes it.
  TestKit kit;
  const Attr plain = kit.console().standardAttr(), lit = kit.console().enhancedAttr();
  kit.expectAttr(23, 64, 2, lit).expectAttr(23, 68, 2, plain).expectRowContains(23, "DA  NE");
  kit.keys("Right").expectAttr(23, 64, 2, plain).expectAttr(23, 68, 2, lit).keys("Enter");
  EXPECT_EQ(askYesNo(kit.console(), {.row = 23, .yesCol = 64, .noCol = 68, .yes = "DA", .no = "NE"}), false);
  EXPECT_TRUE(kit.failures().empty()) << kit.dump();
  EXPECT_TRUE(kit.scriptDone());
}

// The window spans rows 9 to 13, five items, so PgDn from item 1 lands on 6. Up at the first item
// and Down at the last stay put.
TEST(ListChoice, ScrollsAndChooses) {
  std::vector<std::string> items;
  for (int i = 1; i <= 30; ++i) items.push_back("Tvrtka " + std::to_string(i));
  struct Row { const char* keys; int chosen; };
  const Row rows[] = {{"Enter", 1},        {"Down Down Enter", 3}, {"PgDn Enter", 6},  {"End Enter", 30},
                      {"End Up Enter", 29}, {"Ctrl+PgDn Ctrl+PgUp Enter", 1},        {"Esc", 0},
                      {"Up Enter", 1},      {"End Down Enter", 30}};
  for (const Row& r : rows) {
    TestKit kit;
    kit.keys(r.keys);
    EXPECT_EQ(listChoice(kit.console(), 9, 8, 13, 31, items).chosen, r.chosen) << r.keys;
  }
}

TEST(ListChoice, WindowShowsTheCurrentItem) {
  std::vector<std::string> items;
  for (int i = 1; i <= 30; ++i) items.push_back("Tvrtka " + std::to_string(i));
  TestKit kit;
  kit.console().setColour("W/N,N/W");
  // After End, item 30 sits on the bottom window row and item 26 on the top one, drawn from column
  // 8, and the bar covers the 24 columns from 8 to 31.
  kit.keys("End").expectRow(13, "        Tvrtka 30").expectAttr(13, 8, 24, 0x70).expectRow(9, "        Tvrtka 26")
      .keys("Enter");
  EXPECT_EQ(listChoice(kit.console(), 9, 8, 13, 31, items).chosen, 30);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST(ListChoice, SkipsItemsThatCannotBeChosen) {
  TestKit kit;
  std::vector<std::string> items = {"a", "b", "c", "d"};
  // The predicate gets 1-based indices and rules out items 1 and 2. The list ends on 3 because Up
  // stops there: nothing above it can be chosen.
  ListSource src{[&] { return 4; }, [&](int i) { return items[static_cast<std::size_t>(i - 1)]; },
                 [](int i) { return i != 2 && i != 1; }};
  kit.keys("Down Up Up Enter");
  EXPECT_EQ(listChoice(kit.console(), 0, 0, 3, 10, src).chosen, 3);
}

TEST(ListChoice, HandlerLeavesGoesOnOrRedraws) {
  TestKit kit;
  std::vector<std::string> items = {"Adresar 1", "Adresar 2"};
  std::vector<int> seen;
  // The handler sees Ins, F2 and Enter but not End, so the moving keys stay with the list. Redraw
  // makes the list count its items again, which is why End then reaches the item that Ins added.
  auto handler = [&](ListEvent& e) {
    seen.push_back(e.key);
    if (e.key == keys::kIns) {
      items.push_back("Adresar 3");
      return ListAction::Redraw;
    }
    if (e.key == keys::kEnter || e.key == keys::kEsc) return ListAction::Leave;
    return ListAction::Continue;
  };
  kit.keys("Ins F2 End Enter");
  ListResult r = listChoice(kit.console(), 5, 5, 10, 20, items, 1, handler);
  EXPECT_EQ(r.chosen, 3);  // the item added by the handler can be reached after the redraw
  EXPECT_EQ(r.key, keys::kEnter);
  EXPECT_EQ(seen, (std::vector<int>{keys::kIns, keys::kF2, keys::kEnter}));
  // Leave on Esc gives chosen 0, while current still reports the item the bar was on, here the
  // starting item 2.
  kit.keys("Esc");
  r = listChoice(kit.console(), 5, 5, 10, 20, items, 2, handler);
  EXPECT_EQ(r.chosen, 0);
  EXPECT_EQ(r.current, 2);
}

TEST(ListChoice, EmptyListReturnsAtOnce) {
  TestKit kit;
  EXPECT_EQ(listChoice(kit.console(), 0, 0, 5, 5, std::vector<std::string>{}).chosen, 0);
}

}  // namespace
}  // namespace zolt::platform::console
