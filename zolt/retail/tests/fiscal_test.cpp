// The request and response files of the fiscal exchange, byte for byte.
#include <gtest/gtest.h>

#include "zolt/retail/fiscal/request.h"

namespace zolt::retail::fiscal {
namespace {

// Base request that every case starts from: receipt 123 of 5 March 2017 at 14:22:10, payment G, a
// fixed OIB and a paragon of 20 blanks; each case then sets only its groups, total and the fields
// it tests.
RequestData base() {
  RequestData r;
  r.day = 5;
  r.month = 3;
  r.year = 2017;
  r.time = "14:22:10";
  r.sequence = 123;
  r.payment = 'G';
  r.oib = "12345678903";
  r.paragon = std::string(20, ' ');
  return r;
}

// Each case is formatted and compared byte for byte, then handed to checkRequest, which must find
// no fault, so the formatter and the checker are held to the same format.
TEST(FiscalRequest, BytesForTheCasesOfTheExchange) {
  struct Case {
    const char* name;
    RequestData data;
    std::string expected;
  };
  RequestData twoRates = base();
  // Groups are rate, base and tax in hundredths, printed with two decimals: 1300 gives "13.00".
  // The total is their sum, 1000 + 130 + 2400 + 600 = 4130, printed "41.30".
  twoRates.groups = {{1300, 1000, 130}, {2500, 2400, 600}};
  twoRates.total = 4130;

  RequestData zeroAndFee = base();
  // A 0 % group plus a packaging fee of 200: total 1000 + 0 + 200 = 1200. Unlike the 25 % case
  // below, the expected row of rates ends with "; ", and the fee is written on its own line later.
  zeroAndFee.groups = {{0, 1000, 0}};
  zeroAndFee.packaging = 200;
  zeroAndFee.total = 1200;

  RequestData feeBetween = base();  // the fee row sorts before 25 %: no trailing separator
  feeBetween.groups = {{2500, 800, 200}};
  feeBetween.packaging = 50;
  feeBetween.total = 1050;

  // A paper receipt starts with P instead of R, and its 20-character paragon number appears near
  // the end in place of the blanks.
  RequestData paper = base();
  paper.paper = true;
  paper.paragon = "PR-77/2017          ";
  paper.groups = {{500, 1000, 50}};
  paper.total = 1050;
  paper.payment = 'K';

  RequestData yesterday = base();  // a later fiscalisation keeps the receipt's own date and time
  yesterday.paper = true;
  yesterday.day = 4;
  yesterday.time = "23:58:01";
  yesterday.sequence = 7;
  // Amounts under one unit keep a leading zero: 8 and 2 print as "0.08" and "0.02", and the total
  // 10 prints as "0.10".
  yesterday.groups = {{2500, 8, 2}};
  yesterday.total = 10;

  const Case cases[] = {
      {"13 and 25 %", twoRates,
       "R\r\n05/03/2017 14:22:10\r\n123\r\n13.00; 10.00; 1.30; 25.00; 24.00; 6.00\r\n41.30\r\nG\r\n12345678903\r\n\r\n"
       "\r\n\r\n\r\n"},
      {"0 % with packaging", zeroAndFee,
       "R\r\n05/03/2017 14:22:10\r\n123\r\n0.00; 10.00; 0.00; \r\n12.00\r\nG\r\n12345678903\r\n\r\n"
       "naknada ambala\x9E" "e; 2.00\r\n\r\n\r\n"},
      {"fee before the rate", feeBetween,
       "R\r\n05/03/2017 14:22:10\r\n123\r\n25.00; 8.00; 2.00\r\n10.50\r\nG\r\n12345678903\r\n\r\n"
       "naknada ambala\x9E" "e; 0.50\r\n\r\n\r\n"},
      {"paper receipt", paper,
       "P\r\n05/03/2017 14:22:10\r\n123\r\n5.00; 10.00; 0.50\r\n10.50\r\nK\r\n12345678903\r\n\r\n\r\n"
       "PR-77/2017          \r\n\r\n"},
      {"yesterday's receipt", yesterday,
       "P\r\n04/03/2017 23:58:01\r\n7\r\n25.00; 0.08; 0.02\r\n0.10\r\nG\r\n12345678903\r\n\r\n\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    std::string got = formatRequest(c.data);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(checkRequest(got), std::nullopt) << c.name;
  }
}

// Each case breaks one part of a good request, and the message from checkRequest must name the
// line, or lines, at fault.
TEST(FiscalRequest, CheckNamesWhatIsWrong) {
  RequestData r = base();
  r.groups = {{2500, 800, 200}};
  r.total = 1000;
  const std::string good = formatRequest(r);
  // Only the first occurrence of `from` is replaced, so "\r\n" → "\n" breaks just the ending of
  // the first line.
  auto replace = [&](std::string from, std::string to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  RequestData noP = r;
  noP.paragon = "PARAGON-1           ";
  const std::string paragonWithoutP = formatRequest(noP);
  struct Case {
    std::string bytes;
    const char* mentions;
  };
  const Case cases[] = {
      {replace("\r\n", "\n"), "line"},
      {good.substr(0, good.size() - 2), "lines"},
      {replace("05/03/2017", "5/3/2017"), "line 2"},
      {replace("05/03/2017", "35/03/2017"), "line 2"},
      {replace("\r\n123\r\n", "\r\n0123\r\n"), "line 3"},
      {replace("8.00; 2.00", "8.00; 2.0"), "line 4"},
      {replace("2.00\r\n10.00", "2.00\r\n10.01"), "line 5"},
      {replace("2.00\r\n10.00\r\nG", "2.00; \r\n10.00\r\nG"), "line 4"},
      {replace("\r\nG\r\n", "\r\nX\r\n"), "line 6"},
      {replace("12345678903", "1234567890"), "line 7"},
      {paragonWithoutP, "line 1"},
  };
  for (const auto& c : cases) {
    auto problem = checkRequest(c.bytes);
    ASSERT_TRUE(problem.has_value()) << c.mentions;
    EXPECT_NE(problem->find(c.mentions), std::string::npos) << *problem;
  }
}

// The JIR must be whole, or the parse fails. The UUID and ZKI may be cut short and are returned as
// far as they go. The offsets show one separator after the JIR and one after the UUID: a cut at 50
// leaves 50 − 36 − 1 = 13 UUID characters, and a cut at 90 leaves 90 − 74 = 16 ZKI characters.
TEST(FiscalResponse, SuccessNeedsAWholeJir) {
  const std::string jir = "0a1b2c3d-1111-4222-a333-444455556666";
  const std::string uuid = "9a1b2c3d-1111-4222-a333-444455556666";
  const std::string zki = "0123456789abcdef0123456789abcdef";
  const std::string full = formatResponse({jir, uuid, zki});
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    std::string uuid, zki;
  };
  // The blank case uses 106 spaces, the full length 36 + 1 + 36 + 1 + 32, so length alone cannot
  // make a response pass.
  const Case cases[] = {
      {"whole", full, true, uuid, zki},
      {"JIR only", jir + "\r\n", true, "", ""},
      {"cut inside the ZKI", full.substr(0, 90), true, uuid, zki.substr(0, 16)},
      {"cut inside the UUID", full.substr(0, 50), true, uuid.substr(0, 13), ""},
      {"cut inside the JIR", full.substr(0, 20), false, "", ""},
      {"blank", std::string(106, ' '), false, "", ""},
      {"empty", "", false, "", ""},
      {"JIR with a blank", std::string(jir).replace(5, 1, " ") + ";", false, "", ""},
      {"not hexadecimal", std::string(jir).replace(0, 1, "g"), false, "", ""},
      {"binary", std::string("\x80\x00\xff", 3) + std::string(147, 'A'), false, "", ""},
  };
  for (const auto& c : cases) {
    auto codes = parseResponse(c.bytes);
    ASSERT_EQ(codes.has_value(), c.ok) << c.name;
    if (!codes) continue;
    EXPECT_EQ(codes->jir, jir) << c.name;
    EXPECT_EQ(codes->uuid, c.uuid) << c.name;
    EXPECT_EQ(codes->zki, c.zki) << c.name;
  }
}

}  // namespace
}  // namespace zolt::retail::fiscal
