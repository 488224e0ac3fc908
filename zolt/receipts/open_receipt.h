// open_receipt.h - a domestic goods receipt written open, outside the
// calculation sheet (a shop's delivery recorded at its till): the register
// row, header and lines in the tables of the domestic receipt kind's row,
// left for the back office's take-over (PREUZETA false).
//
// A new receipt's number is claimed on the kind's counter, its register row
// made under the counter's lock; a number another station took meanwhile
// gives way to the next free one. An open receipt is updated under its
// register row's lock, and refused once it was taken over.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "zolt/core/platform/values/value.h"
#include "zolt/document_kinds/kind.h"

namespace zolt::receipts {

// The domestic goods receipt's row of the document kinds.
const documents::DocumentKind& domesticReceiptKind();

struct OpenReceiptLine {
  long item = 0;           // BR_STVK
  std::string code, name;  // CP852
  double vat = 0;          // the rate in %
  double price = 0;        // the retail price (PR_CIJ)
};

struct OpenReceipt {
  long number = 0;
  std::string supplier;  // DOBAV
  platform::DayNumber date = 0;
  std::string warehouse;  // SKLAD of the register row
  std::string shop;       // BR_PROD of the header
  std::vector<OpenReceiptLine> lines;
  bool loaded = false;  // read by loadOpenReceipt: saving updates it
};

enum class OpenState { New, Open, TakenOver, Unavailable };
// Where receipt `number` of the kind stands in the register.
OpenState openReceiptState(long number);

// An open receipt as stored: supplier and date from its header, its lines
// (the rate read from the rate text). nullopt when a table cannot be read.
std::optional<OpenReceipt> loadOpenReceipt(long number);

struct OpenSave {
  enum class Result { Saved, TakenOver, Failed };
  Result result = Result::Failed;
  long number = 0;  // the number it was saved under
};
// Saves `r`: a loaded receipt is updated (refused once taken over); a new
// one claims its number (`seen`: the counter when it was proposed) or, when
// another station took that number meanwhile, the next free one. Lines are
// matched by item number: updated or appended.
OpenSave saveOpenReceipt(const OpenReceipt& r, int seen);

// The rate as KALK_02 keeps it: "25.00%".
std::string rateText(double vat);

}  // namespace zolt::receipts
