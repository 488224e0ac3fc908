// kind.cpp - the rows of the document kinds.
#include "zolt/document_kinds/kind.h"

#include "zolt/core/util.h"

namespace zolt::documents {

// Empty index names are skipped, so the CompanyTable lists only named indexes; a spec given no
// indexes, such as MSKLAD's, yields an empty list.
core::CompanyTable TableSpec::table() const {
  core::CompanyTable t{std::string(name), {}};
  for (std::string_view ix : indexes)
    if (!ix.empty()) t.indexes.emplace_back(ix);
  return t;
}

namespace lines = partners::lines;

namespace {

// Each row is three names; a kind's print spec takes the whole array, so the invoice offers three
// layouts and the other kinds one or two.
constexpr PositionTable kInvoiceLayouts[] = {
    {"fak_koor", "fak_Wkor", "FAK_KOOR"}, {"fak_kor2", "fak_Wkr2", "FAK_KOR2"}, {"fak_kor3", "fak_Wkr3", "FAK_KOR3"}};
// Delivery notes and write-offs share their two layouts.
constexpr PositionTable kNoteLayouts[] = {{"otp_koor", "otp_Wkor", "OTP_KOOR"}, {"otp_kor2", "otp_Wkr2", "OTP_KOR2"}};
constexpr PositionTable kSlipLayouts[] = {{"IZD_koor", "IZD_Wkor", "IZD_KOOR"}};
constexpr PositionTable kReturnLayouts[] = {{"pov_koor", "pov_Wkor", "POV_KOOR"}};
constexpr PositionTable kOrderLayouts[] = {{"NAR_koor", "NAR_Wkor", "NAR_KOOR"}};
constexpr PositionTable kOfferLayouts[] = {{"pre_koor", "pre_Wkor", "PRE_KOOR"}, {"pre_kor2", "pre_Wkr2", "PRE_KOR2"}};

// Gives the six footer variables of a prefix in slots 0 to 5, so "OTPPOD" gives OTPPOD1 to
// OTPPOD6. A prefix outside the five listed groups leaves all six views empty.
std::array<std::string_view, 6> footerVars(std::string_view prefix) {
  // The names live in a function-local static built once and never changed, so the string_views
  // handed out keep pointing at strings that are neither moved nor freed.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const char* p : {"OTPPOD", "IZDPOD", "POVPOD", "NARPOD", "PREPOD"})
      for (int i = 1; i <= 6; ++i) n.push_back(std::string(p) + char('0' + i));
    return n;
  }();
  std::array<std::string_view, 6> out{};
  for (const std::string& n : names)
    if (n.compare(0, prefix.size(), prefix) == 0) out[std::size_t(n.back() - '1')] = n;
  return out;
}

// The recapitulations' by-product headings of the wide layout.
constexpr std::string_view kWideByProduct1 =
    "Br.otp./  Šif.kup./   Količina/   Rabat izn./    Porez izn./      Vrijednost       Nab.vrijed.      "
    "Prod.vrijed.      Marža izn./";
// The two wide by-product heading rows are shared by delivery notes, write-offs and offers; the
// invoice writes out the same columns with its own Br.fak. and Vrsta fak. labels.
constexpr std::string_view kWideByProduct2 =
    "Datum     Vrsta otp.    Cijena       Rabat%         Porez%                                        "
    "                       Marža%";

// Rows are built in a fixed order, FAK, OTP, IZD, POV, OKL, NAR, PRE, MAL, import KAL, domestic
// KAL, INV, MSP, NIV, thirteen in all, each copied into the vector when pushed. findKind returns
// the first code match, so the order matters. Fields a row does not set keep DocumentKind's
// defaults.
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
  // A TableSpec is a table name with its index names, turned into a core::CompanyTable by
  // TableSpec::table.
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
  // The print spec takes the invoice's three layouts; the two marker strings are filled for
  // invoices, delivery notes and offers, and left empty for issue slips, returns, write-offs and
  // orders.
  fak.print = {kInvoiceLayouts, "IZGLED", "FAKZAG", 'F', "<BROJ>", "<KUPAC>",
               "faktura", "fakturu", "Greška u pronalaženju fakture !"};
  fak.footerTable = "PODNOZ";
  // Listed by hand because footerVars knows no FAKPOD group: footerVars("FAKPOD") would return six
  // empty names.
  fak.footerVars = {"FAKPOD1", "FAKPOD2", "FAKPOD3", "FAKPOD4", "FAKPOD5", "FAKPOD6"};
  fak.footerScreen = "fak_pod1";
  fak.freeTextQuestion = "Želite upisati dodatni tekst? (specifikac.) ";
  fak.bookForms.recapScreen = "fak_rek1";
  fak.bookForms.recapNumberToZero = false;
  // The recap is filled positionally: two titles, the kind and number prompts, two flags, two
  // heading rows, then the number and partner labels; the fields after that are set one by one
  // below.
  fak.recap = {"Rekapitulacija faktura, ", "Rekapitulacija faktura prema proizvodima, ", "Vrsta faktura od: ",
               "Od br. fakture od: ", true, true,
               "Br.fak./  Šif.kup./   Količina/   Rabat izn./    Porez izn./      Vrijednost       Nab.vrijed.      "
               "Prod.vrijed.      Marža izn./",
               "Datum     Vrsta fak.    Cijena       Rabat%         Porez%                                        "
               "                       Marža%",
               "Br.fakture: ", "  Kupac: "};
  fak.recap.partnerTitle = "Rekapitulacija faktura prema kupcima i proizvodima, ";
  fak.recap.groupTitles = {"Rekapitulacija faktura prema kupcima i ind. sektoru  ",
                           "Rekapitulacija faktura prema kupcima i geogr. području  ",
                           "Rekapit. faktura prema artiklima i ind. sektoru  ",
                           "Rekapit. faktura prema artiklima i geogr. području  "};
  fak.recap.summaryHeading2 =
      "Naziv proizv.                          kn         PDV-a          kn   IZNOS RAČUNA    vrijednost    vrijednost"
      "            kn";
  fak.recap.eachBound = true;
  fak.recap.groupPrefix = true;
  fak.recap.paddedNames = true;
  fak.recap.paddedNumbers = true;
  fak.recap.discountOnValue = true;
  fak.recap.productValueIsAmount = false;
  fak.recap.byNumber = true;
  fak.recap.letterhead = true;
  fak.recap.plainPageNumber = true;
  fak.recap.gapBeforeDocument = true;
  fak.recap.columnsOverTotal = true;
  fak.recap.documentGrandCol = 4;
  fak.recap.documentLast = 56;
  fak.recap.documentRooms = {1, 1, 1, 1};
  fak.recap.productRooms = {5, 1, 1, 1};
  fak.recap.summaryRooms = {1, 1};
  fak.recap.productMarginCol = 111;
  // The local row is copied here, so anything set on fak afterwards would not reach the table.
  kinds.push_back(fak);

  DocumentKind otp;
  otp.code = "OTP";
  otp.stornoCode = "S.O";
  otp.title = "Otpremnice";
  otp.genitive = "otpremnice";
  otp.lineKind = lines::DocKind::DeliveryNote;
  otp.movement = Movement::Out;
  otp.stockMovedBy = StockMovedBy::LineEditor;
  otp.header = {"OTPREM", {"otprem"}};
  otp.numberField = "BR_OTP";
  otp.dateField = "DAT_OTP";
  otp.totalField = "UK_IZNOS";
  otp.lineTemplate = "OT_#.tbl";
  otp.archive = {"OTPR_ARH", {"otpr_arh", "otpr_ar2", "otpr_ar3"}};
  otp.archiveNumberField = "BR_OTP";
  otp.archiveDateField = "DAT_OTP";
  otp.archiveNumberOrder = 3;
  // The counter field BR_OTPR differs from the number field BR_OTP; the counter pair is set on its
  // own and not derived from numberField.
  otp.counter = {"DOK_RBR", "BR_OTPR"};
  otp.books = kStockJournal | kArchive | kTaxBook | kTradeBook;
  // A subset of books; the comments on stocktaking, transfers and levelling tie the trade book to
  // a retail warehouse, and here the tax book is marked the same way.
  otp.retailOnlyBooks = kTaxBook | kTradeBook;
  otp.tradeDescription = "MALOPRODAJNA OTPREMNICA";
  otp.taxBookKinds = {"OTPREMNICA"};
  otp.purchaseReconciled = true;
  otp.rightsKey = "otp_unos";
  otp.screen = "FAK_UN";
  otp.menuScreen = "mas_otp1";
  // The six entry texts are, in order, the prompt, the number label, the duplicate and missing
  // messages, the number prefix and the taken-over warning; issue slips, returns, write-offs and
  // orders leave the last one empty.
  otp.texts = {"Unesite ili potvrdite broj otpremnice ili pritisnite (Esc) za kraj", "Broj otpremnice: ",
               "Otpremnica s navedenim brojem već postoji!", "Otpremnica ne postoji ili je kontirana!",
               "Otpremnica br. ", "OTPREMNICA JE PREUZETA U FAKTURU - NE MOŽE SE MIJENJATI! (F10)"};
  otp.print = {kNoteLayouts, "IZGLED", "OTPZAG", 'O', "<BROJ>", "<KUPAC>",
               "otpremnica", "otpremnicu", "Greška u pronalaženju otpremnice!"};
  otp.footerTable = "PODNOZ";
  // Gives OTPPOD1 to OTPPOD6; write-offs call footerVars with the same prefix and so share these
  // six variables.
  otp.footerVars = footerVars("OTPPOD");
  otp.footerScreen = "fak_pod1";
  otp.freeTextQuestion = "Želite li upisati dodatni tekst? ";
  otp.takenOverFlag = "PREU";
  otp.packagingInTotal = false;
  otp.orderFromSelection = true;
  // Each list column pairs a field with its heading, followed by the key help line, the
  // confirmation question and a flag.
  otp.reprintList = {{{"BR_OTP", "Br.otpr"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_OTP", "Datum otpreme"},
                      {"SIF_STR", "Šifra stranke"}},
                     "RETURN - ispis otpremnice, (Esc) - izlaz", "Želite li ispisati ovu otpremnicu? ", true};
  // Unlike those of returns, orders and offers, this storno list gives no trailing flag, so it
  // keeps its default.
  otp.stornoList = {{{"BR_OTP", "Br.otp."}, {"NAZ_STR", "Naziv kupca"}, {"DAT_OTP", "Datum otpr."},
                     {"SIF_STR", "Šifra kupca"}},
                    "ENTER - storniranje otprem, (Esc) - izlaz", "Želite stornirati ovu otpremnicu? "};
  otp.bookForms.screen = "otp_lst1";
  otp.bookForms.takenOverRange = true;
  otp.recap = {"Rekapitulacija otpremnica, ", "Rekapitulacija otpremnica prema proizvodima, ",
               "Vrsta otpremnica od: ", "Od br. otpremnice: ", true, true, kWideByProduct1, kWideByProduct2,
               "Br.otpremnice: ", "  Kupac: "};
  kinds.push_back(otp);

  DocumentKind izd;
  izd.code = "IZD";
  izd.stornoCode = "S.I";
  izd.title = "Izdatnice";
  izd.genitive = "izdatnice";
  izd.lineKind = lines::DocKind::IssueSlip;
  izd.movement = Movement::Out;
  izd.stockMovedBy = StockMovedBy::LineEditor;
  izd.header = {"IZDAT", {"izdat"}};
  izd.numberField = "BR_IZD";
  izd.dateField = "DAT_IZD";
  izd.totalField = "UK_IZNOS";
  izd.lineTemplate = "IZ_#.tbl";
  izd.archive = {"IZD_ARH", {"izd_arh", "izd_ar2", "izd_ar3"}};
  izd.archiveNumberField = "BR_IZD";
  izd.archiveDateField = "DAT_IZD";
  izd.archiveNumberOrder = 3;
  izd.counter = {"DOK_RBR", "BR_IZD"};
  izd.books = kStockJournal | kArchive;
  izd.totals = TotalsVariant::LineOnly;
  izd.discountFields = DiscountFields::None;
  izd.purchaseReconciled = true;
  izd.linePriceIsPurchase = true;
  izd.rightsKey = "izd_unos";
  izd.screen = "FAK_UN";
  izd.menuScreen = "mas_izd1";
  // A taken-over issue slip can still be reopened and changed.
  izd.texts = {"Unesite ili potvrdite broj izdatnice ili pritisnite (Esc) za kraj", "Broj izdatnice: ",
               "Izdatnica s navedenim brojem već postoji!", "Izdatnica ne postoji ili je kontirana!",
               "Izdatnica br. ", ""};
  izd.print = {kSlipLayouts, "IZGLED", "IZDZAG", 'I', "", "",
               "izdatnica", "izdatnicu", "Greška u pronalaženju izdatnice!"};
  izd.footerTable = "PODNOZ";
  izd.footerVars = footerVars("IZDPOD");
  izd.footerScreen = "fak_pod1";
  izd.freeTextQuestion = "Želite li upisati dodatni tekst? ";
  izd.takenOverFlag = "PREU";
  izd.packagingInTotal = false;
  // Only warehouse kind 'A' passes; any other kind character is refused for issue slips.
  izd.hooks.warehouseAllowed = [](char kind) { return kind == 'A'; };
  izd.takenOverNoDelete = "IZDATNICA JE PREUZETA U FAKTURU - NE MOŽE SE BRISATI !";
  izd.reprintList = {{{"BR_IZD", "Br.izd"}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"},
                      {"DAT_IZD", "Datum izdavanja"}},
                     "RETURN - ispis izdatnice, (Esc) - izlaz", "Želite li ispisati ovu izdatnicu? ", true};
  izd.stornoList = {{{"BR_IZD", "Br.izd."}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"},
                     {"DAT_IZD", "Datum izdatnice"}},
                    "RETURN - brisanje izdat, (Esc) - izlaz", "Želite obrisati ovu izdatnicu? "};
  izd.bookForms.screen = "izd_lst1";
  izd.bookForms.kindFromCol = 62;
  izd.bookForms.kindToCol = 69;
  izd.bookForms.recapScreen = "izd_rek1";
  // The second flag is false here, and the by-product headings stop at the value column, without
  // the three extra columns of the wide rows.
  izd.recap = {"Rekapitulacija izdatnica, ", "Rekapitulacija izdatnica prema proizvodima, ",
               "Vrsta izdatnica od: ", "Od br. izdatnice od: ", true, false,
               "Br.izd./  Šif.kup./   Količina/   Rabat izn./    Porez izn./      Vrijednost",
               "Datum     Vrsta izd.    Cijena       Rabat%         Porez% ", "Br.izdatnice: ", "  Izdano za: "};
  izd.recap.productRangeWhenFrom = true;
  kinds.push_back(izd);

  DocumentKind pov;
  pov.code = "POV";
  pov.totalField = "UK_IZNOS";
  pov.stornoCode = "S.P";
  pov.title = "Povratnice";
  pov.genitive = "povratnice";
  pov.lineKind = lines::DocKind::Return;
  // Both the stock movement and the ledger side follow the direction read by the returnDirection
  // hook below.
  pov.movement = Movement::ByDirection;
  pov.stockMovedBy = StockMovedBy::LineEditor;
  pov.header = {"POVRAT", {"povrat"}};
  pov.numberField = "BR_POV";
  pov.dateField = "DAT_POV";
  pov.lineTemplate = "PV_#.tbl";
  pov.counter = {"DOK_RBR", "BR_POV"};
  // No kArchive bit and no archive table are set for returns; the trade book is retail-only while
  // the tax book is not.
  pov.books = kStockJournal | kLedger | kTaxBook | kTradeBook;
  pov.retailOnlyBooks = kTradeBook;
  pov.tradeDescription = "STORNO - povrat robe";
  pov.journalNegated = true;
  // In totalTooLarge a ByDirection ledger is not Supplier, so a return's total is tested against
  // A_ANLT's KUPAC whatever its direction.
  pov.ledger = LedgerSide::ByDirection;
  pov.taxBookKinds = {"POVRAT"};
  pov.totals = TotalsVariant::LineOnly;
  pov.discountFields = DiscountFields::None;
  pov.rightsKey = "pov_unos";
  pov.screen = "FAK_UN";
  pov.menuScreen = "mas_pov1";
  pov.texts = {"Unesite ili potvrdite broj povratnice ili pritisnite (Esc) za kraj", "Broj povratnice: ",
               "Povratnica s navedenim brojem već postoji!", "Povratnica ne postoji ili je kontirana!",
               "Povratnica br. ", ""};
  pov.print = {kReturnLayouts, "IZGLED", "OTPZAG", 'P', "", "",
               "povratnica", "povratnicu", "Greška u pronalaženju povratnice!"};
  pov.footerTable = "PODNOZ";
  pov.footerVars = footerVars("POVPOD");
  pov.footerScreen = "fak_pod1";
  pov.freeTextQuestion = "Želite li upisati dodatni tekst? ";
  pov.packagingInTotal = false;
  // The menu's direction: POV_VR 1 outgoing (to a supplier, out of stock), 2 incoming.
  pov.hooks.returnDirection = [] { return core::trim(core::varText("POV_VR")) == "2" ? +1 : -1; };
  pov.reprintList = {{{"BR_POV", "Br.povrat."}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"},
                      {"DAT_POV", "Datum povratka"}},
                     "RETURN - ispis povratnice, (Esc) - izlaz", "Želite li ispisati ovu povratnicu? ", true};
  pov.stornoList = {{{"BR_POV", "Br.pov"}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"},
                     {"DAT_POV", "Datum povrat."}},
                    "RETURN - brisanje povratnice, (Esc) - izlaz", "Želite obrisati ovu povratnicu? ", true};
  pov.bookForms.screen = "pov_lst1";
  pov.bookForms.kindFromCol = 65;
  pov.bookForms.kindToCol = 72;
  kinds.push_back(pov);

  DocumentKind okl;
  okl.code = "OKL";
  okl.totalField = "UK_IZNOS";
  okl.stornoCode = "S.K";
  okl.title = "Otpis/kalo";
  // The genitive goes into the too-large and stopped messages built in amounts.cpp.
  okl.genitive = "otpisa";
  okl.lineKind = lines::DocKind::WriteOff;
  okl.movement = Movement::Out;
  okl.stockMovedBy = StockMovedBy::LineEditor;
  okl.header = {"OTPIS", {"otpis"}};
  // Write-offs use the delivery notes' field names BR_OTP and DAT_OTP in their own OTPIS table,
  // but count in BR_OTPS.
  okl.numberField = "BR_OTP";
  okl.dateField = "DAT_OTP";
  okl.lineTemplate = "OK_#.tbl";
  okl.archive = {"OTPS_ARH", {"otps_arh", "otps_ar2", "otps_ar3"}};
  okl.archiveNumberField = "BR_OTP";
  okl.archiveDateField = "DAT_OTP";
  okl.archiveNumberOrder = 3;
  okl.counter = {"DOK_RBR", "BR_OTPS"};
  okl.books = kStockJournal | kArchive | kTradeBook;
  okl.retailOnlyBooks = kTradeBook;
  okl.tradeDescription = "OTPIS/KALO/LOM";
  okl.discountFields = DiscountFields::Shown;
  // Write-offs, stocktaking, transfers and levelling set partner to false.
  okl.partner = false;
  okl.rightsKey = "okl_unos";
  okl.screen = "FAK_UN";
  okl.menuScreen = "mas_oKL1";
  okl.texts = {"Unesite ili potvrdite broj otpisa ili pritisnite (Esc) za kraj", "Broj otpisa ",
               "Otpis s navedenim brojem već postoji!", "Otpis ne postoji ili je kontirana!", "Otpis br. ", ""};
  okl.print = {kNoteLayouts, "IZGLED", "OTPZAG", 'O', "", "", "otpis", "otpis", "Greška u pronalaženju dokumenta!"};
  okl.footerTable = "PODNOZ";
  okl.footerVars = footerVars("OTPPOD");
  okl.footerScreen = "fak_pod1";
  okl.freeTextQuestion = "Želite li upisati dodatni tekst? ";
  okl.packagingInTotal = false;
  // The typed kind is trimmed and upper-cased with CP852 letters, then accepted when empty or a
  // single letter among O, K and L: "k " becomes "K" and passes, "OK" fails on its length.
  okl.hooks.kindAllowed = [](std::string_view typed) {
    const std::string t = core::upper(core::trim(typed));
    return t.empty() || (t.size() == 1 && std::string_view("OKL").find(t[0]) != std::string_view::npos);
  };
  okl.headerKinds = "OKL";
  okl.reprintList = {{{"BR_OTP", "Br.otps"}, {"VRSTA", "(O)tpis, (K)alo, (L)om"}, {"DAT_OTP", "Datum dokumenta"}},
                     "RETURN - ispis otpisa, (Esc) - izlaz", "Želite li ispisati ovaj dokument? ", true};
  okl.stornoList = {{{"BR_OTP", "Br.otp."}, {"VRSTA", "(O)tpis, (K)alo, (L)om"}, {"DAT_OTP", "Datum otpisa"}},
                    "RETURN - brisanje otpisa, (Esc) - izlaz", "Želite obrisati ovaj otpis? "};
  okl.bookForms.screen = "oKL_lst1";
  okl.bookForms.recapScreen = "oKL_rek1";
  // The last recap entry lists the three kind words, and the partner label is left empty.
  okl.recap = {"Rekapitulacija otpisa, ", "Rekapitulacija otpisa prema proizvodima, ", "Vrsta otpisa od: ",
               "Od br. otpisa: ", false, true, kWideByProduct1, kWideByProduct2, "Br.otpisa: ", "",
               {"OTPIS", "KALO", "LOM"}};
  kinds.push_back(okl);

  DocumentKind nar;
  nar.code = "NAR";
  nar.totalField = "UK_IZNOS";
  nar.title = "Narudžbe";
  nar.genitive = "narudžbe";
  nar.lineKind = lines::DocKind::Order;
  nar.header = {"NARUD", {"narud"}};
  nar.numberField = "BR_NAR";
  nar.dateField = "DAT_NAR";
  nar.lineTemplate = "NA_#.tbl";
  nar.counter = {"DOK_RBR", "BR_NAR"};
  // Orders and offers set no storno code, movement, books or stock mover, so these keep the
  // struct's defaults; the two differ in what they reserve.
  nar.reserved = Reserved::Ordered;
  nar.totals = TotalsVariant::LineOnly;
  nar.discountFields = DiscountFields::None;
  nar.rightsKey = "nar_unos";
  nar.screen = "FAK_UN";
  nar.menuScreen = "mas_nar1";
  nar.texts = {"Unesite ili potvrdite broj narudžbe ili pritisnite (Esc) za kraj", "Broj narudžbe: ",
               "Narudžba s navedenim brojem već postoji!", "Narudžba ne postoji ili je kontiran !",
               "Narudžba br. ", ""};
  // Orders print with the issue slip's IZDZAG name and 'I' letter over their own single layout.
  nar.print = {kOrderLayouts, "IZGLED", "IZDZAG", 'I', "", "", "narudžba", "narudžbu", "Greška u pronalaženju narudžbe!"};
  nar.footerTable = "PODNOZ";
  nar.footerVars = footerVars("NARPOD");
  nar.footerScreen = "fak_pod1";
  nar.freeTextQuestion = "Želite li upisati dodatni tekst? ";
  nar.packagingInTotal = false;
  nar.printsPurchase = true;
  nar.reprintList = {{{"BR_NAR", "Br.narud."}, {"SIF_STR", "Šifra stranke"}, {"NAZ_STR", "Naziv stranke"},
                      {"DAT_NAR", "Datum nar."}},
                     "RETURN - ispis narudžbe, (Esc) - izlaz", "Želite ispisati ovu narudžbu? ", true};
  nar.stornoList = {{{"BR_NAR", "Br.nar"}, {"NAZ_STR", "Naziv stranke"}, {"DAT_NAR", "Dat.nar."},
                     {"UK_IZNOS", "Uk.iznos"}, {"SIF_STR", "Šifra str."}},
                    "RETURN - brisanje narudžbe, (Esc) - izlaz", "Želite obrisati ovu narudžbu ? ", true};
  // Orders and offers set only the starting kind column; the end column keeps its default.
  nar.bookForms.kindFromCol = 63;
  kinds.push_back(nar);

  DocumentKind pre;
  pre.code = "PRE";
  pre.totalField = "UK_IZNOS";
  pre.title = "Predračuni";
  pre.genitive = "predračuna";
  pre.lineKind = lines::DocKind::Offer;
  pre.header = {"PREDRAC", {"predrac"}};
  pre.numberField = "BR_PRE";
  pre.dateField = "DAT_PRE";
  pre.lineTemplate = "PR_#.tbl";
  pre.counter = {"DOK_RBR", "BR_PRE"};
  pre.reserved = Reserved::Reserved;
  pre.rightsKey = "pre_unos";
  pre.screen = "FAK_UN";
  pre.menuScreen = "mas_prr1";
  pre.texts = {"Unesite ili potvrdite broj predračuna ili pritisnite (Esc) za kraj", "Broj predračuna: ",
               "Predračun s navedenim brojem već postoji!", "Predračun ne postoji ili je kontiran !",
               "Predračun br. ", "PONUDA JE PREUZETA U FAKTURU - NE MOŽE SE MIJENJATI! (F10)"};
  // The alternative wording entryTexts returns while the PONUDA flag is on; its fourth text is the
  // same as the usual one.
  pre.offerTexts = {"Unesite ili potvrdite broj ponude     ili pritisnite (Esc) za kraj", "Broj ponude:     ",
                    "Ponuda    s navedenim brojem već postoji!", "Predračun ne postoji ili je kontiran !",
                    "Ponuda br. ", "PONUDA JE PREUZETA U FAKTURU - NE MOŽE SE MIJENJATI! (F10)"};
  pre.print = {kOfferLayouts, "IZGLED", "PREZAG", 'E', "<BROJ>", "<KUPAC>", "predračun", "predračun",
               "Greška u pronalaženju dokumenta!"};
  pre.footerTable = "PODNOZ";
  pre.footerVars = footerVars("PREPOD");
  pre.footerScreen = "fak_pod1";
  pre.freeTextQuestion = "Želite li upisati dodatni tekst? ";
  pre.packagingInTotal = false;
  pre.takenOverFlag = "PREU";
  pre.orderFromSelection = true;
  pre.layoutSetting = "VR_PRE";
  // Offer columns carry a third heading, the one with the offer word, next to the usual heading.
  pre.reprintList = {{{"BR_PRE", "Br.predrač.", "Br.ponude"}, {"SIF_STR", "Šifra stranke"},
                      {"NAZ_STR", "Naziv stranke"}, {"DAT_PRE", "Datum predrač.", "Datum ponude"}},
                     "RETURN - ispis, (Esc) - izlaz", "Želite li ispisati ovaj dokument? ", true};
  pre.stornoList = {{{"BR_PRE", "Br.pre", "Br.ponude"}, {"NAZ_STR", "Naziv kupca"},
                     {"DAT_PRE", "Dat.predr.", "Datum ponude"}, {"UK_IZNOS", "Uk.iznos"}, {"SIF_STR", "Šifra kupca"}},
                    "RETURN - brisanje dokumenta, (Esc) - izlaz", "Želite obrisati ovaj dokument? ", true};
  pre.bookForms.kindFromCol = 63;
  pre.bookForms.recapLabel = "predrač.";
  pre.bookForms.takenOverChoice = true;
  // Both recap titles are the same text here.
  pre.recap = {"Rekapitulacija predračuna, ", "Rekapitulacija predračuna, ", "Vrsta predračuna od: ",
               "Od br. predračuna: ", true, true, kWideByProduct1, kWideByProduct2, "Br.predračuna: ", "  Kupac: "};
  kinds.push_back(pre);

  // The day-end settlement and the manual daily takings: postings only, no
  // document of their own. The till moved the stock at the sale; the
  // day-end's own step gives back a business customer's marked goods.
  DocumentKind day;
  // No header, number, total field or archive is set for the day-end. In totalTooLarge an empty
  // header skips the header check and kLedger is absent, so a total is tested only against KIR's
  // UK_IZNOS.
  day.code = "MAL";
  day.title = "Maloprodaja";
  day.genitive = "obračuna utrška";
  day.movement = Movement::Out;
  day.stockMovedBy = StockMovedBy::Never;
  day.secondSave = SecondSave::Once;
  day.books = kIssuedBook | kIssuedPayments | kTradeBook;
  day.totals = TotalsVariant::Receipt;
  kinds.push_back(day);

  // Goods receipts, import then domestic: taken over once into stock (the
  // journal kind "KAL" of both), reversed only by a storno ("S.K") that
  // reopens them under a new number. The cards' stock and prices are the
  // receipt's own step (one lock per card), so the kit moves no stock.
  for (const bool import : {true, false}) {
    // A fresh row is made on each pass, so nothing set for the import row carries into the
    // domestic one.
    DocumentKind kal;
    kal.code = "KAL";
    // The two rows share the code KAL: findKind always returns the import row, and findJournalKind
    // tells them apart by KAL1 and KAL2.
    kal.journalFile = import ? "KAL1" : "KAL2";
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
    // With a Supplier ledger, totalTooLarge tests receipts against A_ANLT's DOBAV; kIssuedBook is
    // absent, so KIR is not checked.
    kal.books = kStockJournal | kArchive | kLedger | kReceivedBook | kTaxBook | kTradeBook;
    kal.ledger = LedgerSide::Supplier;
    // The domestic row's second tax book kind is an empty string.
    kal.taxBookKinds = {"KALKULAC.", import ? "CARINA" : ""};
    kal.totals = TotalsVariant::Purchase;
    kal.rightsKey = "kal_preu";
    kal.screen = import ? "kal_ul11" : "kal_ul13";
    // The open lines table is given without indexes.
    kal.openLines = import ? TableSpec{"KALK_01", {}} : TableSpec{"KALK_02", {}};
    kal.documentTitle = import ? "Inozemna kalkulac." : "Domaća kalkulacija";
    kinds.push_back(kal);
  }

  // Stocktaking: the counts replace the cards' stock. One difference (the
  // count less the stock at take-over) moves the card and is the journal's
  // ULAZ and, for a retail warehouse, the trade book's value. Numbered by the
  // warehouse, so one take-over of a warehouse runs at a time.
  DocumentKind inv;
  inv.code = "INV";
  inv.title = "Inventura";
  inv.genitive = "inventure";
  inv.movement = Movement::ByDifference;
  // Of the rows here, only stocktaking has its stock moved by the posting itself; the document
  // kinds move it in the line editor and the others set Never.
  inv.stockMovedBy = StockMovedBy::Posting;
  inv.secondSave = SecondSave::Once;
  inv.books = kStockJournal | kTradeBook;
  inv.retailOnlyBooks = kTradeBook;
  inv.tradeDescription = "Inventurne razlike";
  inv.partner = false;
  inv.rightsKey = "skl_inv";
  kinds.push_back(inv);
  // Inter-warehouse transfers: posted once at take-over, numbered by the
  // header table's last number. The cards (stock out of the source, stock
  // and prices into the target) are the warehouse's own step; each line
  // gives two journal rows, out and in, by its own sign.
  DocumentKind msp;
  msp.code = "MSP";
  msp.title = "Međuskladišnice";
  msp.genitive = "međuskladišnice";
  msp.movement = Movement::Transfer;
  msp.stockMovedBy = StockMovedBy::Never;
  msp.secondSave = SecondSave::Once;
  msp.header = {"MED_SKL", {"med_skl"}};
  msp.numberField = "BR_MED";
  msp.dateField = "DAT_MED";
  // The only row here that sets numberWidth.
  msp.numberWidth = 5;
  // With header and total field set, totalTooLarge checks transfers against MED_SKL's UK_IZNOS
  // alone, since neither ledger nor issued book is in books.
  msp.totalField = "UK_IZNOS";
  msp.archive = {"MSKLAD", {}};
  msp.archiveNumberField = "RBR";
  msp.archiveDateField = "DATUM";
  msp.books = kStockJournal | kArchive | kTradeBook;
  msp.retailOnlyBooks = kTradeBook;
  msp.tradeDescription = "Međuskladišni prijenos";
  msp.partner = false;
  msp.discountFields = DiscountFields::None;
  msp.rightsKey = "skl_msp";
  msp.screen = "sk_mp7";
  msp.menuScreen = "sk_mp1";
  msp.footerTable = "PODNOZ";
  kinds.push_back(msp);

  // Price levelling: a take-over of the prepared prices of a warehouse,
  // numbered by the warehouse (one take-over of a warehouse runs at a time),
  // or a single change inside another kind's run. The card's prices, the
  // NIVEL records, two journal rows per change (the stock out at the old
  // prices and back in at the new) and, for a retail warehouse, the trade
  // book's value difference; no stock moves.
  DocumentKind niv;
  niv.code = "NIV";
  niv.title = "Nivelacija cijena";
  niv.genitive = "nivelacije cijena";
  // Movement::None, matching the comment above: levelling changes prices and moves no stock.
  niv.movement = Movement::None;
  niv.stockMovedBy = StockMovedBy::Never;
  niv.secondSave = SecondSave::Once;
  niv.books = kStockJournal | kTradeBook;
  niv.retailOnlyBooks = kTradeBook;
  niv.tradeDescription = "Nivelacija cijena";
  niv.partner = false;
  niv.discountFields = DiscountFields::None;
  niv.rightsKey = "skl_reni";
  kinds.push_back(niv);

  return kinds;
}

}  // namespace

// Built on the first call and kept for the program's life; since the vector is never changed, the
// references and pointers given out by the find functions stay valid.
const std::vector<DocumentKind>& documentKinds() {
  static const std::vector<DocumentKind> kinds = makeKinds();
  return kinds;
}

const EntryTexts& DocumentKind::entryTexts() const {
  return offerWording() ? offerTexts : texts;
}

// Only a kind with offer texts, here PRE, can switch wording, and the PONUDA flag is read on every
// call, so setting it changes the texts with no rebuild.
bool DocumentKind::offerWording() const { return !offerTexts.empty() && core::varFlag("PONUDA"); }

// journalFile is compared exactly, without trimming or case change; the first matching row is
// returned, otherwise nullptr.
const DocumentKind* findJournalKind(std::string_view journalFile) {
  for (const DocumentKind& k : documentKinds())
    if (k.journalFile == journalFile) return &k;
  return nullptr;
}

// The code is trimmed and upper-cased before an exact comparison with each row's code, so " kal"
// finds the import KAL row; storno codes such as S.F are never searched.
const DocumentKind* findKind(std::string_view code) {
  const std::string up = core::upper(core::trim(code));
  for (const DocumentKind& k : documentKinds())
    if (k.code == up) return &k;
  return nullptr;
}

// Of the rows here, FAK, OTP and IZD set purchaseReconciled; the result keeps table order.
std::vector<const DocumentKind*> reconciledKinds() {
  std::vector<const DocumentKind*> out;
  for (const DocumentKind& k : documentKinds())
    if (k.purchaseReconciled) out.push_back(&k);
  return out;
}

}  // namespace zolt::documents
