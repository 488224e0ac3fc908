// Edit buffers: picture parsing, how values are shown and edited in place.
#include "zolt/core/platform/forms/picture.h"

#include <gtest/gtest.h>

namespace zolt::platform::forms {
namespace {

TEST(Picture, FunctionsAndTemplate) {
  // The function letters run from @ to the blank; S takes the number after it (12), and the rest
  // after the blank is the template.
  const Picture p = Picture::parse("@KS12! 999");
  EXPECT_TRUE(p.clearFirst);
  EXPECT_TRUE(p.upper);
  EXPECT_EQ(p.scroll, 12);
  EXPECT_EQ(p.tmpl, "999");
  // With no blank, every letter after @ is a function and the template stays empty.
  const Picture q = Picture::parse("@RZBE");
  EXPECT_TRUE(q.literalsOut && q.zeroBlank && q.left && q.european);
  EXPECT_TRUE(q.tmpl.empty());
  // Without @, the whole string is the template.
  EXPECT_EQ(Picture::parse("99.99").tmpl, "99.99");
}

TEST(EditBuffer, HowValuesAreShown) {
  const struct {
    Value value;
    const char* picture;
    bool focused;
    const char* shown;
  } cases[] = {
      {Value::number(0, 6, 2), "@Z 999.99", false, "      "},
      {Value::number(12.5, 6, 2), "@B 999.99", false, "12.50 "},
      {Value::number(-3, 6, 2), "", true, " -3.00"},
      {Value::number(12345, 5, 0), "999", true, "***"},  // too big for the template
      {Value::number(1234.5, 8, 2), "@E 9,999.99", true, "1.234,50"},
      {Value::logical(true), "", true, "D"},
      {Value::character("abc"), "@!", true, "ABC"},
      {Value::character("abcdefgh"), "@S3", true, "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(EditBuffer(c.value, c.picture).display(c.focused), c.shown) << c.picture;
}

TEST(EditBuffer, DeletingShiftsTextAndKeepsLiterals) {
  EditBuffer b(Value::character("abcde"), "");
  b.right();
  // del at position 1 removes b, shifts the rest left and pads a blank at the end.
  b.del();
  EXPECT_EQ(b.buffer(), "acde ");
  b.end();
  // End stops on the last column, 4, not past it.
  EXPECT_EQ(b.cursor(), 4);
  // Backspace from position 4 removes the e before the cursor, giving "acd  ".
  b.backspace();
  EXPECT_EQ(b.buffer(), "acd  ");
  b.home();
  b.clearToEnd();
  EXPECT_EQ(b.value().text(), "     ");

  // The buffer holds the hyphen but the value leaves it out. A del at 0 shifts the digits across
  // the literal, giving "23-4 " and the value "234 ".
  EditBuffer r(Value::character("1234"), "@R 99-99");
  EXPECT_EQ(r.buffer(), "12-34");
  r.del();
  EXPECT_EQ(r.buffer(), "23-4 ");
  EXPECT_EQ(r.value().text(), "234 ");
}

TEST(EditBuffer, TextBeyondAShortPictureIsKept) {
  // "!!" covers only the first two characters; the rest of the value beyond the picture is kept
  // untouched.
  EditBuffer b(Value::character("ab-remainder"), "!!");
  EXPECT_EQ(b.type('x', false), TypeResult::Stored);
  EXPECT_EQ(b.type('y', false), TypeResult::StoredLast);
  // A key typed after StoredLast is refused, and the value keeps its remainder.
  EXPECT_EQ(b.type('z', false), TypeResult::Refused);  // typed past the end
  EXPECT_EQ(b.value().text(), "XY-remainder");
}

TEST(EditBuffer, UnchangedValueComesBackAsItWas) {
  // A number too big for its template shows asterisks but is not lost.
  EditBuffer b(Value::number(123456.789, 10, 3), "999.99");
  b.right();
  b.left();
  EXPECT_DOUBLE_EQ(b.value().num(), 123456.789);
  EXPECT_EQ(b.value().width(), 10);
}

TEST(EditBuffer, ImpossibleDatesAreRefused) {
  const struct {
    const char* typed;
    bool ok;
  } cases[] = {{"310223", false}, {"290223", false}, {"290224", true}, {"311299", true}, {"003024", false}};
  for (const auto& c : cases) {
    EditBuffer b(Value::date(0), "");
    for (const char* p = c.typed; *p; ++p) b.type(static_cast<std::uint8_t>(*p), false);
    std::string error;
    // A refused date fills error and comes back as day 0.
    const Value v = b.value(&error);
    EXPECT_EQ(error.empty(), c.ok) << c.typed;
    EXPECT_EQ(v.day() != 0, c.ok) << c.typed;
  }
  EditBuffer blank(Value::date(12345), "");
  // clearToEnd blanks the date; the empty date is taken without an error.
  blank.clearToEnd();
  std::string error;
  EXPECT_EQ(blank.value(&error).day(), 0);  // a blanked date is the empty date
  EXPECT_TRUE(error.empty());
}

}  // namespace
}  // namespace zolt::platform::forms

namespace zolt::platform::forms {
namespace {

// Any picture and any keys keep the buffer's shape: same width, the cursor
// inside it, the view as wide as asked, and a value that can be read.
TEST(EditBuffer, RandomPicturesAndKeysKeepTheBufferSound) {
  // These include edge pictures such as "...", "@S0" and "@S999 XX".
  const char* pictures[] = {"", "@!", "@K", "@S3", "@R 99-99", "@E 9,999.99", "-999999.99", "999,999,999.99",
                            "@Z 999", "@B", "AXN9!#LY", "...", "@S0", "@S999 XX", "@D", "99.99", "@KS2!"};
  const Value values[] = {Value::character(""), Value::character("abc"), Value::number(0, 10, 2),
                          Value::number(-5.5), Value::number(1e15, 20, 0), Value::date(0),
                          Value::date(2460000), Value::logical(true), Value()};
  // A fixed seed makes every run take the same sequence, so a failing round can be repeated.
  std::uint32_t seed = 12345;
  // The comma expression advances the seed, then yields bits 16 to 30.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 2000; ++round) {
    const char* pic = pictures[next() % std::size(pictures)];
    EditBuffer b(values[next() % std::size(values)], pic);
    const int width = b.width();
    for (int i = 0; i < 40; ++i) {
      // Cases 0 to 7 are editing keys; 8 and 9 type a random byte with a random flag.
      switch (next() % 10) {
        case 0: b.left(); break;
        case 1: b.right(); break;
        case 2: b.home(); break;
        case 3: b.end(); break;
        case 4: b.backspace(); break;
        case 5: b.del(); break;
        case 6: b.clearToEnd(); break;
        case 7: b.wordLeft(); b.wordRight(); break;
        default: b.type(static_cast<std::uint8_t>(next() % 256), next() % 2 == 0); break;
      }
      ASSERT_EQ(b.width(), width) << pic;
      // A zero-width buffer is allowed its cursor at 0.
      ASSERT_TRUE(b.cursor() >= 0 && (b.cursor() < width || width == 0)) << pic;
      // The display length must equal viewWidth, checked alternately focused and unfocused.
      ASSERT_EQ(int(b.display(i % 2 == 0).size()), b.viewWidth()) << pic;
    }
    std::string error;
    (void)b.value(&error);
  }
}

}  // namespace
}  // namespace zolt::platform::forms
