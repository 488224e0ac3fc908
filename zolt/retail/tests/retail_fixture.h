// retail_fixture.h - a copy of the test demo with the till's station tables,
// receipts written straight into them, and the fiscal double on a folder.
#pragma once
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zolt/core/tabledefs/tabledefs.h"
#include "zolt/retail/fiscal/request.h"
#include "zolt/retail/till.h"
#include "zolt/retail/seam.h"
#include "zolt/retail/tests/child.h"
#include "zolt/warehouse/tests/fixture.h"

namespace zolt::retail::testing {

using warehouse::testing::C;
using warehouse::testing::D;
using warehouse::testing::L;
using warehouse::testing::N;
using warehouse::testing::Row;

struct TestLine {
  std::string code;
  double qty;
  double price;
  double fee = 0;
  double rate = 25;
  double discount = 0;
  std::string mark = " ";
  bool service = false;
};

// IZNOS of a line: ROUND(qty × price, 2) less the discount, as the till
// writes it; the discount is off the goods, the packaging fee stays whole.
inline double lineAmount(const TestLine& l) {
  long long g = std::llround(l.qty * l.price * 100);
  long long goods = std::llround(l.qty * (l.price - l.fee) * 100);
  long long d = std::llround(goods * l.discount / 100);
  return double(g - d) / 100;
}

class RetailTest : public warehouse::testing::WarehouseTest {
 protected:
  void SetUp() override {
    WarehouseTest::SetUp();
    registerTillForms();  // as the program does at start: the shared code's drawer and list ends
    core::setVarText("BR_NET", "1");
    settings.stationFolder = "JADRAN\\DBF2";
    settings.companyFolder = "JADRAN\\DBF";
    settings.tillNumber = "1";
    settings.premises = "1";
    settings.separator = "/";
    settings.fiscalFolder = "FISK";
    settings.fiscalWait = 2;
    std::filesystem::create_directories(dir_ / "FISK");
    std::filesystem::remove(dir_ / "FISK" / "TALMO.EXE");
  }
  void TearDown() override {
    fiscal_.reset();
    WarehouseTest::TearDown();
  }

  // Creates a station or company table from its one definition (a template
  // name like "m#" takes the file name given).
  void createTable(const std::string& def, const std::string& file, const std::string& folder) {
    auto d = core::tabledefs::find(def);
    ASSERT_TRUE(d.has_value()) << def;
    auto path = dir_ / "JADRAN" / folder / (file + ".dbf");
    ASSERT_TRUE(core::tabledefs::create(*d, path).isOk()) << file;
  }

  // A receipt's line table in the station folder.
  void lineTable(const std::string& number, const std::vector<TestLine>& lines) {
    createTable("M" + number, "M" + number, "DBF2");
    std::vector<Row> rows;
    for (const auto& l : lines)
      rows.push_back({{"SIF_PRO1", C(l.code)}, {"NAZIV1", C("Artikl " + l.code)}, {"KOLICINA", N(l.qty)},
                      {"CIJENA", N(l.price)}, {"AMBALAZA", N(l.fee)}, {"RABAT", N(l.discount)},
                      {"POREZ", N(l.rate)}, {"IZNOS", N(lineAmount(l))}, {"X", C(l.mark)},
                      {"USLUGA", L(l.service)}, {"BLAGAJNIK", C("Ana")}});
    append("M" + number, rows, "DBF2VAR");
  }

  // The receipt state for the saving: paid in cash unless said otherwise.
  Receipt receipt(const std::string& number, double total, char kind = 'G') {
    Receipt r;
    r.number = number;
    r.lineAlias = "M" + number;
    r.date = platform::dates::fromYmd(2026, 3, 2);
    r.time = "10:15:00";
    r.salesperson = "Ana Horvat";
    r.salespersonOib = "12345678903";
    r.paymentKind = kind;
    r.paid.part(kind) = std::llround(total * 100);
    return r;
  }

  void startFiscal(std::vector<std::string> answers) {
    fiscal_.reset();
    log_ = dir_ / ("FISKLOG" + std::to_string(++starts_));
    fiscal_ = std::make_unique<retail::testing::Child>(dir_ / "FISK", log_, answers);
    for (int i = 0; i < 400 && !std::filesystem::exists(log_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void stopFiscal() { fiscal_.reset(); }
  // The n-th request the double last started received (from 1), byte for byte.
  std::string request(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d-REQUEST.TXT", n);
    std::ifstream in(log_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TillSettings settings;
  std::unique_ptr<retail::testing::Child> fiscal_;
  std::filesystem::path log_;
  int starts_ = 0;
};

}  // namespace zolt::retail::testing
