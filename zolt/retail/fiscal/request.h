// request.h - the two files of the fiscal exchange.
//
// "REQUEST.TXT" is eleven lines, each ended by CR LF:
//    1  "P" (paper-receipt number, or a subsequent fiscalisation) or "R"
//    2  dd/mm/yyyy hh:mm:ss
//    3  the receipt's sequence number without leading zeros
//    4  the VAT groups "rate; base; tax", joined by "; "; a "; " follows the
//       last group when the packaging-fee row sorts after it
//    5  receipt total
//    6  payment kind (G K C T O)
//    7  the salesperson's tax number as stored (11 characters)
//    8  empty
//    9  "naknada ambalaže; " + fee total (Windows-1250), or empty
//   10  the paper-receipt number as stored (20 characters), or empty
//   11  empty
// Numbers have a decimal point, two decimals and no blanks.
//
// "RESPONSE.TXT": JIR at 1-36, UUID at 38-73, ZKI at 75-106; only the first
// 150 bytes count. The receipt is fiscalised when positions 1-36 hold a JIR
// in its 8-4-4-4-12 hexadecimal form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::retail::fiscal {

using Cents = std::int64_t;

struct VatGroup {
  Cents rate = 0;  // per cent × 100 (25 % is 2500)
  Cents base = 0;
  Cents vat = 0;
};

struct RequestData {
  bool paper = false;  // line 1 "P"
  int day = 1, month = 1, year = 2000;
  std::string time;  // "hh:mm:ss" as stored
  long sequence = 0;
  std::vector<VatGroup> groups;  // in rate order
  Cents packaging = 0;           // fee total; line 9 when not 0
  Cents packagingRate = 50;      // the per-unit fee of that row (its place in rate order)
  Cents total = 0;
  char payment = 'G';
  std::string oib;      // 11 characters as stored
  std::string paragon;  // 20 characters as stored, or blank
};

// "12.30", "-0.05": two decimals, no blanks.
std::string amountText(Cents c);
std::string formatRequest(const RequestData& r);

// nullopt when the bytes are a well-formed request; else why not (English,
// for the double's log).
std::optional<std::string> checkRequest(std::string_view bytes);

inline constexpr std::size_t kResponseBytes = 150;

struct Codes {
  std::string jir, uuid, zki;
};
bool isJir(std::string_view s);
// The codes a response carries: JIR only when complete and well-formed
// (else nullopt: a failure); UUID and ZKI as far as the response holds
// printable characters at their positions, trimmed.
std::optional<Codes> parseResponse(std::string_view bytes);
// JIR, ";", UUID, ";", ZKI, CR LF.
std::string formatResponse(const Codes& c);

}  // namespace zolt::retail::fiscal
