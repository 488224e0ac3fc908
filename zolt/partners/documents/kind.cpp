// kind.cpp - the rows of the document kinds.
#include "zolt/partners/documents/kind.h"

#include "zolt/core/util.h"

namespace zolt::documents {

namespace lines = partners::lines;

namespace {

constexpr PositionTable kInvoiceLayouts[] = {
    {"fak_koor", "fak_Wkor", "FAK_KOOR"}, {"fak_kor2", "fak_Wkr2", "FAK_KOR2"}, {"fak_kor3", "fak_Wkr3", "FAK_KOR3"}};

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
  fak.totalField = "UK_IZNOS";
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
  fak.footerVars = {"FAKPOD1", "FAKPOD2", "FAKPOD3", "FAKPOD4", "FAKPOD5", "FAKPOD6"};
  fak.footerScreen = "fak_pod1";
  fak.freeTextQuestion = "Želite upisati dodatni tekst? (specifikac.) ";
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
  otp.numberWidth = 10;  // str(BR_OTP)
  otp.dateField = "DAT_OTP";
  otp.totalField = "UK_IZNOS";
  otp.lineTemplate = "fa_#.tbl";
  otp.archive = {"OTPR_ARH", {"otpr_arh", "otpr_ar2", "otpr_ar3"}};
  otp.archiveNumberField = "BR_OTP";
  otp.archiveDateField = "DAT_OTP";
  otp.archiveNumberOrder = 3;
  otp.counter = {"DOK_RBR", "BR_OTPR"};
  otp.books = kStockJournal | kArchive;
  otp.purchaseReconciled = true;
  otp.takenOverFlag = "PREU";
  otp.packagingInTotal = false;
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
  izd.numberWidth = 10;  // str(BR_IZD)
  izd.dateField = "DAT_IZD";
  izd.totalField = "UK_IZNOS";
  izd.lineTemplate = "fa_#.tbl";
  izd.archive = {"IZD_ARH", {"izd_arh", "izd_ar2", "izd_ar3"}};
  izd.archiveNumberField = "BR_IZD";
  izd.archiveDateField = "DAT_IZD";
  izd.archiveNumberOrder = 3;
  izd.counter = {"DOK_RBR", "BR_IZD"};
  izd.books = kStockJournal | kArchive;
  izd.totals = TotalsVariant::LineOnly;
  izd.purchaseReconciled = true;
  izd.linePriceIsPurchase = true;
  izd.takenOverFlag = "PREU";
  izd.packagingInTotal = false;
  izd.hooks.warehouseAllowed = [](char kind) { return kind == 'A'; };
  kinds.push_back(izd);

  // The day-end settlement: a posting only, no document of its own.
  DocumentKind day;
  day.code = "MAL";
  day.title = "Maloprodaja";
  day.genitive = "obračuna utrška";
  day.movement = Movement::Out;
  day.stockMovedBy = StockMovedBy::Posting;
  day.secondSave = SecondSave::Once;
  day.books = kIssuedBook | kIssuedPayments | kTradeBook;
  day.totals = TotalsVariant::Receipt;
  kinds.push_back(day);

  return kinds;
}

}  // namespace

const std::vector<DocumentKind>& documentKinds() {
  static const std::vector<DocumentKind> kinds = makeKinds();
  return kinds;
}

const DocumentKind* findKind(std::string_view code) {
  const std::string up = core::upper(core::trim(code));
  for (const DocumentKind& k : documentKinds())
    if (k.code == up) return &k;
  return nullptr;
}

std::vector<const DocumentKind*> reconciledKinds() {
  std::vector<const DocumentKind*> out;
  for (const DocumentKind& k : documentKinds())
    if (k.purchaseReconciled) out.push_back(&k);
  return out;
}

}  // namespace zolt::documents
