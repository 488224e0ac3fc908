// kind.h - the document kinds: one table, one row per kind. Everything the
// shared document code needs to know of a kind is a field of its row, or a
// hook for a rule of the kind's own; a new kind is a new row, never a copy.
//
// The line editor's own data of a kind (line-table prefix, date variable,
// price kind) stays with lines::DocKind (kinds.h); a row names its DocKind.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/company_tables.h"
#include "zolt/document_kinds/print_kind.h"
#include "zolt/document_kinds/kinds.h"

namespace zolt::documents {

// How a posted line moves stock.
enum class Movement {
  None,          // no stock moves (orders, offers, invoices of taken-over notes)
  Out,           // out of the line's warehouse (IZLAZ)
  In,            // into it (ULAZ)
  ByDirection,   // a return: by the document's direction
  Transfer,      // out of the source warehouse and into the target
  ByDifference,  // stocktaking: by the counted difference
};

// Where the stock of a kind's lines is moved.
enum class StockMovedBy { LineEditor, Posting, Never };

// What saving a document a second time does.
enum class SecondSave {
  Replace,  // the earlier rows are replaced (invoices, delivery notes ...)
  Once,     // posted once; reversed only by a storno with reversing rows and a new number (goods receipts)
};

// The side of the partner ledger a posting writes.
enum class LedgerSide { None, Buyer, Supplier, ByDirection };

// The quantity a kind keeps reserved on the cards while it is open.
enum class Reserved { None, Ordered /* NAR_KOL, services left out */, Reserved /* REZ_KOL */ };

// Which totals the footer computes.
enum class TotalsVariant {
  LineAndDocument,  // line and document discount, VAT per rate, packaging (invoices, notes)
  LineOnly,         // line discount only (issue slips, write-offs)
  Purchase,         // the calculation sheet of a goods receipt
  Receipt,          // a till receipt
};

// The document-discount fields of the footer box (discount on the total,
// cash discount and its days): typed, only shown, or not in the box.
enum class DiscountFields { Edited, Shown, None };

// The books a posting writes (bits).
enum Book : unsigned {
  kStockJournal = 1u << 0,   // STATIST
  kArchive = 1u << 1,        // the kind's line archive
  kLedger = 1u << 2,         // A_ANLT and the partner's balance
  kIssuedBook = 1u << 3,     // KIR
  kIssuedPayments = 1u << 4, // KIR_UPL
  kReceivedBook = 1u << 5,   // KUR
  kTaxBook = 1u << 6,        // POREZ
  kTradeBook = 1u << 7,      // TRGOVAC
};

// A table with its index files in order ("" ends the list).
struct TableSpec {
  std::string_view name;
  std::array<std::string_view, 4> indexes{};
  bool empty() const { return name.empty(); }
  // The same table as the table opener takes it.
  core::CompanyTable table() const;
};

// Where a kind's numbers come from: a counter table and field
// (DOK_RBR.BR_OTPR, KLK_RBR.RBR_KALK1 ...), or the header table's last number.
struct CounterSpec {
  std::string_view table;  // "" : the last number of the header table
  std::string_view field;
};

// The words of a kind's number entry and header (UTF-8).
struct EntryTexts {
  std::string_view prompt;     // "Unesite ili potvrdite broj otpremnice ili pritisnite (Esc) za kraj"
  std::string_view label;      // "Broj otpremnice: "
  std::string_view exists;     // "Otpremnica s navedenim brojem već postoji!"
  std::string_view missing;    // "Otpremnica ne postoji ili je kontirana!"
  std::string_view title;      // "Otpremnica br. ": the line screen's and the print's title
  std::string_view takenOver;  // the header entry's refusal of a taken-over document ("" : no check)
  bool empty() const { return prompt.empty(); }
};

// A column of a kind's document list: the header field and its heading
// (UTF-8), worded for offers where `offerHeading` is given.
struct ListField {
  std::string_view field, heading, offerHeading;
};

// A kind's reprint or storno list: columns, hint, question, and whether the
// question proposes "Da".
struct ListTexts {
  std::vector<ListField> columns;
  std::string_view hint, question;
  bool yesFirst = false;
  bool empty() const { return columns.empty(); }
};

// A kind's book and recapitulation range forms.
struct BookForms {
  std::string_view screen = "prr_lst1";       // the book's range picture
  int kindFromCol = 61, kindToCol = 70;       // the kind range's columns (row 15)
  std::string_view recapScreen = "otp_rek1";  // the recapitulation's range picture
  std::string_view recapLabel;                // said on it at 18,45 ("predrač."), "" : none
  bool takenOverRange = false;                // the book asks taken over or not (M_PREU, 19,74)
  bool takenOverChoice = false;               // all / not / taken over, asked after the forms
  bool recapNumberToZero = true;              // the recapitulation takes a number "to" of 0 whatever the "from"
};

// The words of a kind's recapitulations (UTF-8).
struct RecapTexts {
  std::string_view title;         // "Rekapitulacija otpremnica, "
  std::string_view productTitle;  // "... prema proizvodima, "
  std::string_view kinds;         // "Vrsta otpremnica od: "
  std::string_view numbers;       // "Od br. otpremnice: "
  bool partner = true;            // the partner range is shown
  bool wide = true;               // six amounts on 133 condensed columns (else three on 79)
  std::string_view byProduct1, byProduct2;  // the by-product headings
  // The line above a document's lines: [Vrsta: word  ]number  Datum: date[partner name].
  std::string_view numberLabel;   // "Br.otpremnice: "
  std::string_view partnerLabel;  // "  Kupac: ", "" : no partner
  std::array<std::string_view, 3> kindWords{};  // by the letters of `headerKinds` ("OTPIS" ...), none: no kind
  // The product range holds when its "from" is given, by document too.
  bool productRangeWhenFrom = false;
  bool empty() const { return title.empty(); }
  // Below: where a kind's recapitulations differ from the stock documents'
  // (the defaults are theirs; the invoice's row sets its own).
  std::string_view partnerTitle;                  // by partner and product ("" : none)
  std::array<std::string_view, 4> groupTitles{};  // by partner in sector, in area; by product in sector, in area
  // The summary's second heading row (the first is everyone's).
  std::string_view summaryHeading2 =
      "Naziv proizv.                          kn         PDV-a          kn          IZNOS    vrijednost    vrijednost"
      "            kn";
  bool eachBound = false;        // each bound of a range holds alone, an empty one is none (else the documents' rules)
  bool groupPrefix = false;      // the product group takes the groups it begins (else the group itself)
  bool paddedNames = false;      // names printed as the field holds them, blanks included
  bool paddedNumbers = false;    // the number range as pictured ("    0"), not trimmed
  bool discountOnValue = false;  // discount and VAT on the printed value (else on price x quantity)
  bool productValueIsAmount = true;  // by product the value is IZNOS (else price x quantity)
  // By document.
  bool byNumber = false;           // documents in number order (else by date, then number)
  bool letterhead = false;         // the company's lines above the first page's title
  bool plainPageNumber = false;    // the page number unpictured; joined to "Stranica: " after the first page
  bool gapBeforeDocument = false;  // the blank row above each document (else below its sums)
  bool columnsOverTotal = false;   // a page break before a document's sums repeats the column headings
  int documentGrandCol = 10;       // "SVEUKUPNO: "
  int documentLast = 58;           // the last row of a page
  // Rows kept on one page: a document's head (a product's by product), a
  // line, the sums, the grand total; the summary's product and grand total.
  std::array<int, 4> documentRooms{7, 2, 3, 2};
  std::array<int, 4> productRooms{7, 2, 3, 2};
  std::array<int, 2> summaryRooms{3, 2};
  int productMarginCol = 110;      // by product: the margin amount
};

// The rules of a kind that are not data: each may be empty.
struct Hooks {
  // A return's direction: +1 back into stock, -1 out to the supplier.
  std::function<int()> returnDirection;
  // The journal kind of a write-off ("OTP" write-off, "KAL" shrinkage ...).
  std::function<std::string()> writeOffKind;
  // Whether a warehouse may take the document (a material warehouse for issue slips).
  std::function<bool(char warehouseKind)> warehouseAllowed;
  // Whether the kind typed in the header is one of the kind's own (a
  // write-off's "O", "K", "L"; blank passes).
  std::function<bool(std::string_view typed)> kindAllowed;
};

struct DocumentKind {
  std::string_view code;        // journal kind DOK ("FAK")
  // The posting journal's file prefix where two kinds share `code` and each
  // numbers its own documents ("KAL1", "KAL2"); "" : `code`.
  std::string_view journalFile;
  std::string_view stornoCode;  // the reversing rows' kind ("S.F"), "" when none
  std::string_view title;       // plural, as a menu or phase names it ("Fakture")
  std::string_view genitive;    // in messages: "fakture" (of invoice 7)
  std::optional<partners::lines::DocKind> lineKind;

  Movement movement = Movement::None;
  StockMovedBy stockMovedBy = StockMovedBy::Never;
  SecondSave secondSave = SecondSave::Replace;

  // The header table, its number and date fields, the number's width and
  // the order (index) it is found by; the posted twins and register where a
  // kind moves its documents.
  TableSpec header;
  std::string_view numberField, dateField;
  int numberWidth = 8;
  int numberOrder = 1;
  std::string_view totalField;  // the header's document total ("UK_IZNOS"), "" when none
  TableSpec postedHeader;
  std::string_view registerTable;

  std::string_view lineTemplate;  // the shape of a line table ("fa_#.tbl")
  TableSpec archive;              // the posted lines
  std::string_view archiveNumberField, archiveDateField;
  int archiveNumberOrder = 0;     // the archive index ordered by number
  CounterSpec counter;

  unsigned books = 0;
  unsigned retailOnlyBooks = 0;         // of `books`, written only for a retail warehouse (VRSKL "M")
  std::string_view tradeDescription;    // OPIS of the kind's trade-book rows (UTF-8)
  // The journal rows carry the quantity negated in the other column (a
  // return coming in: IZLAZ -quantity); stock moves the same either way.
  bool journalNegated = false;
  LedgerSide ledger = LedgerSide::None;
  std::array<std::string_view, 2> taxBookKinds{};  // POREZ DOK values ("FAKTURA", "FAK.SCTO.")
  Reserved reserved = Reserved::None;
  TotalsVariant totals = TotalsVariant::LineAndDocument;
  DiscountFields discountFields = DiscountFields::Edited;
  bool partner = true;  // the document names a partner (write-offs do not)

  // Purchase prices of the posted lines are set again by the stock
  // reconciliation; `linePriceIsPurchase` where the line price is the
  // purchase price (issue slips) rather than NABVR.
  bool purchaseReconciled = false;
  bool linePriceIsPurchase = false;

  // Screens, texts and print.
  std::string_view rightsKey;       // the menu item's rights key
  std::string_view screen;          // the entry screen
  std::string_view menuScreen;      // the module menu's picture ("mas_otp1")
  EntryTexts texts;                 // number entry and header
  EntryTexts offerTexts;            // the same worded for offers (PONUDA); empty: `texts` always
  PrintKind print;                  // the print frame's settings (print_kind.h)
  std::string_view footerTable;     // footer texts (PODNOZ)
  std::array<std::string_view, 6> footerVars{};  // the footer lines' names ("FAKPOD1" ...)
  std::string_view footerScreen;    // the picture the footer lines are edited on ("fak_pod1")
  std::string_view freeTextQuestion;  // asks for the additional text (UTF-8; "" : the invoice's)
  bool packagingInTotal = true;     // the footer's total holds the packaging fees
  std::string_view takenOverFlag;   // the header field marking a document taken over ("PREU")
  std::string_view takenOverNoDelete;  // refuses deleting a taken-over document ("" : no such refusal)
  // The kinds typed in the header's VRSTA ("OKL" for write-offs): the first
  // is a new document's, the book's range runs from the least to the greatest.
  std::string_view headerKinds;
  bool orderFromSelection = false;  // a new document's order reference may come from the partner's selection
  bool printsPurchase = false;      // the print's line price is the purchase price (orders)
  std::string_view layoutSetting = "VR_OTP";  // the variable choosing the print layout ("2" : the second)
  ListTexts reprintList, stornoList;  // the reprint and storno lists
  BookForms bookForms;
  RecapTexts recap;
  // The open lines' table of a kind kept in one table ("KALK_02"); a
  // document's title as lists name it ("Domaća kalkulacija").
  TableSpec openLines;
  std::string_view documentTitle;

  Hooks hooks;

  bool writes(Book b) const { return (books & b) != 0; }
  // Whether a posting in a warehouse of kind `warehouseKind` writes `b`.
  bool writes(Book b, char warehouseKind) const {
    return writes(b) && ((retailOnlyBooks & b) == 0 || warehouseKind == 'M');
  }
  // Whether the lines' net values take the discount on the total: the kinds
  // whose footer has the document's discount fields, and orders, which take
  // their partner's without a field to type it in.
  bool linesTakeDocumentDiscount() const {
    return discountFields != DiscountFields::None || reserved == Reserved::Ordered;
  }
  // The entry's words: the offer wording when the company speaks of offers.
  const EntryTexts& entryTexts() const;
  // Whether the company speaks of offers for this kind (PONUDA).
  bool offerWording() const;
};

// Every kind, in the order the stock reconciliation treats them.
const std::vector<DocumentKind>& documentKinds();
// The kind of a journal code ("FAK", "OTP"); nullptr when none.
const DocumentKind* findKind(std::string_view code);
// The kind whose posting journal is `journalFile` ("KAL2"); nullptr when none.
const DocumentKind* findJournalKind(std::string_view journalFile);

// The kinds whose posted lines' purchase prices the reconciliation sets.
std::vector<const DocumentKind*> reconciledKinds();

}  // namespace zolt::documents
