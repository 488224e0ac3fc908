// till.cpp - the small helpers of the till state.
#include "zolt/retail/till.h"

#include <cstdio>
#include <ctime>

#include "zolt/core/util.h"

namespace zolt::retail {

// Returns a reference into this struct, so callers can add to the part a kind letter names. kCash
// has no case of its own: it and any letter outside the four cases fall through to cash.
Cents& PaymentParts::part(char kind) {
  switch (kind) {
    case kCard:
      return card;
    case kCheque:
      return cheque;
    case kTransfer:
      return transfer;
    case kOther:
      return other;
    default:
      return cash;
  }
}

std::string clockTime() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string fiscalNumber(std::string_view receiptNumber, std::string_view premises, std::string_view till,
                         std::string_view separator) {
  // The first character of the receipt number (the till number) is dropped and leading zeros are
  // stripped, so an all-zero or one-character number gives "0". Example: "2000042", premises " 1",
  // till "2", separator "" gives "42/1/2".
  std::string seq = receiptNumber.size() > 1 ? std::string(receiptNumber.substr(1)) : std::string();
  std::size_t nz = seq.find_first_not_of('0');
  seq = nz == std::string::npos ? "0" : seq.substr(nz);
  std::string sep = separator.empty() ? "/" : core::trim(separator);
  // A separator of blanks only trims to empty, and then also falls back to "/".
  if (sep.empty()) sep = "/";
  return seq + sep + core::trim(premises) + sep + core::trim(till);
}

}  // namespace zolt::retail
