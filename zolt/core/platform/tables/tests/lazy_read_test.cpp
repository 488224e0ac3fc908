// lazy_read_test.cpp - moves read a record only when something needs it: every
// walk (natural and index order, filter, hidden deleted rows, seeks found and
// not, skips past both ends) lands where a plain model of the table says, with
// the right field values; an expression reading another area's field after
// that area was only moved sees the record it moved to.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "zolt/core/platform/tables/tests/temp_dir.h"
#include "zolt/core/platform/tables/workarea.h"

namespace zolt::platform::tables {
namespace {

using testing::TempDir;

// The table as the model sees it.
struct Row {
  std::uint32_t recno;
  std::string key;
  int br;
  bool deleted;
};

std::vector<Row> makeRows() {
  std::vector<Row> rows;
  const char* keys[] = {"M", "C", "X", "C", "A", "Q", "M", "B", "Z", "C", "K", "A", "R", "D", "M", "E"};
  for (std::uint32_t i = 0; i < std::size(keys); ++i)
    rows.push_back({i + 1, keys[i], int(i + 1) * 10, i % 4 == 1 || i == 0 || i == 15});
  return rows;
}

struct Walk {
  int order;         // 0 natural, 1 by key
  bool filter;       // BR not a multiple of 30
  bool hideDeleted;
};

// What the model expects after each move: nullopt = eof.
struct Spot {
  std::optional<std::size_t> at;  // position in the visible list
  bool bof = false;
  bool found = false;
};

class Model {
 public:
  Model(const std::vector<Row>& rows, const Walk& w) {
    for (const Row& r : rows)
      if (!(w.filter && r.br % 30 == 0) && !(w.hideDeleted && r.deleted)) visible_.push_back(r);
    if (w.order == 1)
      std::stable_sort(visible_.begin(), visible_.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
  }
  const std::vector<Row>& visible() const { return visible_; }
  Spot top() const { return visible_.empty() ? Spot{std::nullopt, true} : Spot{0}; }
  Spot bottom() const { return visible_.empty() ? Spot{std::nullopt, true} : Spot{visible_.size() - 1}; }
  Spot skip(const Spot& from, long n) const {
    if (!from.at) return n < 0 ? (visible_.empty() ? Spot{std::nullopt, true} : skip(bottom(), n + 1)) : from;
    const long to = long(*from.at) + n;
    if (to < 0) return {0, true};
    if (to >= long(visible_.size())) return {std::nullopt};
    return {std::size_t(to)};
  }
  Spot seek(const std::string& probe, bool soft) const {
    for (std::size_t i = 0; i < visible_.size(); ++i)
      if (visible_[i].key >= probe) {
        const bool hit = visible_[i].key.compare(0, probe.size(), probe) == 0;
        if (hit || soft) return {i, false, hit};
        return {std::nullopt};
      }
    return {std::nullopt};
  }

 private:
  std::vector<Row> visible_;
};

class LazyReads : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("roba.dbf");
    ASSERT_TRUE(DbfTable::create(path_, {{"SIFRA", 'C', 4, 0}, {"BR", 'N', 6, 0}}, false).isOk());
    WorkAreas s;
    ASSERT_TRUE(s.use(path_, {.share = lock::Share::Exclusive}).isOk());
    WorkArea& w = s.current();
    for (const Row& r : rows_) {
      ASSERT_TRUE(w.appendBlank().isOk());
      ASSERT_TRUE(w.replace("SIFRA", Value::character(r.key)).isOk());
      ASSERT_TRUE(w.replace("BR", Value::number(r.br)).isOk());
      if (r.deleted) {
        ASSERT_TRUE(w.remove().isOk());
      }
    }
    ASSERT_TRUE(w.createIndex(dir_.file("roba.ntx"), "SIFRA").isOk());
  }

  TempDir dir_;
  std::string path_;
  std::vector<Row> rows_ = makeRows();
};

TEST_F(LazyReads, WalksLandWhereTheModelSays) {
  struct Move {
    const char* name;
    char kind;  // T top, B bottom, S skip, K seek, F soft seek
    long n;
    const char* key;
  };
  const Move moves[] = {
      {"top", 'T', 0, ""},        {"skip 1", 'S', 1, ""},      {"skip 5", 'S', 5, ""},
      {"skip -3", 'S', -3, ""},   {"skip 100", 'S', 100, ""},  {"skip -1 from eof", 'S', -1, ""},
      {"skip -100", 'S', -100, ""}, {"bottom", 'B', 0, ""},    {"skip 2 past the end", 'S', 2, ""},
      {"seek C", 'K', 0, "C"},    {"skip 2", 'S', 2, ""},      {"seek N (absent)", 'K', 0, "N"},
      {"soft seek N", 'F', 0, "N"}, {"skip -2", 'S', -2, ""},  {"seek M", 'K', 0, "M"},
      {"soft seek ZZ", 'F', 0, "ZZ"}, {"seek A", 'K', 0, "A"}, {"skip 0", 'S', 0, ""},
  };
  for (int order : {0, 1})
    for (bool filter : {false, true})
      for (bool hide : {false, true}) {
        const Walk walk{order, filter, hide};
        const Model model(rows_, walk);
        WorkAreas s;
        s.setHideDeleted(hide);
        ASSERT_TRUE(s.use(path_, {.share = lock::Share::Shared}).isOk());
        WorkArea& w = s.current();
        ASSERT_TRUE(w.openIndex(dir_.file("roba.ntx")).isOk());
        ASSERT_TRUE(w.setOrder(order).isOk());
        if (filter) {
          ASSERT_TRUE(w.setFilter("BR % 30 != 0").isOk());
        }
        Spot spot;
        for (const Move& m : moves) {
          const bool seeks = m.kind == 'K' || m.kind == 'F';
          if (seeks && order == 0) continue;  // a seek needs the index
          const std::string where = std::string(m.name) + " (order " + std::to_string(order) +
                                    (filter ? ", filter" : "") + (hide ? ", deleted hidden" : "") + ")";
          Status st;
          switch (m.kind) {
            case 'T': st = w.goTop(); spot = model.top(); break;
            case 'B': st = w.goBottom(); spot = model.bottom(); break;
            case 'S': st = w.skip(m.n); spot = m.n == 0 ? spot : model.skip(spot, m.n); break;
            default: st = w.seek(Value::character(m.key), m.kind == 'F'); spot = model.seek(m.key, m.kind == 'F');
          }
          ASSERT_TRUE(st.isOk()) << where << ": " << st.message();
          // Only the position first: nothing has read the record yet.
          ASSERT_EQ(w.eof(), !spot.at.has_value()) << where;
          if (seeks) {
            EXPECT_EQ(w.found(), spot.found) << where;
          } else {
            EXPECT_EQ(w.bof(), spot.bof) << where;
          }
          if (!spot.at) {
            EXPECT_EQ(w.recno(), w.recordCount() + 1) << where;
            EXPECT_EQ(w.get("SIFRA").text(), "    ") << where;
            continue;
          }
          const Row& r = model.visible()[*spot.at];
          EXPECT_EQ(w.recno(), r.recno) << where;
          EXPECT_EQ(w.get("SIFRA").text(), (r.key + "    ").substr(0, 4)) << where;
          EXPECT_EQ(w.get("BR").num(), r.br) << where;
          EXPECT_EQ(w.isDeleted(), r.deleted) << where;
        }
      }
}

// An expression in one area reads a field of another area that was only moved.
TEST_F(LazyReads, OtherAreaFieldAfterAMoveAlone) {
  const std::string other = dir_.file("stavke.dbf");
  ASSERT_TRUE(DbfTable::create(other, {{"SIFRA", 'C', 4, 0}}, false).isOk());
  WorkAreas s;
  ASSERT_TRUE(s.use(other, {.share = lock::Share::Shared}).isOk());
  ASSERT_TRUE(s.select(2).isOk());
  ASSERT_TRUE(s.use(path_, {.share = lock::Share::Shared, .readOnly = true}).isOk());
  WorkArea& roba = s.current();
  ASSERT_TRUE(roba.openIndex(dir_.file("roba.ntx")).isOk());
  const expr::Expression e = expr::Expression::compile("ROBA->SIFRA + STR(ROBA->BR, 4)");
  ASSERT_TRUE(e.ok()) << e.error();
  const expr::Resolver& fromStavke = s.area(1).resolver();
  ASSERT_TRUE(roba.goTop().isOk());  // by key: A (5)
  EXPECT_EQ(e.evaluate(fromStavke).text(), "A     50");
  ASSERT_TRUE(roba.skip(2).isOk());  // A (12), B (8)
  EXPECT_EQ(e.evaluate(fromStavke).text(), "B     80");
  ASSERT_TRUE(roba.seek(Value::character("Q")).isOk());
  EXPECT_EQ(e.evaluate(fromStavke).text(), "Q     60");
  ASSERT_TRUE(roba.seek(Value::character("N")).isOk());  // not found: eof, a blank record
  EXPECT_EQ(e.evaluate(fromStavke).text(), "       0");
  ASSERT_TRUE(roba.goBottom().isOk());
  EXPECT_EQ(e.evaluate(fromStavke).text(), "Z     90");
}

}  // namespace
}  // namespace zolt::platform::tables
