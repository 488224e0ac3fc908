// planted_test.cpp - each check on the small company: silent while its books
// agree, and naming the document and the amounts of one planted fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "zolt/core/platform/values/variables.h"
#include "zolt/system_tests/reconcile/small_company.h"

namespace zolt::reconcile::testing {
namespace {

// The untouched small company is the baseline that every planted case below starts from. Each
// check returned by checks() must stay silent on it, so any Mismatch in a planted case comes from
// its plant alone.
TEST(Reconcile, TheSmallCompanysBooksAgree) {
  SmallCompany c;
  // EXPECT rather than ASSERT lets every check run and report, even after one has failed, and the
  // streamed name tells which check spoke.
  for (const Check& check : checks()) EXPECT_EQ(check.run(c.company()), std::nullopt) << check.name;
}

// One planted fault: name becomes the test's name, plant edits a fresh SmallCompany, check is the
// single check expected to name the fault, and expected is the exact Mismatch it must return.
// Amounts in expected are scaled integers, thousandths for Unit::Quantity and cents for
// Unit::Money, as the text test at the end shows.
struct Planted {
  const char* name;
  // A std::function, so a plant can be any lambda, including ones that make several appends and
  // changes.
  std::function<void(SmallCompany&)> plant;
  // A plain function pointer: only free functions of exactly this signature fit, as each check
  // named in kPlanted does.
  Result (*check)(const Company&);
  Mismatch expected;
};

// Lets googletest print a failing parameter by its name instead of as a dump of the struct's
// bytes.
void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

// Grouped by the check that names the fault. Several amounts follow from the baseline:
// InvoiceRowAtAnotherPrice's 4000 against 4400 fits four pieces at 10.00 against 11.00, and
// InvoiceRowsPurchasePriceNotTheLines' 525 is the 2.5 pieces of 1002 times the planted 2.10,
// against the journal's 5.00. Where the trade book holds a negative NAB_IZN, the Mismatch carries
// its magnitude: -4.60 is found as 460.
const Planted kPlanted[] = {
    // cards
    {"CardOffByOnePiece", [](SmallCompany& c) { c.change("skl_1", {{"SIF_PRO1", "1001"}}, {{"SKL_KOL", "12"}}); },
     checkCards, {"cards", "VELEPROD", "1001", "SKL_KOL", Unit::Quantity, 11000, 12000}},
    {"TillSaleArchivedWithAnotherQuantity",
     [](SmallCompany& c) { c.change("MALOPROD", {{"BR_MALO", "1000001"}, {"SIF_PRO1", "2001"}}, {{"KOLICINA", "4"}}); },
     checkCards, {"cards", "TRGOVINA", "2001", "SKL_KOL", Unit::Quantity, 5000, 6000}},
    {"MarkedLineOfABusinessCustomerNotGivenBack",
     [](SmallCompany& c) { c.change("skl_2", {{"SIF_PRO1", "2002"}}, {{"SKL_KOL", "2.75"}}); },
     checkCards, {"cards", "TRGOVINA", "2002", "SKL_KOL", Unit::Quantity, 3750, 2750}},
    {"JournalRowsOfAProductWithoutCard",
     [](SmallCompany& c) { c.remove("skl_1", {{"SIF_PRO1", "1002"}}); },
     checkCards, {"cards", "VELEPROD", "1002", "no card", Unit::Quantity, 5500, 0}},
    // journal
    {"InvoiceLineNotJournalled",
     [](SmallCompany& c) { c.remove("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"SIF_PRO1", "1002"}}); },
     checkJournal, {"journal", "FAK", "1", "1002 VELEPROD", Unit::Quantity, 2500, 0}},
    {"InvoiceLineJournalledTwice",
     [](SmallCompany& c) {
       // A second copy of invoice 2's 2001 row. The journal then carries 4 pieces against the
       // invoice's 2, reported as 2000 expected and 4000 found.
       c.append("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "2"}, {"DATUM", "20260306"}, {"SIF_PRO1", "2001"},
                            {"SKLAD", "TRGOVINA"}, {"IZLAZ", "2"}});
     },
     checkJournal, {"journal", "FAK", "2", "2001 TRGOVINA", Unit::Quantity, 2000, 4000}},
    {"LineSplitOverTwoRows",
     [](SmallCompany& c) {
       // Lowering invoice 1's 1001 row to 3 and adding a row of 1 keeps the total at 4 pieces, so
       // only the row count, 1 against 2, can reveal the split.
       c.change("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"SIF_PRO1", "1001"}}, {{"IZLAZ", "3"}});
       c.append("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"DATUM", "20260305"}, {"SIF_PRO1", "1001"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "1"}});
     },
     checkJournal, {"journal", "FAK", "1", "rows of 1001 VELEPROD", Unit::Rows, 1, 2}},
    {"StornoRowBesideALiveInvoice",
     [](SmallCompany& c) {
       // The S.F row cancels invoice 1's single 9001 piece although invoice 1 is still live, so
       // the journal nets 9001 to 0 against the invoice's 1000.
       c.append("STATIST", {{"DOK", "S.F"}, {"BR_DOK", "1"}, {"DATUM", "20260305"}, {"SIF_PRO1", "9001"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "-1"}});
     },
     checkJournal, {"journal", "FAK", "1", "9001 VELEPROD", Unit::Quantity, 1000, 0}},
    {"ArchiveLineMissing",
     [](SmallCompany& c) { c.remove("FAKT_ARH", {{"BR_FAK", "1"}, {"SIF_PRO1", "9001"}}); },
     checkJournal, {"journal", "FAK", "1", "FAKT_ARH 9001", Unit::Quantity, 1000, 0}},
    {"ArchiveRowsOfAnInvoiceWithoutHeader",
     [](SmallCompany& c) {
       // FAKT_ARH rows of invoice 7, which has no header row, so 0 rows are expected and 1 is
       // found.
       c.append("FAKT_ARH", {{"BR_FAK", "7"}, {"DAT_FAK", "20260307"}, {"SIF_PRO1", "1001"}, {"KOLICINA", "1"}});
     },
     checkJournal, {"journal", "FAK", "7", "FAKT_ARH rows without header", Unit::Rows, 0, 1}},
    {"StornoThatCancelledOnlyPartOfItsRows",
     [](SmallCompany& c) {
       // Invoice 8 sells 2 of 1001 and 1 of 1002, but its S.F rows cancel only the 1001. The check
       // takes the invoice as stornoed and expects 0 of each product, so the 1 of 1002 that is
       // left is found as 1000.
       c.append("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "8"}, {"DATUM", "20260308"}, {"SIF_PRO1", "1001"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "2"}});
       c.append("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "8"}, {"DATUM", "20260308"}, {"SIF_PRO1", "1002"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "1"}});
       c.append("STATIST", {{"DOK", "S.F"}, {"BR_DOK", "8"}, {"DATUM", "20260308"}, {"SIF_PRO1", "1001"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "-2"}});
     },
     checkJournal, {"journal", "FAK", "8", "1002 VELEPROD", Unit::Quantity, 0, 1000}},
    {"RowsLeftUnderTheInvoicesEarlierDate",
     [](SmallCompany& c) {
       // These rows sit under invoice 1 but are dated a day before its other rows (20260305). The
       // check names them by that date in the what text, with 0 expected.
       c.append("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"DATUM", "20260304"}, {"SIF_PRO1", "1001"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "4"}});
     },
     checkJournal, {"journal", "FAK", "1", "dated 04.03.2026 1001 VELEPROD", Unit::Quantity, 0, 4000}},
    {"LineTableMissing",
     [](SmallCompany& c) { std::filesystem::remove(c.tables() / "FA_2.dbf"); },
     checkJournal, {"journal", "FAK", "2", "line table FA_2", Unit::Rows, 1, 0}},
    // book
    {"BookTotalDiffersFromItsInvoice",
     [](SmallCompany& c) { c.change("KIR", {{"BR_IFA", "1"}}, {{"UK_IZNOS", "76.50"}}); },
     checkBook, {"book", "FAK", "1", "UK_IZNOS", Unit::Money, 7605, 7650}},
    {"BookRateColumnOffByACent",
     [](SmallCompany& c) { c.change("KIR", {{"BR_IFA", "1"}}, {{"O_10_OSN", "7.13"}}); },
     checkBook, {"book", "FAK", "1", "O_10_OSN", Unit::Money, 712, 713}},
    {"BookPackagingMissing",
     [](SmallCompany& c) { c.change("KIR", {{"BR_IFA", "1"}}, {{"NPOR_UK", "0"}}); },
     checkBook, {"book", "FAK", "1", "NPOR_UK", Unit::Money, 50, 0}},
    {"InvoiceWithoutBookRow",
     [](SmallCompany& c) { c.remove("KIR", {{"BR_IFA", "2"}}); },
     checkBook, {"book", "FAK", "2", "KIR rows", Unit::Rows, 1, 0}},
    {"BookRowOfNoInvoice",
     [](SmallCompany& c) {
       // A KIR row whose BR_IFA 5 matches no invoice; found carries its UK_IZNOS, 12.50 as 1250.
       c.append("KIR", {{"BR_IFA", "5"}, {"DATUM", "20260309"}, {"UK_IZNOS", "12.50"}, {"VRST_DOK", "FV"}});
     },
     checkBook, {"book", "FAK", "5", "KIR row without invoice", Unit::Money, 0, 1250}},
    {"DayEndTakingsOff",
     [](SmallCompany& c) { c.change("KIR", {{"BR_IFA", "1/1/1-3/1/1"}}, {{"UK_IZNOS", "26.10"}}); },
     checkBook, {"book", "KIR", "1/1/1-3/1/1", "UK_IZNOS", Unit::Money, 2600, 2610}},
    {"DayEndRateColumnOff",
     [](SmallCompany& c) { c.change("KIR", {{"BR_IFA", "1/1/1-3/1/1"}}, {{"O_25_POR", "1.99"}}); },
     checkBook, {"book", "KIR", "1/1/1-3/1/1", "O_25_POR", Unit::Money, 200, 199}},
    {"DayEndPaymentOff",
     [](SmallCompany& c) { c.change("KIR_UPL", {{"BR_IFA", "1/1/1-3/1/1"}}, {{"UPL_IZN", "25.00"}}); },
     checkBook, {"book", "KIR", "1/1/1-3/1/1", "KIR_UPL UPL_IZN", Unit::Money, 2600, 2500}},
    {"SettledReceiptNotInTheBook",
     [](SmallCompany& c) {
       // Both the book row and its payment row of 2/1/1 go. The missing row is then reported from
       // the till's side, under MALO_P 1000002, not under the book's number.
       c.remove("KIR", {{"BR_IFA", "2/1/1"}});
       c.remove("KIR_UPL", {{"BR_IFA", "2/1/1"}});
     },
     checkBook, {"book", "MALO_P", "1000002", "KIR rows", Unit::Rows, 1, 0}},
    {"BookColumnsDisagreeWithTheTotal",
     [](SmallCompany& c) { c.change("KIR", {{"BR_IFA", "2"}}, {{"O_25_POR", "2.91"}}); },
     checkBookColumns, {"book columns", "KIR", "2", "columns", Unit::Money, 1450, 1451}},
    // trade book
    {"RetailInvoiceGoodsRowOff",
     [](SmallCompany& c) { c.change("TRGOVAC", {{"BR_DOK", "2"}, {"NAB_IZN", "-4.50"}}, {{"NAB_IZN", "-4.60"}}); },
     checkTradeBook, {"trade book", "FAK", "2", "goods", Unit::Money, 450, 460}},
    {"RetailInvoiceDiscountRowMissing",
     [](SmallCompany& c) { c.remove("TRGOVAC", {{"OPIS", "RABAT na bezgot. računu"}}); },
     checkTradeBook, {"trade book", "FAK", "2", "discount", Unit::Money, 50, 0}},
    {"TradeRowOfAWholesaleInvoice",
     [](SmallCompany& c) {
       // A trade row that claims wholesale invoice 1; its -76.05 is found as 7605 against 0.
       c.append("TRGOVAC", {{"DATUM", "20260305"}, {"OPIS", "Bezgotovinski rač."}, {"BR_DOK", "1"}, {"NAB_IZN", "-76.05"}});
     },
     checkTradeBook, {"trade book", "FAK", "1", "row of a wholesale invoice", Unit::Money, 0, 7605}},
    {"TradeRowOfAStornoedInvoice",
     [](SmallCompany& c) {
       // Invoice 3 is written as a FAK row of 1 and an S.F row of -1, so it nets to zero and
       // counts as stornoed. The trade row added after it is then expected to be absent, and its
       // -2.50 is found as 250.
       for (const char* dok : {"FAK", "S.F"})
         c.append("STATIST", {{"DOK", dok}, {"BR_DOK", "3"}, {"DATUM", "20260307"}, {"SIF_PRO1", "2001"},
                              {"SKLAD", "TRGOVINA"}, {"IZLAZ", std::string(dok) == "FAK" ? "1" : "-1"}});
       c.append("TRGOVAC", {{"DATUM", "20260307"}, {"OPIS", "Bezgotovinski rač."}, {"BR_DOK", "3"}, {"NAB_IZN", "-2.50"}});
     },
     checkTradeBook, {"trade book", "FAK", "3", "row of a stornoed invoice", Unit::Money, 0, 250}},
    {"DayCashRowOff",
     [](SmallCompany& c) { c.change("TRGOVAC", {{"OPIS", "Dnevni utržak"}}, {{"PROD_IZN", "11.50"}}); },
     checkTradeBook, {"trade book", "TRGOVAC", "10.03.2026", "Dnevni utržak", Unit::Money, 1100, 1150}},
    {"BusinessReceiptRowMissing",
     [](SmallCompany& c) { c.remove("TRGOVAC", {{"OPIS", "R1 račun 2/1/1 trans"}}); },
     checkTradeBook, {"trade book", "TRGOVAC", "10.03.2026", "R1 račun 2/1/1 trans", Unit::Money, 600, 0}},
    {"DiscountsGrantedMissing",
     [](SmallCompany& c) { c.remove("TRGOVAC", {{"OPIS", "Odobreni popusti"}}); },
     checkTradeBook, {"trade book", "TRGOVAC", "10.03.2026", "Odobreni popusti", Unit::Money, -100, 0}},
    {"DayRowWithoutADayEnd",
     [](SmallCompany& c) {
       // A day's cash row on 11.03, a day with no day-end, found as 300 against 0.
       c.append("TRGOVAC", {{"DATUM", "20260311"}, {"OPIS", "Dnevni utržak"}, {"PROD_IZN", "3.00"}, {"BR_PROD", "1"}});
     },
     checkTradeBook, {"trade book", "TRGOVAC", "11.03.2026", "Dnevni utržak without a day-end", Unit::Money, 0, 300}},
    // archive
    {"ArchiveRowSavedTwice",
     [](SmallCompany& c) {
       // Invoice 1 has three archive rows in the baseline, and repeating its 1002 row makes four.
       c.append("FAKT_ARH", {{"BR_FAK", "1"}, {"DAT_FAK", "20260305"}, {"SIF_PRO1", "1002"}, {"KOLICINA", "2.5"}});
     },
     checkArchive, {"archive", "FAK", "1", "FAKT_ARH rows", Unit::Rows, 3, 4}},
    {"LineArchivedWithAnotherQuantity",
     [](SmallCompany& c) { c.change("FAKT_ARH", {{"BR_FAK", "2"}, {"SIF_PRO1", "2001"}}, {{"KOLICINA", "3"}}); },
     checkArchive, {"archive", "FAK", "2", "FAKT_ARH 2001", Unit::Quantity, 2000, 3000}},
    {"ArchiveRowsOfARemovedDocument",
     [](SmallCompany& c) {
       // Archive rows of invoice 9, which has no header: 0 rows expected, 1 found.
       c.append("FAKT_ARH", {{"BR_FAK", "9"}, {"DAT_FAK", "20260305"}, {"SIF_PRO1", "1001"}, {"KOLICINA", "1"}});
     },
     checkArchive, {"archive", "FAK", "9", "FAKT_ARH rows without header", Unit::Rows, 0, 1}},
    // ledger and balances
    {"LedgerRowPostedTwice",
     [](SmallCompany& c) {
       // LedgerRowWithoutItsBalanceChange plants this same duplicate. checkLedger counts it as a
       // second row (1 against 2), while checkBalances sums it into money.
       c.append("A_ANLT", {{"ADR", "adr_1"}, {"DOK", "FAK"}, {"BR_DOK", "1"}, {"SIFRA1", "1"}, {"DATUM", "20260305"},
                           {"KUPAC", "76.05"}});
     },
     checkLedger, {"ledger", "FAK", "1", "A_ANLT rows", Unit::Rows, 1, 2}},
    {"LedgerRowOnAnotherPartner",
     [](SmallCompany& c) { c.change("A_ANLT", {{"BR_DOK", "1"}}, {{"SIFRA1", "3"}}); },
     checkLedger, {"ledger", "FAK", "1", "KUPAC of partner 3", Unit::Money, 0, 7605}},
    {"LedgerRowWithoutItsBalanceChange",
     [](SmallCompany& c) {
       // Same plant as LedgerRowPostedTwice. checkBalances expects what the ledger sums to, 2 ×
       // 76.05 = 152.10, and finds the partner's balance still at 76.05.
       c.append("A_ANLT", {{"ADR", "adr_1"}, {"DOK", "FAK"}, {"BR_DOK", "1"}, {"SIFRA1", "1"}, {"DATUM", "20260305"},
                           {"KUPAC", "76.05"}});
     },
     checkBalances, {"balances", "adr_1", "1", "KUPAC", Unit::Money, 15210, 7605}},
    {"BalanceMovedWithoutALedgerRow",
     [](SmallCompany& c) { c.change("adr_1", {{"SIFRA1", "2"}}, {{"KUPAC", "20.00"}}); },
     checkBalances, {"balances", "adr_1", "2", "KUPAC", Unit::Money, 1450, 2000}},
    {"LedgerRowOfNoPartner",
     [](SmallCompany& c) {
       // A DOBAV row for partner 9, who has no balance row in adr_2. It is reported as 40.00 found
       // against 0.
       c.append("A_ANLT", {{"ADR", "adr_2"}, {"DOK", "KAL"}, {"BR_DOK", "4"}, {"SIFRA1", "9"}, {"DATUM", "20260304"},
                           {"DOBAV", "40.00"}});
     },
     checkBalances, {"balances", "adr_2", "9", "A_ANLT rows of no partner", Unit::Money, 0, 4000}},
    {"ReceiptBookRowOffByACent",
     [](SmallCompany& c) { c.change("KUR", {{"RBR_KALK", "1"}}, {{"UK_IZNOS", "127.01"}}); },
     checkReceivedBook, {"received book", "KUR", "1", "UK_IZNOS", Unit::Money, 12700, 12701}},
    {"ReceiptBookVatColumnOff",
     [](SmallCompany& c) { c.change("KUR", {{"RBR_KALK", "1"}}, {{"POR_25_M", "24.99"}}); },
     checkReceivedBook, {"received book", "KUR", "1", "VAT columns", Unit::Money, 2500, 2499}},
    {"ReversedReceiptsBookRowNotNetted",
     [](SmallCompany& c) { c.remove("KUR", {{"RBR_KALK", "2"}, {"UK_IZNOS", "-50.00"}}); },
     checkReceivedBook, {"received book", "KUR", "2", "UK_IZNOS of a receipt not taken over", Unit::Money, 0, 5000}},
    {"TakenOverReceiptWithoutItsTaxRow",
     [](SmallCompany& c) { c.remove("POREZ", {{"BR_DOK", "1"}}); },
     checkReceivedBook, {"received book", "POREZ", "1", "KALKULAC. rows", Unit::Rows, 1, 0}},
    // journal values
    {"InvoiceRowAtAnotherPrice",
     [](SmallCompany& c) { c.change("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"SIF_PRO1", "1001"}}, {{"CIJENA", "11.00"}}); },
     checkJournalValues, {"journal values", "FAK", "1", "CIJENA 1001 VELEPROD", Unit::Money, 4000, 4400}},
    {"ShopInvoiceRowWithoutVat",
     [](SmallCompany& c) { c.change("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "2"}, {"SIF_PRO1", "2001"}}, {{"CIJENA", "2.00"}}); },
     checkJournalValues, {"journal values", "FAK", "2", "CIJENA 2001 TRGOVINA", Unit::Money, 500, 400}},
    {"InvoiceRowsPurchasePriceNotTheLines",
     [](SmallCompany& c) { c.change("FA_1", {{"SIF_PRO1", "1002"}}, {{"NABVR", "2.10"}}); },
     checkJournalValues, {"journal values", "FAK", "1", "NAB_CIJ 1002 VELEPROD", Unit::Money, 525, 500}},
    {"InvoiceRowWithoutItsPackaging",
     [](SmallCompany& c) { c.change("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"SIF_PRO1", "1002"}}, {{"AMBALAZA", "0"}}); },
     checkJournalValues, {"journal values", "FAK", "1", "AMBALAZA 1002 VELEPROD", Unit::Money, 50, 0}},
    {"StornoTwinAtAnotherPrice",
     [](SmallCompany& c) {
       // Invoice 5 sells 1001 at 10.00 and its storno cancels it at 9.00. The quantities net to
       // zero, but the values leave 1.00, found as 100 against 0.
       c.append("STATIST", {{"DOK", "FAK"}, {"BR_DOK", "5"}, {"DATUM", "20260308"}, {"SIF_PRO1", "1001"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "1"}, {"CIJENA", "10.00"}});
       c.append("STATIST", {{"DOK", "S.F"}, {"BR_DOK", "5"}, {"DATUM", "20260308"}, {"SIF_PRO1", "1001"},
                            {"SKLAD", "VELEPROD"}, {"IZLAZ", "-1"}, {"CIJENA", "9.00"}});
     },
     checkJournalValues, {"journal values", "FAK", "5", "CIJENA 1001 VELEPROD", Unit::Money, 0, 100}},
    // transfers
    {"TransferNotTakenIntoTheTarget",
     [](SmallCompany& c) { c.remove("STATIST", {{"DOK", "MSP"}, {"SKLAD", "TRGOVINA"}}); },
     checkTransfers, {"transfers", "MSP", "1", "1002 TRGOVINA", Unit::Quantity, 2000, 0}},
    {"TransferTakenInTwice",
     [](SmallCompany& c) {
       // A second MSP row takes 2 of 1002 into TRGOVINA. The shop then holds 4 pieces against the
       // 2 expected, 2000 expected and 4000 found.
       c.append("STATIST", {{"DOK", "MSP"}, {"BR_DOK", "1"}, {"DATUM", "20260307"}, {"SIF_PRO1", "1002"},
                            {"SKLAD", "TRGOVINA"}, {"ULAZ", "2"}, {"CIJENA", "4.00"}});
     },
     checkTransfers, {"transfers", "MSP", "1", "1002 TRGOVINA", Unit::Quantity, 2000, 4000}},
    {"TransferIntoTheShopAtTheNetPrice",
     [](SmallCompany& c) { c.change("STATIST", {{"DOK", "MSP"}, {"SKLAD", "TRGOVINA"}}, {{"CIJENA", "3.54"}}); },
     checkTransfers, {"transfers", "MSP", "1", "CIJENA 1002 TRGOVINA", Unit::Money, 800, 708}},
    {"TransferTakenOverWithoutItsArchive",
     [](SmallCompany& c) { c.remove("MSKLAD", {{"RBR", "1"}}); },
     checkTransfers, {"transfers", "MSP", "1", "MSKLAD rows", Unit::Rows, 2, 0}},
    // stocktaking
    {"CountedDifferenceBookedTwice",
     [](SmallCompany& c) {
       // A second INV row for 2004 books the same -0.5 difference with the same STANJE 5.5. The
       // check counts the rows, 1 against 2.
       c.append("STATIST", {{"DOK", "INV"}, {"BR_DOK", "2"}, {"DATUM", "20260311"}, {"SIF_PRO1", "2004"},
                            {"SKLAD", "TRGOVINA"}, {"ULAZ", "-0.5"}, {"STANJE", "5.5"}});
     },
     checkStocktaking, {"stocktaking", "INV", "2", "rows of 2004 TRGOVINA", Unit::Rows, 1, 2}},
    {"CountedDifferenceNotBooked",
     [](SmallCompany& c) { c.remove("STATIST", {{"DOK", "INV"}}); },
     checkStocktaking, {"stocktaking", "INV", "2004 TRGOVINA", "ULAZ", Unit::Quantity, -500, 0}},
    {"CountBookedAtAnotherPrice",
     [](SmallCompany& c) { c.change("STATIST", {{"DOK", "INV"}}, {{"CIJENA", "1.40"}}); },
     checkStocktaking, {"stocktaking", "INV", "2004 TRGOVINA", "CIJENA", Unit::Money, 150, 140}},
    // fiscal (the archive and the receipts)
    {"ArchivedLinesWithoutTheirReceipt",
     [](SmallCompany& c) { c.remove("MALO_P", {{"BR_MALO", "1000003"}}); },
     checkFiscal, {"fiscal", "MALOPROD", "1000003", "rows without receipt", Unit::Rows, 0, 2}},
    {"ReceiptWithoutLines",
     [](SmallCompany& c) { c.remove("MALOPROD", {{"BR_MALO", "1000002"}}); },
     checkFiscal, {"fiscal", "MALO_P", "1000002", "MALOPROD rows", Unit::Rows, 1, 0}},
    // vat form
    {"ReturnOffByACent",
     [](SmallCompany& c) { c.change("PDVEU", {{"DAT_OD", "20260301"}}, {{"II3P", "18.79"}}); },
     checkVatForm, {"vat form", "PDVEU", "01.03.2026-31.03.2026", "II3P", Unit::Money, 1880, 1879}},
    {"InvoiceBookedAfterTheReturn",
     [](SmallCompany& c) {
       // A KIR row dated 31.03 with a 25% base of 10.00 falls inside the return's period. The
       // check recomputes II3O from the book as 85.20 and finds the return's 75.20.
       c.append("KIR", {{"BR_IFA", "3"}, {"DATUM", "20260331"}, {"NEOP_VR", "00"}, {"VRST_DOK", "FV"},
                        {"UK_IZNOS", "12.50"}, {"O_25_OSN", "10.00"}, {"O_25_POR", "2.50"}});
     },
     checkVatForm, {"vat form", "PDVEU", "01.03.2026-31.03.2026", "II3O", Unit::Money, 8520, 7520}},
};

// Empty fixture: each parameter is one row of kPlanted.
class PlantedFault : public ::testing::TestWithParam<Planted> {};

// Each parameter gets a fresh SmallCompany, so no plant leaks into another case. The whole Result
// is compared, so a nullopt, another check's name, another unit or another amount each fails.
TEST_P(PlantedFault, IsNamedByItsCheck) {
  SmallCompany c;
  GetParam().plant(c);
  EXPECT_EQ(GetParam().check(c.company()), GetParam().expected);
}

// The lambda names each instance after Planted::name. googletest requires these names to be unique
// and made of letters, digits and underscores, and kPlanted's names keep that rule.
INSTANTIATE_TEST_SUITE_P(Reconcile, PlantedFault, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<Planted>& i) { return std::string(i.param.name); });

// A return generated again for its period replaces the earlier one.
// Delivery note 78 taken over into invoice 1: the invoice's posting took the
// note's journal rows away, its own rows carry the goods; rows left under the
// note would count them twice.
TEST(Reconcile, ATakenOverDeliveryNotesRowsAreTheInvoices) {
  // Builds delivery note 78 from scratch: its header, its line table OT_78 and its archive row,
  // each selling 4 of 1001 from VELEPROD.
  SmallCompany c;
  c.create("OTPREM", {{{"BR_OTP", "78"}, {"DAT_OTP", "20260305"}, {"SIF_STR", "1"}, {"SKL_VR", "V"}, {"PREU", "T"}}});
  c.create("OT_78", {{{"SIF_PRO1", "1001"}, {"KOLICINA", "4"}, {"CIJENA", "10.00"}, {"SKLAD", "VELEPROD"}}});
  c.create("OTPR_ARH", {{{"BR_OTP", "78"}, {"DAT_OTP", "20260305"}, {"SIF_PRO1", "1001"}, {"KOLICINA", "4"}}});
  // Before the invoice names it the note is an open one: its lines want their rows.
  EXPECT_EQ(checkJournal(c.company()), (Mismatch{"journal", "OTP", "78", "1001 VELEPROD", Unit::Quantity, 4000, 0}));
  // ASSERT, because the expectations after it mean nothing unless exactly one FAKTURE row, invoice
  // 1, now names note 78 through DOKVR "O" and BRDOK.
  ASSERT_EQ(c.change("FAKTURE", {{"BR_FAK", "1"}}, {{"DOKVR", "O"}, {"BRDOK", "78"}}), 1);
  // Once linked, the note's 4 pieces are the invoice's, so the journal wants no OTP rows for them.
  EXPECT_EQ(checkJournal(c.company()), std::nullopt);
  // A journal row left under the taken-over note is then reported as 4000 found against 0.
  c.append("STATIST", {{"DOK", "OTP"}, {"BR_DOK", "78"}, {"DATUM", "20260305"}, {"SIF_PRO1", "1001"},
                       {"SKLAD", "VELEPROD"}, {"IZLAZ", "4"}});
  EXPECT_EQ(checkJournal(c.company()), (Mismatch{"journal", "OTP", "78", "1001 VELEPROD", Unit::Quantity, 0, 4000}));
}

// A return dated 02.04 for March that fills only II3O. As the latest return it replaces the
// baseline's, and its empty II2O is reported as 15.08 expected and 0 found.
TEST(Reconcile, TheLatestReturnOfAPeriodCounts) {
  SmallCompany c;
  c.append("PDVEU", {{"DATUM", "20260402"}, {"DAT_OD", "20260301"}, {"DAT_DO", "20260331"}, {"II3O", "75.20"}});
  EXPECT_EQ(checkVatForm(c.company()), (Mismatch{"vat form", "PDVEU", "01.03.2026-31.03.2026", "II2O", Unit::Money, 1508, 0}));
  // The count of 1 shows that the removal took out exactly that return before the next two are
  // added.
  ASSERT_EQ(c.remove("PDVEU", {{"DATUM", "20260402"}}), 1);
  // The check stays silent only if this return, with its 1.00, does not count; the one dated 01.04
  // carries the figures the book gives.
  c.append("PDVEU", {{"DATUM", "20260301"}, {"DAT_OD", "20260301"}, {"DAT_DO", "20260331"}, {"II3O", "1.00"}});
  c.append("PDVEU", {{"DATUM", "20260401"}, {"DAT_OD", "20260301"}, {"DAT_DO", "20260331"}, {"II2O", "15.08"},
                     {"II2P", "1.97"}, {"II3O", "75.20"}, {"II3P", "18.80"}, {"IV", "20.77"}, {"V", "-3.00"}, {"VI", "17.77"}});
  EXPECT_EQ(checkVatForm(c.company()), std::nullopt);
}

// A posting journal left with a cut-off run is named; one holding only
// what a document last applied is no run.
TEST(Reconcile, ACutOffPostingIsNamed) {
  SmallCompany c;
  // Each call opens, truncates, writes and closes the file within one statement, so the text is on
  // disk before the check reads the folder.
  const auto write = [&](const char* name, const char* text) { std::ofstream(c.tables() / name) << text; };
  // A journal holding only an H record yields no mismatch.
  write("NAR_3.JRN", "H\tRES\t1001 2\n");
  EXPECT_EQ(checkPostings(c.company()), std::nullopt);
  // The B and D lines are two records that do not start with "H\t", so they are reported as 0
  // expected and 2 found. NAR_3.JRN still counts zero records, so the order in which the folder is
  // read does not change the result.
  write("FAK_7.JRN", "B\tSTATIST\t12\nD\tSTATIST\n");
  EXPECT_EQ(checkPostings(c.company()), (Mismatch{"postings", "JRN", "FAK_7", "records of a cut-off run", Unit::Rows, 0, 2}));
}

// The receipts against the fiscal double's log: each receipt's JIR answered
// to a request of its sequence, day and total, no JIR on two receipts.
TEST(Reconcile, ReceiptsAgainstTheFiscalLog) {
  // One fiscal case. plant also gets the log folder, so a case can add its own requests and
  // answers.
  struct Case {
    const char* name;
    std::function<void(SmallCompany&, const std::filesystem::path& log)> plant;
    Result expected;
  };
  // Opens in append mode, so every answer of a case lands in the one fiskproba.log, in the order
  // written.
  const auto logLine = [](const std::filesystem::path& log, const char* line) {
    std::ofstream(log / "fiskproba.log", std::ios::app) << line << "\n";
  };
  // Each case starts from three receipts already fiscalised with the JIRs j1, j2 and j3, then
  // changes one thing.
  const Case cases[] = {
      {"AllFiscalised", [](SmallCompany&, const std::filesystem::path&) {}, std::nullopt},
      {"NoJir",
       [](SmallCompany& c, const std::filesystem::path&) { c.change("MALO_P", {{"BR_MALO", "1000003"}}, {{"JIR", ""}}); },
       Mismatch{"fiscal", "MALO_P", "1000003", "JIR missing", Unit::Money, 1500, 0}},
      {"JirTheDoubleNeverGave",
       [](SmallCompany& c, const std::filesystem::path&) { c.change("MALO_P", {{"BR_MALO", "1000003"}}, {{"JIR", "j9"}}); },
       Mismatch{"fiscal", "MALO_P", "1000003", "JIR j9 not answered", Unit::Money, 1500, 0}},
      {"OneJirOnTwoReceipts",
       [](SmallCompany& c, const std::filesystem::path&) { c.change("MALO_P", {{"BR_MALO", "1000003"}}, {{"JIR", "j1"}}); },
       Mismatch{"fiscal", "MALO_P", "1000003", "JIR of 1000001", Unit::Rows, 1, 2}},
      {"FiscalisedWithAnotherTotal",
       [](SmallCompany& c, const std::filesystem::path&) {
         // Raising one line of 1000003 to 6.01 makes the receipt 15.01 while its request still
         // says 15.00. Expected carries the receipt's total and found carries the request's.
         c.change("MALOPROD", {{"BR_MALO", "1000003"}, {"SIF_PRO1", "2004"}}, {{"IZNOS", "6.01"}});
       },
       Mismatch{"fiscal", "MALO_P", "1000003", "fiscalised total", Unit::Money, 1501, 1500}},
      // A refused request answers no JIR; the receipt's later fiscalisation does.
      {"RefusedThenFiscalisedAgain",
       [&](SmallCompany& c, const std::filesystem::path& log) {
         // The refused 0004 request answers no JIR. 0005 is a later request for sequence 3 with
         // total 15.00, and its answer j5 is then put on receipt 1000003, so nothing is reported.
         logLine(log, "0004 ok; answer error");
         std::ofstream(log / "0005-REQUEST.TXT") << "P\r\n10/03/2026 18:00:00\r\n3\r\n\r\n15.00\r\n";
         logLine(log, "0005 ok; answer ok; JIR j5");
         c.change("MALO_P", {{"BR_MALO", "1000003"}}, {{"JIR", "j5"}});
       },
       std::nullopt},
  };
  // SCOPED_TRACE adds the case's name to any failure raised in this iteration.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh company per case, with its log folder created beside the tables folder.
    SmallCompany c;
    const std::filesystem::path log = c.tables().parent_path() / "log";
    std::filesystem::create_directories(log);
    // The request totals of receipts 1000001 to 1000003, in order.
    const char* totals[] = {"11.00", "6.00", "15.00"};
    for (int n = 1; n <= 3; ++n) {
      // Each request file holds, one per CRLF line, an R, the time, the sequence n, a line of
      // three figures, the total and a closing G. Its logged answer gives JIR jn, and receipt
      // 100000n is set to carry that JIR.
      std::ofstream(log / ("000" + std::to_string(n) + "-REQUEST.TXT"))
          << "R\r\n10/03/2026 12:0" << n << ":00\r\n" << n << "\r\n25.00; 1.00; 0.25\r\n" << totals[n - 1] << "\r\nG\r\n";
      logLine(log, ("000" + std::to_string(n) + " ok; answer ok; JIR j" + std::to_string(n)).c_str());
      c.change("MALO_P", {{"BR_MALO", "100000" + std::to_string(n)}}, {{"JIR", "j" + std::to_string(n)}});
    }
    // The plant runs after the baseline, so any log lines it writes follow those of 0001 to 0003.
    k.plant(c, log);
    Company company = c.company();
    // The log folder is handed to checkFiscal through fiscalLog on this copy of the company.
    company.fiscalLog = log;
    EXPECT_EQ(checkFiscal(company), k.expected);
  }
}

// Rows marked deleted are passed over: a deleted duplicate and a deleted
// stray ledger row change nothing.
TEST(Reconcile, RowsMarkedDeletedAreSkipped) {
  SmallCompany c;
  // A row that would duplicate invoice 1's 1001 line, with 9 pieces.
  const Fields row{{"DOK", "FAK"}, {"BR_DOK", "1"}, {"DATUM", "20260305"}, {"SIF_PRO1", "1001"}, {"SKLAD", "VELEPROD"},
                   {"IZLAZ", "9"}};
  c.append("STATIST", row);
  // remove returns how many rows it hit. ASSERT on 1, so the final check runs only after this row
  // is deleted.
  ASSERT_EQ(c.remove("STATIST", {{"IZLAZ", "9"}}), 1);
  // A ledger row for an invoice 9, removed the same way.
  c.append("A_ANLT", {{"ADR", "adr_1"}, {"DOK", "FAK"}, {"BR_DOK", "9"}, {"SIFRA1", "1"}, {"KUPAC", "5.00"}});
  ASSERT_EQ(c.remove("A_ANLT", {{"BR_DOK", "9"}}), 1);
  // runAll over all the checks must return no mismatch, which holds only if each check passes over
  // both deleted rows.
  EXPECT_EQ(runAll(c.company()), std::vector<Mismatch>{});
}

// A table that cannot be read is named, not taken as empty.
TEST(Reconcile, AnUnreadableTableIsNamed) {
  SmallCompany c;
  {
    // Overwrites STATIST.dbf with plain text. The inner block closes the file before the check
    // opens it.
    std::FILE* f = std::fopen((c.tables() / "STATIST.dbf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a table", f);
    std::fclose(f);
  }
  // checkCards must return a Mismatch rather than nullopt. Its number is the table's name and its
  // what starts with "cannot be read: ".
  const Result r = checkCards(c.company());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->check, "cards");
  EXPECT_EQ(r->number, "STATIST");
  // rfind from position 0 can only match at the start, so this is a prefix test; the full text is
  // printed on failure.
  EXPECT_EQ(r->what.rfind("cannot be read: ", 0), 0u) << r->what;
}

// As a module's test calls them: the company of its session's folder
// variables, the till's warehouse from MSKLAD, else the station's SETUP.
TEST(Reconcile, TheSessionsCompany) {
  SmallCompany c;
  // variables() is one shared store. It is cleared first and last, so this test neither inherits
  // earlier values nor leaves its folders and warehouse behind.
  auto& vars = platform::variables();
  vars.clear();
  // DBFVAR gives the company's folder; DBF2VAR points at a DBF2 folder beside it.
  vars.assign("DBFVAR", platform::Value::character(c.tables().string()));
  vars.assign("DBF2VAR", platform::Value::character((c.tables().parent_path() / "DBF2").string()));
  EXPECT_EQ(Company::ofSession().folder, c.tables());
  // With no MSKLAD set, TRGOVINA is expected.
  EXPECT_EQ(Company::ofSession().retailWarehouse, "TRGOVINA");
  vars.assign("MSKLAD", platform::Value::character("VELEPROD"));
  // ofSession is called after each change and returns the new warehouse, so it reads the variables
  // on every call.
  EXPECT_EQ(Company::ofSession().retailWarehouse, "VELEPROD");
  // The shop's cards then show the till's sales the journal does not.
  EXPECT_EQ(checkCards(Company::ofSession()), (Mismatch{"cards", "TRGOVINA", "2001", "SKL_KOL", Unit::Quantity, 10000, 6000}));
  vars.clear();
}

TEST(Reconcile, MismatchTextNamesDocumentAndAmounts) {
  // Quantities print with three decimals and money with two, with the sign kept: 11000 prints as
  // 11.000 and -1250 as -1.250.
  EXPECT_EQ((Mismatch{"cards", "VELEPROD", "1001", "SKL_KOL", Unit::Quantity, 11000, -1250}.text()),
            "cards: VELEPROD 1001: SKL_KOL expected 11.000, found -1.250");
  // 8185 and 8186 cents print as 81.85 and 81.86.
  EXPECT_EQ((Mismatch{"book", "FAK", "6", "UK_IZNOS", Unit::Money, 8185, 8186}.text()),
            "book: FAK 6: UK_IZNOS expected 81.85, found 81.86");
}

}  // namespace
}  // namespace zolt::reconcile::testing
