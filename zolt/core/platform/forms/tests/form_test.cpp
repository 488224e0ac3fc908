// Entry forms driven by scripted keys: pictures to stored values, confirm,
// navigation, validation, hot keys and messages for values that are refused.
#include "zolt/core/platform/forms/form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zolt/core/platform/console/keys.h"
#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"

namespace zolt::platform::forms {
namespace {

namespace k = console::keys;
using console::TestKit;

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Insert mode is set by a free function, not on the kit, so it lasts beyond one form; putting
    // it back to overwrite here stops one test's Ins from turning the next test's typing into
    // insertion.
    setInsertMode(false);
    // With confirm off, a field that fills up is left without Enter. The picture cases rely on
    // this ("then Enter, unless the field filled up").
    kit.console().settings().confirm = false;
  }
  // Edits one value at (5, 10) with the script already queued.
  Value editOne(Value v, std::string_view picture, FormResult* result = nullptr) {
    // The form edits a binding onto the local copy v, so the value returned below is what the form
    // stored, not the argument passed in.
    Form form(kit.console());
    form.add(5, 10, bindValue("M_X", v), std::string(picture));
    const FormResult r = form.run();
    // The result is optional; callers that only need the stored value pass nothing.
    if (result) *result = r;
    return v;
  }
  TestKit kit;
};

TEST_F(FormTest, PicturesTurnTypedKeysIntoStoredValues) {
  const auto d = [](int y, int m, int dd) { return Value::date(dates::fromYmd(y, m, dd)); };
  // Worked examples: "literals stored" keeps the template hyphen, so 1234 becomes "12-34", while
  // the @R case stores "1234". "without K overwrites" replaces only the first position of "OLD  ",
  // giving "NLD  ". "date" reads 010224 as day, month and two-digit year, giving 2024-02-01, and
  // 311299 lands in 1999.
  const struct {
    const char* what;
    Value initial;
    const char* picture;
    const char* typed;  // then Enter, unless the field filled up
    Value expected;
  } cases[] = {
      {"upper-case function", Value::character("     "), "@!", "abc", Value::character("ABC  ")},
      {"template !", Value::character("    "), "!X!X", "abcd", Value::character("AbCd")},
      {"9 refuses letters", Value::character("    "), "9999", "20a24", Value::character("2024")},
      {"A refuses digits", Value::character("   "), "AAA", "a1bc", Value::character("abc")},
      {"N letters and digits", Value::character("   "), "NNN", "a-1b", Value::character("a1b")},
      {"literals stored", Value::character("     "), "99-99", "1234", Value::character("12-34")},
      {"@R keeps literals out", Value::character("    "), "@R 99-99", "1234", Value::character("1234")},
      {"K clears on the first key", Value::character("OLD  "), "@K", "N", Value::character("N    ")},
      {"without K overwrites", Value::character("OLD  "), "", "N", Value::character("NLD  ")},
      {"K and ! together", Value::character("abc"), "@K!", "x", Value::character("X  ")},
      {"number replaces on first key", Value::number(55, 6, 0), "", "12", Value::number(12, 6, 0)},
      {"negative with decimals", Value::number(0, 10, 2), "-999999.99", "-12.5", Value::number(-12.5, 10, 2)},
      {"separators", Value::number(1234.5, 14, 2), "999,999,999.99", "1234567.89",
       Value::number(1234567.89, 14, 2)},
      {"European decimals", Value::number(0, 8, 2), "@E 9999.99", "12,75", Value::number(12.75, 8, 2)},
      {"decimals only", Value::number(3, 5, 2), "99.99", ".5", Value::number(0.5, 5, 2)},
      {"date", Value::date(0), "", "010224", d(2024, 2, 1)},
      {"date epoch", Value::date(0), "", "311299", d(1999, 12, 31)},
      {"logical D", Value::logical(false), "", "d", Value::logical(true)},
      {"logical N after a refused key", Value::logical(true), "", "xn", Value::logical(false)},
      {"logical Y", Value::logical(false), "", "Y", Value::logical(true)},
      {"yes/no letter in text", Value::character(" "), "Y", "qd", Value::character("D")},
  };
  for (const auto& c : cases) {
    // Each case gets its own TestKit, so no unread keys, settings or failures carry over from one
    // case to the next.
    TestKit local;
    local.console().settings().confirm = false;
    // Enter is queued after every case's typing, even where the field fills up first.
    local.type(c.typed).keys("Enter");
    Value v = c.initial;
    Form form(local.console());
    form.add(5, 10, bindValue("M_X", v), c.picture);
    form.run();
    // ASSERT stops at a type mismatch, because comparing num() or text() across different types
    // would mean nothing.
    ASSERT_EQ(v.type(), c.expected.type()) << c.what;
    // Each value is compared through its own type's accessor. Numbers use EXPECT_DOUBLE_EQ because
    // values such as 1234567.89 come from parsed decimals.
    if (v.isNumber()) EXPECT_DOUBLE_EQ(v.num(), c.expected.num()) << c.what;
    else if (v.isDate()) EXPECT_EQ(v.day(), c.expected.day()) << c.what;
    else if (v.isLogical()) EXPECT_EQ(v.flag(), c.expected.flag()) << c.what;
    else EXPECT_EQ(v.text(), c.expected.text()) << c.what;
    EXPECT_TRUE(local.failures().empty()) << c.what;
  }
}

// A number's first digit, sign or point typed at its start replaces the
// proposal, wherever the cursor was moved before; elsewhere, or once the text
// was edited, a key overwrites its position.
TEST_F(FormTest, KeysOverANumberProposal) {
  // Worked examples: "edited, then Home" types 12, which replaces 24, then Home and 3 overwrite
  // the first digit, giving 32. "Del first edits" counts Del as an edit, so the later 7 at Home
  // overwrites the 2 and gives 74. "End overwrites the last digit" and "point then digits" queue
  // no Enter, because the last position fills the field and, with confirm off, ends it.
  const struct {
    const char* what;
    Value proposal;
    const char* picture;
    const char* script;  // key names, "'" before typed text
    double expected;
  } cases[] = {
      {"digits", Value::number(24), "99999", "'23 Enter", 23},
      {"sign", Value::number(24), "99999", "'-5 Enter", -5},
      {"point", Value::number(24, 6, 2), "999.99", "'.5 Enter", 0.5},
      {"point then digits", Value::number(24, 6, 2), "999.99", "'7.25", 7.25},
      {"Home first", Value::number(24), "99999", "Home '23 Enter", 23},
      {"Left first", Value::number(24), "99999", "Left '23 Enter", 23},
      {"Right and back", Value::number(24), "99999", "Right Left '23 Enter", 23},
      {"Backspace at the start", Value::number(24), "99999", "Backspace '23 Enter", 23},
      {"Right, Backspace of a blank", Value::number(24), "99999", "Right Backspace '23 Enter", 23},
      {"Ctrl+Y", Value::number(24), "99999", "Ctrl+Y '23 Enter", 23},
      {"cursor moved on", Value::number(24), "99999", "Right '9 Enter", 924},
      {"End overwrites the last digit", Value::number(24), "99999", "End '5", 25},
      {"edited, then Home", Value::number(24), "99999", "'12 Home '3 Enter", 32},
      {"Del first edits", Value::number(24), "99999", "End Left Del Home '7 Enter", 74},
      {"Enter keeps the proposal", Value::number(24), "99999", "Enter", 24},
      {"decimals, Home", Value::number(1234.5, 14, 2), "999,999,999.99", "Home '99.9 Enter", 99.9},
  };
  for (const auto& c : cases) {
    TestKit local;
    local.console().settings().confirm = false;
    std::string script = c.script;
    // Walks the space-separated words; end + 1 past the final word stops the loop.
    for (std::size_t from = 0; from < script.size();) {
      std::size_t end = script.find(' ', from);
      if (end == std::string::npos) end = script.size();
      const std::string word = script.substr(from, end - from);
      // A leading apostrophe marks typed text; it is stripped before typing. Any other word is a
      // key name.
      if (word[0] == '\'') local.type(word.substr(1));
      else local.keys(word);
      from = end + 1;
    }
    Value v = c.proposal;
    Form form(local.console());
    form.add(5, 10, bindValue("M_X", v), c.picture);
    form.run();
    EXPECT_DOUBLE_EQ(v.num(), c.expected) << c.what;
    // scriptDone requires every queued key to have been read, so a field that ended early or late
    // also fails here.
    EXPECT_TRUE(local.scriptDone()) << c.what;
  }
}

// A date that may not be left blank refuses Ctrl+Y (and a blank proposal)
// with "Neispravan datum"; an ordinary date field takes the blank.
TEST_F(FormTest, ARequiredDateIsNeverLeftBlank) {
  const DayNumber day = dates::fromYmd(2026, 12, 15);
  // After Ctrl+Y and Enter, the row 0 message must appear; a valid date is then typed so the form
  // can end. This shows the blank was refused rather than stored.
  kit.keys("Ctrl+Y Enter").expectRowContains(0, "Neispravan datum").type("010226").keys("Enter");
  Value v = Value::date(day);
  Form form(kit.console());
  // required() is what forbids the blank; the @D picture alone allows it, as the third form below
  // shows.
  form.add(5, 10, bindValue("M_DAT", v), "@D").required();
  form.run();
  EXPECT_EQ(v.day(), dates::fromYmd(2026, 2, 1));
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];

  TestKit blank;
  // A blank proposal (day 0) left with a bare Enter is refused the same way, so the check runs on
  // leaving even when nothing was typed.
  blank.keys("Enter").expectRowContains(0, "Neispravan datum").type("311226").keys("Enter");
  Value w = Value::date(0);
  Form required(blank.console());
  required.add(5, 10, bindValue("M_DAT", w), "@D").required();
  required.run();
  EXPECT_EQ(w.day(), dates::fromYmd(2026, 12, 31));
  EXPECT_TRUE(blank.failures().empty()) << blank.failures()[0];

  TestKit optional;
  // The same keys without required() store the empty date, day 0, and no message is expected.
  optional.keys("Ctrl+Y Enter");
  Value x = Value::date(day);
  Form free(optional.console());
  free.add(5, 10, bindValue("M_DAT", x), "@D");
  free.run();
  EXPECT_EQ(x.day(), 0);
  EXPECT_TRUE(optional.scriptDone());
}

TEST_F(FormTest, NumbersShowThroughTheirTemplate) {
  // The 14-character template holds "1,234.50" (8 characters) right-aligned: 6 leading blanks plus
  // the field's column 10 gives 16 spaces. Esc ends the form right after the row is checked.
  kit.expectRow(5, std::string(16, ' ') + "1,234.50").keys("Esc");
  editOne(Value::number(1234.5, 14, 2), "999,999,999.99");
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST_F(FormTest, TypingPastTheEndLeavesOnlyWithoutConfirm) {
  // Confirm off: the full field is left at once; the form ends with the typed key.
  kit.type("ABCDEFG");
  FormResult r;
  Value v = editOne(Value::character("     "), "", &r);
  EXPECT_EQ(v.text(), "ABCDE");
  // The exit key is the one that filled the field, not Enter.
  EXPECT_EQ(r.exitKey, 'E');
  EXPECT_EQ(kit.backend().itemsLeft(), 2u);  // "F" and "G" were never read

  // Confirm on: extra keys are refused and Enter is needed.
  TestKit on;
  on.console().settings().confirm = true;
  // With confirm on, F and G are refused at the full end and only Enter leaves, so every queued
  // key is read.
  on.type("ABCDEFG").keys("Enter");
  Value w = Value::character("     ");
  Form form(on.console());
  form.add(5, 10, bindValue("M_X", w));
  const FormResult s = form.run();
  EXPECT_EQ(w.text(), "ABCDE");
  EXPECT_EQ(s.exitKey, k::kEnter);
  EXPECT_TRUE(on.scriptDone());
}

// Strict digits: a number with more digits than the field holds (or one it
// cannot show) is refused with the largest it holds on row 0, never cut;
// typed again, it is taken. Without strict digits the old cut stays.
TEST_F(FormTest, StrictDigitsRefuseANumberTheFieldCannotHold) {
  // Worked examples: "9999999.99" holds seven integer digits, so "12345678" is refused while
  // "1234567.89" fits exactly. A discount of 100 needs three integer digits in "99.99". A proposal
  // of 119799999.88 has nine integer digits, so it is refused on a bare Enter in the narrower
  // picture.
  const struct {
    const char* what;
    double proposed;
    const char* picture;
    const char* typed;  // then Enter
    bool strict, refused;
    double expected;  // after "5" Enter when refused
  } cases[] = {
      {"eleven nines", 1, "9999999.99", "99999999999", true, true, 5},
      {"eight integer digits", 1, "9999999.99", "12345678", true, true, 5},
      {"a third decimal", 1, "9999999.99", "1234567.899", true, true, 5},
      {"a sign past the end", 1, "9999999.99", "1234567.89-", true, true, 5},
      {"exactly full", 1, "9999999.99", "1234567.89", true, false, 1234567.89},
      {"a discount of 100", 5, "99.99", "100", true, true, 5},
      {"a proposal it shows", 119799999.88, "999999999.99", "", true, false, 119799999.88},
      {"a proposal shown as stars", 119799999.88, "9999999.99", "", true, true, 5},
      {"not strict: cut as before", 1, "9999999.99", "99999999999", false, false, 9999999.99},
  };
  for (const auto& c : cases) {
    TestKit local;
    local.console().settings().confirm = true;  // as the programs run their forms
    local.type(c.typed).keys("Enter");
    // For a refused case, the row 0 message must name the largest value, then "5" and Enter are
    // typed and taken. That is why every refused case expects 5.
    if (c.refused) {
      // The largest value the message names is the picture text itself, for example "9999999.99".
      const std::string largest = std::string(c.picture);
      local.expectRowContains(0, "Previše znamenki - najviše " + largest).type("5").keys("Enter");
    }
    // Every proposal is 15 wide with 2 decimals, wider than any picture, so the limit tested comes
    // from the picture and not from the value.
    Value v = Value::number(c.proposed, 15, 2);
    Form form(local.console());
    Field& f = form.add(5, 10, bindValue("M_X", v), c.picture);
    int alarms = 0;
    // strictDigits takes a callback that runs when a number is refused. Without it, the case
    // expects the old cut to 9999999.99.
    if (c.strict) f.strictDigits([&alarms] { ++alarms; });
    form.run();
    EXPECT_DOUBLE_EQ(v.num(), c.expected) << c.what;
    EXPECT_TRUE(local.failures().empty()) << c.what << ": " << local.failures()[0];
    EXPECT_TRUE(local.scriptDone()) << c.what;
    EXPECT_EQ(alarms > 0, c.refused) << c.what << ": the field's own alarm, not the form's tone";
  }
}

TEST_F(FormTest, ImpossibleDateIsRefusedWithAMessageAndTheTextKept) {
  // 31.02.23 is refused with the row 0 message, and row 5 still shows the typed text, so it can be
  // corrected. Home then 28 rewrites the day, giving 28 February.
  kit.type("310223")
      .expectRowContains(0, "Neispravan datum")
      .expectRow(5, "          31.02.23")
      .keys("Home")
      .type("28")
      .keys("Enter");
  FormResult r;
  Value v = editOne(Value::date(0), "", &r);
  EXPECT_EQ(v.day(), dates::fromYmd(2023, 2, 28));
  EXPECT_EQ(r.exitKey, k::kEnter);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  // At least one tone is recorded for the refused date.
  EXPECT_FALSE(kit.tones().tones().empty());
}

TEST_F(FormTest, RefusedWriteShowsWhyAndKeepsTheTypedText) {
  Value stored = Value::character("   ");
  int attempts = 0;
  // set returns a message text when it refuses a write.
  Binding b = bindValue("M_X", stored);
  // The original setter is copied out before b.set is replaced, so the wrapper can call it without
  // calling itself.
  auto set = b.set;
  // The first write is refused with a message; later writes go through to the original setter.
  b.set = [&](const Value& v) {
    if (++attempts == 1) return std::string("Slog je zauzet");
    return set(v);
  };
  // "abc" fills the three-character field and the write is tried and refused, but the typed text
  // stays on row 5. Enter then retries, which is why attempts ends at 2.
  kit.type("abc").expectRowContains(0, "Slog je zauzet").expectRow(5, "          abc").keys("Enter");
  Form form(kit.console());
  form.add(5, 10, b);
  form.run();
  EXPECT_EQ(stored.text(), "abc");
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
  EXPECT_EQ(kit.screen().rowText(0).find("Slog"), std::string::npos);  // the message went with the next key
}

// The walk over the programs' forms is told of every field before the
// form's first key, with the table field the value is declared to go to.
TEST_F(FormTest, AWatchIsToldOfEveryFieldBeforeTheFirstKey) {
  Value rate = Value::number(25), note = Value::character("  ");
  std::vector<std::string> seen;
  // setFieldWatch installs a global callback that receives each field and the call site given to
  // run. It is cleared after the run so later tests are not watched.
  setFieldWatch([&](const Field& f, const console::CallSite& site) {
    const StoredField& s = f.binding().stored;
    seen.push_back(site.routine + " " + f.binding().name + " " + f.picture() + " " + s.table + "." + s.field);
  });
  // The check sits before Esc in the script, so it runs before the first key is read. It fails
  // unless both fields were already reported.
  kit.check("told first", [&](const console::Screen&) {
       return seen.size() == 2 ? std::string() : std::string("not told before the first key");
     }).keys("Esc");
  Form form(kit.console());
  // storedIn names the table and field the value is declared to go to. The second field has
  // neither and no picture, so its entry ends in "M_X  .".
  form.add(1, 1, storedIn(bindValue("M_POREZ", rate), "skl_1", "POREZ"), "99.99");
  form.add(2, 1, bindValue("M_X", note));
  // The routine in the call site becomes the first word of every watch entry.
  form.run({"SKL_KTUN", 1, ""});
  setFieldWatch({});
  EXPECT_EQ(seen, (std::vector<std::string>{"SKL_KTUN M_POREZ 99.99 skl_1.POREZ", "SKL_KTUN M_X  ."}));
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST_F(FormTest, UnreadableFieldIsSkippedWithItsMessage) {
  Value after = Value::character("  ");
  // A hand-built Binding: get yields an error value, and set would report a message if it were
  // ever called.
  Binding broken;
  broken.name = "NEMA";
  broken.get = [] { return Value::error("Field does not exist: NEMA"); };
  broken.set = [](const Value&) { return std::string("must not be written"); };
  // The error text, which contains the name, must show on row 0. The form then moves to the next
  // field, where "ok" fills the two characters and, with confirm off, ends the form.
  kit.expectRowContains(0, "NEMA").type("ok");
  Form form(kit.console());
  form.add(1, 1, broken);
  form.add(2, 1, bindValue("POSLIJE", after));
  form.run();
  EXPECT_EQ(after.text(), "ok");
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST_F(FormTest, InsertModeShiftsTextAndShapesTheCursor) {
  // Right Right puts the cursor on the third position, and Ins switches insert on, shown by the
  // cursor shape and "Ins" on row 0. The typed x pushes C and D right and drops E off the
  // five-character field.
  kit.keys("Right Right Ins")
      .check("insert cursor",
             [](const console::Screen& s) {
               return s.cursorShape() == console::CursorShape::Insert ? "" : "cursor shape is not Insert";
             })
      .expectRowContains(0, "Ins")
      .type("x")
      .keys("Enter");
  Value v = editOne(Value::character("ABCDE"), "");
  EXPECT_EQ(v.text(), "ABxCD");
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST_F(FormTest, ScrollingPictureShowsAWindowOfTheValue) {
  // Confirm is on so the ten letters do not leave the field when it fills. @S5 shows a five-column
  // window that follows the cursor: after ten letters it holds the last four.
  kit.console().settings().confirm = true;
  kit.type("abcdefghij").expectRow(5, "          ghij").keys("Enter");
  Value v = editOne(Value::character(std::string(12, ' ')), "@S5");
  // The stored value keeps its full width of 12.
  EXPECT_EQ(v.text(), "abcdefghij  ");
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST_F(FormTest, NavigationBetweenFieldsAndTheExitKey) {
  struct Case {
    const char* script;
    const char* a;
    double b;
    // Per-case expectations: A is three characters and B a 3-digit number starting at 1.
    int exitKey;
  } cases[] = {
      {"x y z Up Right Right q Down 5 Enter", "xyq", 5, k::kEnter},  // full field moves on; Up goes back
      {"a PgDn", "a  ", 1, k::kPgDn},
      {"a Ctrl+W", "a  ", 1, k::kCtrlW},
      {"a Enter 7 Esc", "a  ", 1, k::kEsc},   // Esc drops the field being edited
      {"Up a Tab Down Enter", "a  ", 1, k::kEnter},  // Up on the first stays; Down on the last too
  };
  for (const Case& c : cases) {
    TestKit local;
    // One-character words are typed, longer ones are key names.
    std::string_view script = c.script;
    while (!script.empty()) {
      const std::size_t sp = script.find(' ');
      const std::string_view word = script.substr(0, sp);
      if (word.size() == 1) local.type(word);
      else local.keys(word);
      // On the last word sp is npos, so substr(0, sp) took the rest; the view is then emptied to
      // end the loop.
      script = sp == std::string_view::npos ? std::string_view() : script.substr(sp + 1);
    }
    Value a = Value::character("   "), b = Value::number(1, 3, 0);
    Form form(local.console());
    form.add(1, 1, bindValue("A", a));
    form.add(2, 1, bindValue("B", b));
    const FormResult r = form.run();
    EXPECT_EQ(a.text(), c.a) << c.script;
    EXPECT_EQ(b.num(), c.b) << c.script;
    EXPECT_EQ(r.exitKey, c.exitKey) << c.script;
    EXPECT_TRUE(local.scriptDone()) << c.script;
  }
}

TEST_F(FormTest, ValidationKeepsTheCursorAndWhenSkipsFields) {
  // M_VR lives in the global variable store; it is bound by name below and checked by a string
  // expression.
  variables().assign("M_VR", Value::character(" "));
  Value skipped = Value::character("S");
  Value qty = Value::number(0, 3, 0);
  int checks = 0;
  // Trace: 9 fails the valid expression and the cursor stays, then 3 passes. SKIP is never entered
  // because its when() is false. On QTY, 0 and Enter fail the lambda, then 4 and Enter pass, so
  // checks reaches 2.
  kit.type("9").type("3").type("0").keys("Enter").type("4").keys("Enter");
  Form form(kit.console());
  form.add(1, 1, bindVariable("M_VR"), "9").valid("M_VR >= '1' .AND. M_VR <= '5'");
  form.add(2, 1, bindValue("SKIP", skipped)).when([] { return false; });
  form.add(3, 1, bindValue("QTY", qty)).valid([&](const Value& v) {
    ++checks;
    return v.num() > 0;
  });
  const FormResult r = form.run();
  EXPECT_EQ(variables().find("M_VR")->text(), "3");
  EXPECT_EQ(qty.num(), 4);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(r.exitKey, k::kEnter);
  // updated reports that the form stored at least one changed value.
  EXPECT_TRUE(r.updated);
  EXPECT_TRUE(kit.scriptDone());
}

TEST_F(FormTest, AKeyPushedBackStartsTheField) {
  // A routine that caught a typed key puts it back and opens the field.
  kit.console().keyboard().pushBack('7');
  kit.type("5").keys("Enter");
  Value v = editOne(Value::number(123, 5, 0), "99999");
  EXPECT_EQ(v.num(), 75);

  // With @K!, the pushed-back Q clears the old ABC12 and is upper-cased, leaving "Q    ".
  kit.console().keyboard().pushBack('Q');
  kit.keys("Enter");
  Value code = editOne(Value::character("ABC12"), "@K!");
  EXPECT_EQ(code.text(), "Q    ");
}

TEST_F(FormTest, HiddenFieldShowsNothing) {
  // Row 3 must still be empty after "tajna" is typed, so the hidden field draws neither its value
  // nor its colours.
  kit.type("tajna").expectRow(3, "").keys("Enter");
  Value pw = Value::character(std::string(10, ' '));
  Form form(kit.console());
  form.add(3, 5, bindValue("M_PW", pw)).hidden().colour("W/N,W+/N");
  form.run();
  EXPECT_EQ(pw.text(), "tajna     ");
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

TEST_F(FormTest, AHotKeyThatChangesNothingLeavesTheTypingAsItWas) {
  kit.console().hotKeys().bind(k::kF1, [](console::HotKeyCall&) {});
  // The hot key arrives between 12 and 3; because it changes nothing, typing continues to 123
  // instead of restarting the field.
  kit.type("12").keys("F1").type("3").keys("Enter");
  Value v = editOne(Value::number(0, 6, 0), "");
  EXPECT_EQ(v.num(), 123);
}

TEST_F(FormTest, HotKeysSeeTheVariableAndItsTypedTextAndMayEndTheForm) {
  variables().assign("M_SIF", Value::character("     "));
  std::string seenName, seenText;
  kit.console().hotKeys().bind(k::kF2, [&](console::HotKeyCall& call) {
    seenName = call.site.variable;
    // When F2 runs, the typed text is already in the variable, padded to the field width as "ab
    // ".
    seenText = variables().find("M_SIF")->text();
    EXPECT_FALSE(kit.console().hotKeys().bound(k::kF2));  // its own binding is off while it runs
    // The new value is drawn back into the field, checked as row 4 at column 2.
    variables().assign("M_SIF", Value::character("12345"));
  });
  // endForm ends the form at once, with F3 as the exit key.
  kit.console().hotKeys().bind(k::kF3, [](console::HotKeyCall& call) { call.endForm = true; });
  kit.type("ab").keys("F2").expectRow(4, "  12345").keys("F3");
  Form form(kit.console());
  form.add(4, 2, bindVariable("M_SIF"));
  const FormResult r = form.run({"TEST", 1, ""});
  EXPECT_EQ(seenName, "M_SIF");
  EXPECT_EQ(seenText, "ab   ");
  EXPECT_EQ(variables().find("M_SIF")->text(), "12345");
  EXPECT_EQ(r.exitKey, k::kF3);
  // After the handler returns, F2 is bound again.
  EXPECT_TRUE(kit.console().hotKeys().bound(k::kF2));
  EXPECT_TRUE(kit.failures().empty()) << kit.failures()[0];
}

}  // namespace
}  // namespace zolt::platform::forms
