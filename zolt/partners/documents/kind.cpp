// kind.cpp - the rows of the document kinds.
#include "zolt/partners/documents/kind.h"

#include "zolt/core/util.h"

namespace zolt::documents {

namespace lines = partners::lines;

namespace {

// Each invoice layout names two position tables and an alias. The print settings of FAK refer to
// all three.
constexpr PositionTable kInvoiceLayouts[] = {
    {"fak_koor", "fak_Wkor", "FAK_KOOR"}, {"fak_kor2", "fak_Wkr2", "FAK_KOR2"}, {"fak_kor3", "fak_Wkr3", "FAK_KOR3"}};

// The rows are built in this order: FAK, OTP, IZD, MAL, import KAL, domestic KAL. findKind returns
// the first row whose code matches, so "KAL" always finds the import receipt.
std::vector<DocumentKind> makeKinds() {
  std::vector<DocumentKind> kinds;

  DocumentKind fak;
  fak.code = "FAK";
  fak.stornoCode = "S.F";
  fak.title = "Fakture";
  fak.genitive = "fakture";
  fak.lineKind = lines::DocKind::Invoice;
  fak.movement = Movement::Out;
  fak.stockMovedBy = StockMovedBy::LineEditor;
  fak.header = {"FAKTURE", {"fakture"}};
  fak.numberField = "BR_FAK";
  fak.dateField = "DAT_FAK";
  fak.lineTemplate = "fa_#.tbl";
  fak.archive = {"FAKT_ARH", {"fakt_arh", "fakt_ar2", "fakt_ar3"}};
  fak.archiveNumberField = "BR_FAK";
  fak.archiveDateField = "DAT_FAK";
  fak.archiveNumberOrder = 3;
  fak.counter = {"DOK_RBR", "BR_FAK"};
  // POREZ rows of an invoice come from its payments and cash discount; a storno takes them away.
  fak.books = kStockJournal | kArchive | kLedger | kIssuedBook | kTradeBook;
  fak.ledger = LedgerSide::Buyer;
  fak.taxBookKinds = {"FAKTURA", "FAK.SCTO."};
  fak.purchaseReconciled = true;
  fak.rightsKey = "FAK";
  fak.print = {kInvoiceLayouts, "IZGLED", "FAKZAG", 'F', "<BROJ>", "<KUPAC>",
               "faktura", "fakturu", "Greška u pronalaženju fakture !"};
  fak.footerTable = "PODNOZ";
  kinds.push_back(fak);

  DocumentKind otp;
  otp.code = "OTP";
  otp.title = "Otpremnice";
  otp.genitive = "otpremnice";
  otp.lineKind = lines::DocKind::DeliveryNote;
  otp.movement = Movement::Out;
  otp.stockMovedBy = StockMovedBy::LineEditor;
  otp.header = {"OTPREM", {"otprem"}};
  otp.numberField = "BR_OTP";
  otp.dateField = "DAT_OTP";
  otp.lineTemplate = "fa_#.tbl";
  otp.archive = {"OTPR_ARH", {"otpr_arh", "otpr_ar2", "otpr_ar3"}};
  otp.archiveNumberField = "BR_OTP";
  otp.archiveDateField = "DAT_OTP";
  otp.archiveNumberOrder = 3;
  otp.counter = {"DOK_RBR", "BR_OTPR"};
  // Delivery notes write only the stock journal and the archive; they have no ledger side and no
  // tax book kinds.
  otp.books = kStockJournal | kArchive;
  otp.purchaseReconciled = true;
  otp.takenOverFlag = "PREU";
  kinds.push_back(otp);

  DocumentKind izd;
  izd.code = "IZD";
  izd.title = "Izdatnice";
  izd.genitive = "izdatnice";
  izd.lineKind = lines::DocKind::IssueSlip;
  izd.movement = Movement::Out;
  izd.stockMovedBy = StockMovedBy::LineEditor;
  izd.header = {"IZDAT", {"izdat"}};
  izd.numberField = "BR_IZD";
  izd.dateField = "DAT_IZD";
  izd.lineTemplate = "fa_#.tbl";
  izd.archive = {"IZD_ARH", {"izd_arh", "izd_ar2", "izd_ar3"}};
  izd.archiveNumberField = "BR_IZD";
  izd.archiveDateField = "DAT_IZD";
  izd.archiveNumberOrder = 3;
  izd.counter = {"DOK_RBR", "BR_IZD"};
  izd.books = kStockJournal | kArchive;
  izd.totals = TotalsVariant::LineOnly;
  izd.purchaseReconciled = true;
  // Issue slips total their lines only and price those lines at purchase price.
  izd.linePriceIsPurchase = true;
  izd.takenOverFlag = "PREU";
  // An issue slip accepts only warehouses of kind 'A'.
  izd.hooks.warehouseAllowed = [](char kind) { return kind == 'A'; };
  kinds.push_back(izd);

  // The day-end settlement: a posting only, no document of its own.
  DocumentKind day;
  // The settlement sets no header, number field, archive or counter. Only its code, titles,
  // movement, books and totals variant are filled in.
  day.code = "MAL";
  day.title = "Maloprodaja";
  day.genitive = "obračuna utrška";
  day.movement = Movement::Out;
  day.stockMovedBy = StockMovedBy::Posting;
  day.secondSave = SecondSave::Once;
  day.books = kIssuedBook | kIssuedPayments | kTradeBook;
  day.totals = TotalsVariant::Receipt;
  kinds.push_back(day);

  // Goods receipts, import then domestic: taken over once into stock (the
  // journal kind "KAL" of both), reversed only by a storno ("S.K") that
  // reopens them under a new number. The cards' stock and prices are the
  // receipt's own step (one lock per card), so the kit moves no stock.
  for (const bool import : {true, false}) {
    // Both receipts share the code "KAL" and the storno "S.K". They differ in title, header,
    // posted header, archive, counter field (RBR_KALK1 for import, RBR_KALK2 for domestic) and
    // entry screen.
    DocumentKind kal;
    kal.code = "KAL";
    kal.stornoCode = "S.K";
    kal.title = import ? "Inozemne kalkulacije" : "Domaće kalkulacije";
    kal.genitive = "kalkulacije";
    kal.movement = Movement::In;
    kal.stockMovedBy = StockMovedBy::Never;
    kal.secondSave = SecondSave::Once;
    kal.header = import ? TableSpec{"KAZG_01", {"kazg_01"}} : TableSpec{"KAZG_02", {"kazg_02"}};
    kal.numberField = "RBR_KALK";
    kal.dateField = "DATUM";
    kal.postedHeader = import ? TableSpec{"KAZG_01P", {"kazg_01p"}} : TableSpec{"KAZG_02P", {"kazg_02p"}};
    kal.registerTable = "KLK_IMNK";
    kal.archive = import ? TableSpec{"KALK_01P", {"kalk_01p"}} : TableSpec{"KALK_02P", {"kalk_02p"}};
    kal.archiveNumberField = "RBR_KALK";
    kal.counter = {"KLK_RBR", import ? "RBR_KALK1" : "RBR_KALK2"};
    kal.books = kStockJournal | kArchive | kLedger | kReceivedBook | kTaxBook | kTradeBook;
    kal.ledger = LedgerSide::Supplier;
    kal.taxBookKinds = {"KALKULAC.", "CARINA"};
    kal.totals = TotalsVariant::Purchase;
    kal.rightsKey = "kal_preu";
    kal.screen = import ? "kal_ul11" : "kal_ul13";
    kinds.push_back(kal);
  }

  return kinds;
}

}  // namespace

const std::vector<DocumentKind>& documentKinds() {
  // The static table is built once, on the first call. Pointers handed out by findKind and
  // reconciledKinds therefore stay valid for the rest of the program.
  static const std::vector<DocumentKind> kinds = makeKinds();
  return kinds;
}

const DocumentKind* findKind(std::string_view code) {
  // The code is trimmed and upper-cased before comparing, so " fak " finds FAK. An unknown code
  // gives nullptr.
  const std::string up = core::upper(core::trim(code));
  for (const DocumentKind& k : documentKinds())
    if (k.code == up) return &k;
  return nullptr;
}

// Kinds are returned in table order. Of the rows built above, FAK, OTP and IZD set
// purchaseReconciled.
std::vector<const DocumentKind*> reconciledKinds() {
  std::vector<const DocumentKind*> out;
  for (const DocumentKind& k : documentKinds())
    if (k.purchaseReconciled) out.push_back(&k);
  return out;
}

}  // namespace zolt::documents
