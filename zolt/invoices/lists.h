// lists.h - "Popis faktura" (the book of invoices, or of export invoices, for
// chosen ranges) and "Ispis faktura" (the stored invoices reprinted exactly as
// they were printed, from the text kept in the header's IZGLED).
#pragma once
#include <string>

#include "zolt/invoices/books_common.h"

namespace zolt::invoices {

struct ListRanges {
  Value kindFrom = Value::character("   "), kindTo = Value::character("   ");
  Value kind2 = Value::character(" ");
  Value numFrom = Value::number(1, 5, 0), numTo = Value::number(99999, 5, 0);
  Value dateFrom, dateTo;
  Value partFrom = Value::character(std::string(8, ' ')), partTo = Value::character(std::string(8, ' '));
  Value paid = Value::character(" ");
};
ListRanges defaultListRanges();

// The second kinds of the book of issued invoices: empty, "R", "A", "V",
// "I", "O", "T".
bool FAK_VR22(std::string_view kind2);
void F3_VR_IR2();

// The books (the print file already open).
void FAK_LSIS(const ListRanges& r);
void FAK_LSIZ(const ListRanges& r);
void FAK_LS_ZAG(std::string_view title, const ListRanges& r, int page, bool exportBook);
void FAK_LST();

// Writes the stored text of the current header of `headers` into a new print
// file and runs the output menu; the file's text (changed through "Izmjene")
// is stored back. False with "Greška u pronalaženju fakture !" when the text
// is empty or the file cannot be written.
bool reprintInvoice(tb::WorkArea& headers);
void FAK_ISIZ();
int DBED_FAK();
void FAK_KONT();

}  // namespace zolt::invoices
