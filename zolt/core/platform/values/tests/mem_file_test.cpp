// mem_file_test.cpp - saved-variable files: reference fixtures, byte layout, damage, SAVE/RESTORE.
#include "zolt/core/platform/tables/tests/shared_fixtures.h"
#include "zolt/core/platform/values/mem_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include <gtest/gtest.h>

#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::memfile {
namespace {

namespace fs = std::filesystem;

// The fixtures live under the ZOLT_SHARED_DIR build macro. Tests that need them call
// ZOLT_SKIP_WITHOUT_SHARED_FIXTURES first.
const fs::path kFixtures = fs::path(ZOLT_SHARED_DIR) / "fixtures" / "xbase";

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A linear search that returns nullptr when the name is absent. Most callers dereference the
// result directly after an ASSERT on the count.
const Variable* named(const std::vector<Variable>& vars, std::string_view name) {
  for (const auto& v : vars)
    if (v.name == name) return &v;
  return nullptr;
}

// A scratch folder removed after the test.
class MemFileDir : public ::testing::Test {
 protected:
  // The folder name joins the process id and the test name, so separate test processes and tests
  // get separate folders.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zolt_mem_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Removes the folder and everything written in it after each test.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST(MemFile, ReadsTheHeaderTextFixture) {
  ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
  std::vector<Variable> vars;
  std::string error;
  ASSERT_TRUE(read(kFixtures / "zaglav.mem", vars, error)) << error;
  ASSERT_EQ(vars.size(), 6u);

  // The non-ASCII bytes must come through byte for byte, with no character conversion.
  EXPECT_EQ(named(vars, "ZAGFAK1")->value.text(), "TRGOVINA \xE6\xD1\xAC\x8F\xA6 d.o.o.");
  EXPECT_EQ(named(vars, "ZAGFAK2")->value.text(), std::string(40, ' '));
  // A zero-length text still reads as a text value, not as nil.
  EXPECT_EQ(named(vars, "ZAGPRAZ")->value.text(), "");
  EXPECT_TRUE(named(vars, "ZAGPRAZ")->value.isText());
  const Value& broj = named(vars, "ZAGBROJ")->value;
  EXPECT_DOUBLE_EQ(broj.num(), -1234.56);
  // The 13-character width comes from the stored header width, 10 integer places plus the point
  // plus 2 decimals.
  EXPECT_EQ(numfmt::str(broj), "     -1234.56");  // 10 integer places + 3
  EXPECT_EQ(named(vars, "ZAGDAT")->value.day(), dates::fromYmd(2026, 12, 14));
  EXPECT_TRUE(named(vars, "ZAGDA")->value.isLogical());
  EXPECT_TRUE(named(vars, "ZAGDA")->value.flag());
}

TEST(MemFile, ReadsTheScreenImageFixture) {
  ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
  std::vector<Variable> vars;
  std::string error;
  // The path has no extension, so read looks for "ekran.mem".
  ASSERT_TRUE(read(kFixtures / "ekran", vars, error)) << error;  // ".mem" added
  const Variable* slika = named(vars, "SLIKA");
  ASSERT_NE(slika, nullptr);
  // 4000 bytes in pairs, each pair being the character 'A' followed by the byte 30.
  ASSERT_EQ(slika->value.text().size(), 4000u);
  for (std::size_t i = 0; i < 4000; i += 2) {
    ASSERT_EQ(slika->value.text()[i], 'A');
    ASSERT_EQ(slika->value.text()[i + 1], 30);
  }
  // Four numeric entries that must read back as 0, 0, 24 and 79.
  const std::pair<const char*, double> corners[] = {{"SLIKA1", 0}, {"SLIKA2", 0}, {"SLIKA3", 24}, {"SLIKA4", 79}};
  for (const auto& [name, value] : corners) {
    ASSERT_NE(named(vars, name), nullptr) << name;
    EXPECT_EQ(named(vars, name)->value.num(), value) << name;
  }
}

// Parsing and then serializing must reproduce each fixture exactly, so the writer's widths, zero
// bytes and end mark must match what the fixtures hold.
TEST(MemFile, FixturesRoundTripByteForByte) {
  ZOLT_SKIP_WITHOUT_SHARED_FIXTURES();
  for (const char* file : {"zaglav.mem", "ekran.mem"}) {
    const std::string bytes = slurp(kFixtures / file);
    std::vector<Variable> vars;
    std::string error;
    ASSERT_TRUE(parse(bytes, vars, error)) << error;
    EXPECT_EQ(serialize(vars), bytes) << file;
  }
}

// Builds one entry the way other writers lay it out.
std::string entry(std::string_view name11, unsigned char type, unsigned char b16, unsigned char b17,
                  std::string_view value, char filler = '\0') {
  // Unlike serialize, this copies the name bytes raw, including byte 10, fills the unused header
  // bytes with `filler`, and does not append a NUL to the value.
  std::string h(32, filler);
  for (std::size_t i = 0; i < 11; ++i) h[i] = i < name11.size() ? name11[i] : '\0';
  h[11] = static_cast<char>(type);
  h[16] = static_cast<char>(b16);
  h[17] = static_cast<char>(b17);
  return h + std::string(value);
}

std::string doubleBytes(double d) {
  std::string s(8, '\0');
  // memcpy copies host byte order, which matches the serialized little-endian form only on a
  // little-endian host.
  std::memcpy(s.data(), &d, 8);  // little-endian host
  return s;
}

// Covers the lenient reading paths: a nonzero byte 10, garbage in the unused bytes, a type without
// the high bit, a lower-case name and a two-byte text length.
TEST(MemFile, HandMadeEntriesOfEveryType) {
  std::string bytes;
  bytes += entry("TEKST", 0xC3, 4, 0, std::string("abc\0", 4));
  // A length of 1 holds only the NUL, so the text is empty, and the name is cut to its first 10
  // bytes.
  bytes += entry(std::string("LONGNAME10X", 11), 0xC3, 1, 0, std::string("\0", 1));  // byte 10 not NUL
  bytes += entry("IZNOS", 0xCE, 12, 2, doubleBytes(99.5), '\x7F');  // garbage in unused bytes
  bytes += entry("CIJELI", 0xCE, 10, 0, doubleBytes(7));
  bytes += entry("DATUM", 0xC4, 1, 0, doubleBytes(2451545));
  bytes += entry("PRAZAN", 0xC4, 1, 0, doubleBytes(0));
  bytes += entry("DA", 0xCC, 1, 0, "\x02");
  bytes += entry("NE", 0xCC, 1, 0, std::string("\0", 1));
  bytes += entry("fox", 'C', 3, 0, std::string("hi\0", 3));  // no high bit, lower-case name
  // 0x02 + 256 × 0x01 = 258 bytes: 257 characters and the NUL.
  bytes += entry("BIG", 0xC3, 0x02, 0x01, std::string(257, 'x') + '\0');
  bytes += '\x1A';

  std::vector<Variable> vars;
  std::string error;
  ASSERT_TRUE(parse(bytes, vars, error)) << error;
  ASSERT_EQ(vars.size(), 10u);
  EXPECT_EQ(named(vars, "TEKST")->value.text(), "abc");
  EXPECT_EQ(named(vars, "LONGNAME10")->value.text(), "");
  const Value& iznos = named(vars, "IZNOS")->value;
  EXPECT_EQ(iznos.num(), 99.5);
  // Width 12 with 2 decimals is kept as a fixed width, so the text is padded to 12.
  EXPECT_EQ(numfmt::str(iznos), "       99.50");
  // Width 10 with 0 decimals is fixed as well, giving 7 right-aligned in 10.
  EXPECT_EQ(numfmt::str(named(vars, "CIJELI")->value), "         7");
  EXPECT_EQ(named(vars, "DATUM")->value.day(), 2451545);
  EXPECT_TRUE(named(vars, "PRAZAN")->value.isDate());
  EXPECT_EQ(named(vars, "PRAZAN")->value.day(), 0);
  EXPECT_TRUE(named(vars, "DA")->value.flag());
  EXPECT_FALSE(named(vars, "NE")->value.flag());
  EXPECT_EQ(named(vars, "FOX")->value.text(), "hi");
  EXPECT_EQ(named(vars, "BIG")->value.text().size(), 257u);
}

TEST(MemFile, WrittenLayout) {
  const std::vector<Variable> vars = {
      {"slika", Value::character(std::string(4000, 'A'))},
      {"n", Value::number(-1234.56, -1, 2)},
      {"f", Value::number(3, 5, 0)},
      {"m", Value::memo("memo")},
      {"d", Value::date(2451545)},
      {"l", Value::logical(true)},
      {"nil", Value()},  // skipped
      {"\x1A", Value::logical(true)},  // not a storable name: skipped
  };
  const std::string b = serialize(vars);
  // Each entry is 32 header bytes plus its value: 4001 for the text, 8 each for two numbers and a
  // date, 5 for "memo" with its NUL, and 1 for the logical. One end mark follows, and the nil and
  // 0x1A-named entries add nothing.
  ASSERT_EQ(b.size(), 32 + 4001 + 32 + 8 + 32 + 8 + 32 + 5 + 32 + 8 + 32 + 1 + 1u);
  EXPECT_EQ(b.substr(0, 11), std::string("SLIKA\0\0\0\0\0\0", 11));
  EXPECT_EQ(static_cast<unsigned char>(b[11]), 0xC3);
  // 4001 split into a low byte and a high byte.
  EXPECT_EQ(static_cast<unsigned char>(b[16]), 0xA1);  // 4001 = 0x0FA1
  EXPECT_EQ(static_cast<unsigned char>(b[17]), 0x0F);
  EXPECT_EQ(b[32 + 4000], '\0');
  std::size_t n = 32 + 4001;
  EXPECT_EQ(static_cast<unsigned char>(b[n + 11]), 0xCE);
  // The computed number carries 2 decimals, so its width is 10 + 2 + 1.
  EXPECT_EQ(b[n + 16], 13);  // computed: 10 + 2 + 1
  EXPECT_EQ(b[n + 17], 2);
  EXPECT_EQ(b.substr(n + 32, 8), doubleBytes(-1234.56));
  n += 40;
  EXPECT_EQ(b[n + 16], 5);  // a fixed width as it stands
  EXPECT_EQ(b[n + 17], 0);
  n += 40;
  EXPECT_EQ(static_cast<unsigned char>(b[n + 11]), 0xC3);  // memo saved as text
  // The memo entry is 32 + 5 bytes long, not 40.
  n += 37;
  EXPECT_EQ(static_cast<unsigned char>(b[n + 11]), 0xC4);
  EXPECT_EQ(b.substr(n + 32, 8), doubleBytes(2451545));
  n += 40;
  EXPECT_EQ(static_cast<unsigned char>(b[n + 11]), 0xCC);
  EXPECT_EQ(b[n + 32], 1);
  EXPECT_EQ(b.back(), '\x1A');
  // Only the first header's bytes 12-15 are checked for zeros.
  for (std::size_t i = 12; i < 16; ++i) EXPECT_EQ(b[i], '\0');
}

TEST(MemFile, OverlongTextIsCutToTheFormatLimit) {
  const std::string b = serialize({{"X", Value::character(std::string(70000, 'y'))}});
  // 70000 characters are cut to 65534, and the NUL brings the length to 65535 = 0xFFFF.
  EXPECT_EQ(static_cast<unsigned char>(b[16]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(b[17]), 0xFF);
  std::vector<Variable> vars;
  std::string error;
  ASSERT_TRUE(parse(b, vars, error));
  EXPECT_EQ(vars[0].value.text().size(), 65534u);
}

TEST(MemFile, DamagedFilesAreRefused) {
  const std::string good = entry("A", 0xC3, 3, 0, std::string("ab\0", 3));
  struct Case {
    std::string bytes;
    bool ok;
    std::size_t entries;
    const char* why;
  } cases[] = {
      {"", true, 0, "empty file: no variables"},
      {"\x1A", true, 0, "only the end mark"},
      {good, true, 1, "end mark missing is tolerated"},
      {good + "\x1A" + "trailing", true, 1, "bytes after the end mark ignored"},
      {good.substr(0, 20), false, 0, "cut inside a header"},
      {good.substr(0, 33), false, 0, "cut inside a text"},
      {entry("N", 0xCE, 10, 0, "1234"), false, 0, "cut inside a number"},
      {good + entry("Q", 0xD1, 1, 0, "x"), false, 1, "unknown type"},
      {entry("", 0xCC, 1, 0, "\x01"), false, 0, "empty name"},
      {entry(" \x1A", 0xCC, 1, 0, "\x01"), false, 0, "control bytes in the name"},
  };
  // Each case checks the result, how many entries were kept before any failure, and that `error`
  // is set exactly when parsing fails.
  for (const auto& c : cases) {
    std::vector<Variable> vars;
    std::string error;
    EXPECT_EQ(parse(c.bytes, vars, error), c.ok) << c.why;
    EXPECT_EQ(vars.size(), c.entries) << c.why;
    EXPECT_EQ(error.empty(), c.ok) << c.why;
  }
}

// The lower-case mask "zag*" selects the four ZAG names; OTHER and the array ARR do not match it.
TEST_F(MemFileDir, SaveByMaskAndRestoreAdditive) {
  Variables vars;
  vars.assign("ZAGFAK1", Value::character("Tvrtka"));
  vars.assign("ZAGFAK2", Value::character(""));
  vars.assign("ZAGBROJ", Value::number(12.5, -1, 2));
  vars.assign("ZAGDAT", Value::date(dates::fromYmd(2026, 12, 14)));
  vars.assign("OTHER", Value::logical(true));
  vars.declareArray("ARR", 2, Variables::Scope::Public);
  std::string error;
  ASSERT_TRUE(save(dir_ / "zaglav", vars, "zag*", error)) << error;
  ASSERT_TRUE(fs::exists(dir_ / "zaglav.mem"));
  // The rename leaves no temporary file behind.
  EXPECT_FALSE(fs::exists(dir_ / "zaglav.mem.tmp"));

  std::vector<Variable> list;
  ASSERT_TRUE(read(dir_ / "zaglav.mem", list, error)) << error;
  ASSERT_EQ(list.size(), 4u);  // OTHER and the array left out
  // The stored order follows namesLike, so ZAGBROJ comes first.
  EXPECT_EQ(list[0].name, "ZAGBROJ");  // sorted by name

  Variables target;
  target.declarePublic("ZAGFAK1", Value::character("old"));
  target.declarePublic("KEEP", Value::character("k"));
  {
    // Restoring inside a routine's private scope creates the new variables at that level; they
    // disappear when the scope ends.
    Variables::PrivateScope routine(target);
    ASSERT_TRUE(restore(dir_ / "zaglav", target, true, error)) << error;
    EXPECT_EQ(target.find("ZAGFAK1")->text(), "Tvrtka");
    EXPECT_TRUE(target.isPublic("ZAGFAK1"));  // an existing variable takes the value
    EXPECT_FALSE(target.isPublic("ZAGDAT"));  // new ones are the routine's privates
    EXPECT_EQ(target.find("ZAGDAT")->day(), dates::fromYmd(2026, 12, 14));
    EXPECT_EQ(numfmt::str(*target.find("ZAGBROJ")), "        12.50");
    EXPECT_EQ(target.find("KEEP")->text(), "k");
  }
  EXPECT_FALSE(target.exists("ZAGDAT"));
  EXPECT_EQ(target.find("ZAGFAK1")->text(), "Tvrtka");

  // Without ADDITIVE the registry is cleared first, so KEEP goes while the restored names come
  // back.
  ASSERT_TRUE(restore(dir_ / "zaglav", target, false, error)) << error;
  EXPECT_FALSE(target.exists("KEEP"));  // without ADDITIVE everything else goes
  EXPECT_TRUE(target.exists("ZAGDAT"));
}

TEST_F(MemFileDir, SaveAllAndFailures) {
  Variables vars;
  vars.assign("A", Value::number(1));
  vars.assign("B", Value::character("b"));
  std::string error;
  // "*" saves every variable.
  ASSERT_TRUE(save(dir_ / "all.mem", vars, "*", error));
  std::vector<Variable> list;
  ASSERT_TRUE(read(dir_ / "all.mem", list, error));
  EXPECT_EQ(list.size(), 2u);

  // The message names the path with ".mem" added.
  EXPECT_FALSE(read(dir_ / "missing", list, error));
  EXPECT_NE(error.find("missing.mem"), std::string::npos);
  error.clear();
  // The folder does not exist, so the temporary file cannot be created.
  EXPECT_FALSE(save(dir_ / "no_such_dir" / "x.mem", vars, "", error));
  EXPECT_FALSE(error.empty());

  // A damaged file changes nothing in the registry.
  { std::ofstream(dir_ / "bad.mem", std::ios::binary) << entry("B", 0xC3, 9, 0, "short"); }
  Variables target;
  target.assign("B", Value::character("before"));
  // The entry claims 9 bytes but holds 5, so parsing fails and the registry is left as it was,
  // even though a non-additive restore would otherwise clear it first.
  EXPECT_FALSE(restore(dir_ / "bad", target, false, error));
  EXPECT_EQ(target.find("B")->text(), "before");
}

// Only a path with no extension gains ".mem"; existing extensions are kept in whatever case they
// have.
TEST(MemFile, DefaultExtension) {
  EXPECT_EQ(withDefaultExtension("a/zaglav"), fs::path("a/zaglav.mem"));
  EXPECT_EQ(withDefaultExtension("a/ZAGLAV.MEM"), fs::path("a/ZAGLAV.MEM"));
  EXPECT_EQ(withDefaultExtension("a/x.dat"), fs::path("a/x.dat"));
}

}  // namespace
}  // namespace zolt::platform::memfile
