/*
 * Builds a throwaway company for the reconcile tests: a temporary folder whose tables are made
 * from their table definitions and filled with a small set of March books whose figures the
 * comments in books() trace to one another, plus a station folder DBF2 whose SETUP names TRGOVINA
 * as the till's warehouse. The constructor lays everything down from books(), company() hands that
 * folder to the checks, and append, change and remove then alter single tables. Every edit opens
 * its table exclusively, works on raw records through put and matches, and closes it again. So
 * each call stands alone, and no table stays open between calls.
 */
#include "zolt/system_tests/reconcile/small_company.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "zolt/core/platform/tables/dbf.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/tabledefs/tabledefs.h"

namespace zolt::reconcile::testing {

namespace fs = std::filesystem;
namespace tb = platform::tables;
using platform::Value;

namespace {

// Each table of the company with its rows, in the order the constructor creates them; a field a
// row leaves out keeps what the blank record holds. Example of the cards: 1002 in VELEPROD has 10
// in on KAL 1, 2.5 out on FAK 1 and 2 out on MSP 1, giving 5.5. 2004 in TRGOVINA has 10 in, 4 sold
// on receipt 1000003 and -0.5 from INV 2, giving 5.5.
const std::vector<std::pair<std::string, std::vector<Fields>>>& books() {
  // Built on the first call and kept for the process, so every SmallCompany gets the same rows.
  // The VAT return traces from KIR: II2O 15.08 = 7.12 + 3.54 + 4.42, II3O 75.20 = 54.00 + 11.60 +
  // 1.60 + 8.00, IV 20.77 = 1.97 + 18.80, and VI = IV + V 5.00 = 25.77. In KUR, R-1's 127.00 =
  // 100.00 + 25.00 VAT + 20 × 0.10 deposit.
  static const std::vector<std::pair<std::string, std::vector<Fields>>> b = {
      {"SKL_ID",
       {{{"NAZIV", "VELEPROD"}, {"VRSTA", "V"}, {"IME_DBF", "1"}},
        {{"NAZIV", "TRGOVINA"}, {"VRSTA", "M"}, {"IME_DBF", "2"}, {"BR_PROD", "1"}}}},
      // 1001: 20 in, 5 out on the opening delivery note, 4 invoiced; 1002: 10 in, 2.5 invoiced.
      {"skl_1",
       {{{"SIF_PRO1", "1001"}, {"SKL_KOL", "11"}},
        {{"SIF_PRO1", "1002"}, {"SKL_KOL", "5.5"}},
        {{"SIF_PRO1", "9001"}, {"M_SKL", "USLUGA"}, {"SKL_KOL", "0"}}}},
      // 2001: 12 in, 2 invoiced, 3 + 1 sold; 2002: 5 in, 1.25 sold (the marked
      // business line came back); 2003: 10 in, 2 sold; 2004: 10 in, 4 sold,
      // counted 5.5 on 11.03.; 1002: 2 transferred in.
      {"skl_2",
       {{{"SIF_PRO1", "2001"}, {"SKL_KOL", "6"}},
        {{"SIF_PRO1", "2002"}, {"SKL_KOL", "3.75"}},
        {{"SIF_PRO1", "2003"}, {"SKL_KOL", "8"}},
        {{"SIF_PRO1", "2004"}, {"SKL_KOL", "5.5"}},
        {{"SIF_PRO1", "1002"}, {"SKL_KOL", "2"}}}},
      {"STATIST",
       {{{"DOK", "KAL"}, {"BR_DOK", "1"}, {"DATUM", "20260301"}, {"SIF_PRO1", "1001"}, {"SKLAD", "VELEPROD"}, {"ULAZ", "20"}},
        {{"DOK", "KAL"}, {"BR_DOK", "1"}, {"DATUM", "20260301"}, {"SIF_PRO1", "1002"}, {"SKLAD", "VELEPROD"}, {"ULAZ", "10"}},
        {{"DOK", "KAL"}, {"BR_DOK", "2"}, {"DATUM", "20260301"}, {"SIF_PRO1", "2001"}, {"SKLAD", "TRGOVINA"}, {"ULAZ", "12"}},
        {{"DOK", "KAL"}, {"BR_DOK", "2"}, {"DATUM", "20260301"}, {"SIF_PRO1", "2002"}, {"SKLAD", "TRGOVINA"}, {"ULAZ", "5"}},
        {{"DOK", "KAL"}, {"BR_DOK", "2"}, {"DATUM", "20260301"}, {"SIF_PRO1", "2003"}, {"SKLAD", "TRGOVINA"}, {"ULAZ", "10"}},
        {{"DOK", "KAL"}, {"BR_DOK", "2"}, {"DATUM", "20260301"}, {"SIF_PRO1", "2004"}, {"SKLAD", "TRGOVINA"}, {"ULAZ", "10"}},
        {{"DOK", "OTP"}, {"BR_DOK", "77"}, {"DATUM", "20260302"}, {"SIF_PRO1", "1001"}, {"SKLAD", "VELEPROD"}, {"IZLAZ", "5"}},
        // Invoice rows at the line's prices: CIJENA the net price (the
        // shop's with VAT), NAB_CIJ the line's NABVR, MAL_CIJ with VAT.
        {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"DATUM", "20260305"}, {"SIF_PRO1", "1001"}, {"SKLAD", "VELEPROD"}, {"IZLAZ", "4"},
         {"CIJENA", "10.00"}, {"NAB_CIJ", "6.00"}, {"VEL_CIJ", "10.00"}, {"MAL_CIJ", "12.50"}},
        {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"DATUM", "20260305"}, {"SIF_PRO1", "1002"}, {"SKLAD", "VELEPROD"}, {"IZLAZ", "2.5"},
         {"CIJENA", "3.33"}, {"NAB_CIJ", "2.00"}, {"VEL_CIJ", "3.33"}, {"MAL_CIJ", "3.76"}, {"AMBALAZA", "0.20"}},
        {{"DOK", "FAK"}, {"BR_DOK", "1"}, {"DATUM", "20260305"}, {"SIF_PRO1", "9001"}, {"SKLAD", "VELEPROD"}, {"IZLAZ", "1"},
         {"CIJENA", "20.00"}, {"VEL_CIJ", "20.00"}, {"MAL_CIJ", "25.00"}},
        {{"DOK", "FAK"}, {"BR_DOK", "2"}, {"DATUM", "20260306"}, {"SIF_PRO1", "2001"}, {"SKLAD", "TRGOVINA"}, {"IZLAZ", "2"},
         {"CIJENA", "2.50"}, {"NAB_CIJ", "1.20"}, {"VEL_CIJ", "2.00"}, {"MAL_CIJ", "2.50"}},
        {{"DOK", "FAK"}, {"BR_DOK", "2"}, {"DATUM", "20260306"}, {"SIF_PRO1", "9001"}, {"SKLAD", "!!!!!"}, {"IZLAZ", "1"},
         {"CIJENA", "10.00"}, {"VEL_CIJ", "8.00"}, {"MAL_CIJ", "10.00"}},
        // Transfer 1: 2 of 1002 into the shop at 4.00 with 13 % VAT (3.54 net), bought at 2.00.
        {{"DOK", "MSP"}, {"BR_DOK", "1"}, {"DATUM", "20260307"}, {"SIF_PRO1", "1002"}, {"SKLAD", "VELEPROD"}, {"IZLAZ", "2"},
         {"CIJENA", "3.33"}, {"NAB_CIJ", "2.00"}, {"VEL_CIJ", "3.33"}},
        {{"DOK", "MSP"}, {"BR_DOK", "1"}, {"DATUM", "20260307"}, {"SIF_PRO1", "1002"}, {"SKLAD", "TRGOVINA"}, {"ULAZ", "2"},
         {"CIJENA", "4.00"}, {"NAB_CIJ", "2.00"}, {"VEL_CIJ", "3.54"}, {"MAL_CIJ", "4.00"}},
        // The shop's stocktaking of 11.03.: 2004 counted 5.5 of 6.
        {{"DOK", "INV"}, {"BR_DOK", "2"}, {"DATUM", "20260311"}, {"SIF_PRO1", "2004"}, {"SKLAD", "TRGOVINA"}, {"ULAZ", "-0.5"},
         {"STANJE", "5.5"}, {"CIJENA", "1.50"}, {"MAL_CIJ", "1.50"}, {"AMBALAZA", "0.50"}}}},
      {"MED_SKL", {{{"BR_MED", "00001"}, {"DAT_MED", "20260307"}, {"IZV_SKL", "VELEPROD"}, {"CILJ_SKL", "TRGOVINA"},
                    {"UK_IZNOS", "8.00"}, {"STATUS", "P"}}}},
      {"MSKLAD", {{{"RBR", "1"}, {"SIF_PRO1", "1002"}, {"DATUM", "20260307"}, {"IZV_SKL", "VELEPROD"},
                   {"CILJ_SKL", "TRGOVINA"}, {"CIJENA", "2.00"}, {"POREZ", "13"}, {"K_CIJ", "4.00"}, {"IZNOS", "8.00"},
                   {"KOLICINA", "2"}}}},
      {"INVENTUR", {{{"SIF_PRO1", "2004"}, {"S_KOLIC", "6"}, {"N_KOLIC", "5.5"}, {"CIJENA", "1.50"}, {"SKLAD", "skl_2"},
                     {"POREZ", "25"}, {"AMBALAZA", "0.50"}},
                    {{"SIF_PRO1", "2003"}, {"S_KOLIC", "8"}, {"N_KOLIC", "8"}, {"CIJENA", "5.00"}, {"SKLAD", "skl_2"}}}},
      // Invoice 1: 1001 4 × 10.00 at 25 %; 1002 2.5 × 3.33 less 5 % at 13 %,
      // bottle fee 0.20; service 9001 20.00 at 25 %; 10 % off the document.
      // Gross 40.00, 8.33 (discount 0.42), 20.00: after the line discounts
      // 67.91, document discount 6.79; bases 36.00 + 18.00 at 25 % (VAT 9.00
      // + 4.50), 7.12 at 13 % (VAT 0.93); fee 0.50; total 76.05.
      // Invoice 2 (shop): 2001 2 × 2.00 less 10 % at 25 % (3.60, VAT 0.90);
      // service 9001 8.00 at 25 % outside stock (VAT 2.00); total 14.50.
      {"FAKTURE",
       {{{"BR_FAK", "1"}, {"DAT_FAK", "20260305"}, {"SIF_STR", "1"}, {"VR3", "00"}, {"SKL_VR", "V"}, {"RABAT2", "10"},
         {"AMBALAZA", "0.50"}, {"UK_IZNOS", "76.05"}, {"STATUS", "P"}},
        {{"BR_FAK", "2"}, {"DAT_FAK", "20260306"}, {"SIF_STR", "2"}, {"VR3", "00"}, {"SKL_VR", "M"},
         {"UK_IZNOS", "14.50"}, {"STATUS", "P"}}}},
      {"FA_1",
       {{{"SIF_PRO1", "1001"}, {"KOLICINA", "4"}, {"CIJENA", "10.00"}, {"POREZ", "25"}, {"IZNOS", "50.00"},
         {"SKLAD", "VELEPROD"}, {"NABVR", "6.00"}, {"VELVR", "9.00"}},
        {{"SIF_PRO1", "1002"}, {"KOLICINA", "2.5"}, {"CIJENA", "3.33"}, {"RABAT", "5"}, {"POREZ", "13"},
         {"IZNOS", "8.94"}, {"AMBALAZA", "0.20"}, {"SKLAD", "VELEPROD"}, {"NABVR", "2.00"}, {"VELVR", "2.85"}},
        {{"SIF_PRO1", "9001"}, {"KOLICINA", "1"}, {"CIJENA", "20.00"}, {"POREZ", "25"}, {"IZNOS", "25.00"},
         {"SKLAD", "VELEPROD"}, {"USLUGA", "T"}}}},
      {"FA_2",
       {{{"SIF_PRO1", "2001"}, {"KOLICINA", "2"}, {"CIJENA", "2.00"}, {"RABAT", "10"}, {"POREZ", "25"}, {"IZNOS", "4.50"},
         {"SKLAD", "TRGOVINA"}, {"NABVR", "1.20"}, {"VELVR", "1.80"}},
        {{"SIF_PRO1", "9001"}, {"KOLICINA", "1"}, {"CIJENA", "8.00"}, {"POREZ", "25"}, {"IZNOS", "10.00"},
         {"SKLAD", "!!!!!"}, {"USLUGA", "T"}}}},
      {"FAKT_ARH",
       {{{"BR_FAK", "1"}, {"DAT_FAK", "20260305"}, {"SIF_PRO1", "1001"}, {"KOLICINA", "4"}, {"SKLAD", "VELEPROD"}},
        {{"BR_FAK", "1"}, {"DAT_FAK", "20260305"}, {"SIF_PRO1", "1002"}, {"KOLICINA", "2.5"}, {"SKLAD", "VELEPROD"}},
        {{"BR_FAK", "1"}, {"DAT_FAK", "20260305"}, {"SIF_PRO1", "9001"}, {"KOLICINA", "1"}, {"SKLAD", "VELEPROD"}},
        {{"BR_FAK", "2"}, {"DAT_FAK", "20260306"}, {"SIF_PRO1", "2001"}, {"KOLICINA", "2"}, {"SKLAD", "TRGOVINA"}},
        {{"BR_FAK", "2"}, {"DAT_FAK", "20260306"}, {"SIF_PRO1", "9001"}, {"KOLICINA", "1"}, {"SKLAD", "!!!!!"}}}},
      {"ADR_ID", {{{"NAZIV", "KUPCI"}, {"IME_DBF", "1"}}, {{"NAZIV", "DOBAVLJAČI"}, {"IME_DBF", "2"}}}},
      {"adr_1",
       {{{"SIFRA1", "1"}, {"PODUZECE", "Kupac d.o.o."}, {"MJESTO", "Split"}, {"KUPAC", "76.05"}},
        {{"SIFRA1", "2"}, {"PODUZECE", "Obrt Dva"}, {"MJESTO", "Zadar"}, {"KUPAC", "14.50"}},
        {{"SIFRA1", "3"}, {"PODUZECE", "Bez prometa"}}}},
      {"adr_2", {{{"SIFRA1", "5"}, {"PODUZECE", "Dobavljač d.d."}}}},
      // Goods receipt 1 taken over: invoice 100.00 at 25 % (VAT 25.00) and
      // 20 bottles of 0.10 deposit, booked at 127.00; receipt 2 reversed,
      // its book row and the storno's twin.
      {"KLK_IMNK", {{{"RBR_KALK", "1"}, {"BAZA_ZAP", "KALK_02"}, {"PREUZETA", "T"}}}},
      {"KAZG_02P", {{{"RBR_KALK", "1"}, {"RACUN", "R-1"}}}},
      {"KALK_02P", {{{"RBR_KALK", "1"}, {"BR_STVK", "1"}, {"KOLICINA", "20"}, {"AMBALAZA", "0.10"}}}},
      {"POREZ", {{{"DOK", "KALKULAC."}, {"BR_DOK", "1"}, {"VRSTA2", "KD"}, {"IZNOS", "100.00"}, {"POREZ", "25.00"}}}},
      {"KUR",
       {{{"VRSTA", "R"}, {"BR_UFA", "R-1"}, {"UK_IZNOS", "127.00"}, {"OSN_25", "100.00"}, {"POR_25_M", "25.00"},
         {"KALKULAC", "T"}, {"RBR_KALK", "1"}},
        {{"VRSTA", "R"}, {"BR_UFA", "R-2"}, {"UK_IZNOS", "50.00"}, {"KALKULAC", "T"}, {"RBR_KALK", "2"}},
        {{"VRSTA", "R"}, {"BR_UFA", "R-2"}, {"UK_IZNOS", "-50.00"}, {"KALKULAC", "T"}, {"RBR_KALK", "2"}}}},
      {"A_ANLT",
       {{{"ADR", "adr_1"}, {"DOK", "FAK"}, {"BR_DOK", "1"}, {"SIFRA1", "1"}, {"DATUM", "20260305"}, {"KUPAC", "76.05"}},
        {{"ADR", "adr_1"}, {"DOK", "FAK"}, {"BR_DOK", "2"}, {"SIFRA1", "2"}, {"DATUM", "20260306"}, {"KUPAC", "14.50"}}}},
      // The day-end's rows: plain receipts 26.00 (25 %: 4.80 + 3.20 base,
      // 1.20 + 0.80 VAT; 13 %: 4.42 and 0.58; 0 %: 9.00; fee 2.00); the
      // business receipt 6.00 (25 %: 1.60 and 0.40; 13 %: 3.54 and 0.46).
      {"KIR",
       {{{"BR_IFA", "1"}, {"DATUM", "20260305"}, {"SIF_KUP", "1"}, {"ADR", "adr_1"}, {"KUPAC", "Kupac d.o.o., Split"},
         {"UK_IZNOS", "76.05"}, {"NEOP_VR", "00"}, {"VRST_DOK", "FV"}, {"O_25_OSN", "54.00"}, {"O_25_POR", "13.50"},
         {"O_10_OSN", "7.12"}, {"O_10_POR", "0.93"}, {"NPOR_UK", "0.50"}},
        {{"BR_IFA", "2"}, {"DATUM", "20260306"}, {"SIF_KUP", "2"}, {"ADR", "adr_1"}, {"KUPAC", "Obrt Dva, Zadar"},
         {"UK_IZNOS", "14.50"}, {"NEOP_VR", "00"}, {"VRST_DOK", "FM"}, {"O_25_OSN", "11.60"}, {"O_25_POR", "2.90"}},
        {{"BR_IFA", "2/1/1"}, {"DATUM", "20260310"}, {"SIF_KUP", "1"}, {"ADR", "adr_1"}, {"KUPAC", "Kupac d.o.o., Split"},
         {"UK_IZNOS", "6.00"}, {"PLAC_IZN", "6.00"}, {"NEOP_VR", "00"}, {"VRST_DOK", "B"}, {"O_25_OSN", "1.60"},
         {"O_25_POR", "0.40"}, {"O_10_OSN", "3.54"}, {"O_10_POR", "0.46"}, {"PLACENO", "T"}},
        {{"BR_IFA", "1/1/1-3/1/1"}, {"DATUM", "20260310"}, {"KUPAC", "BLAGAJNA"}, {"UK_IZNOS", "26.00"},
         {"PLAC_IZN", "26.00"}, {"NEOP_VR", "00"}, {"VRST_DOK", "B"}, {"O_25_OSN", "8.00"}, {"O_25_POR", "2.00"},
         {"O_10_OSN", "4.42"}, {"O_10_POR", "0.58"}, {"NULA_OSN", "9.00"}, {"NPOR_UK", "2.00"}, {"PLACENO", "T"}}}},
      // The return for March: KIR's rows at 13 % (15.08, VAT 1.97) and 25 %
      // (75.20, VAT 18.80); KUR's rows carry no date in it; 5.00 carried over.
      {"PDVEU",
       {{{"DATUM", "20260401"}, {"DAT_OD", "20260301"}, {"DAT_DO", "20260331"}, {"II2O", "15.08"}, {"II2P", "1.97"},
         {"II3O", "75.20"}, {"II3P", "18.80"}, {"IV", "20.77"}, {"V", "5.00"}, {"VI", "25.77"}}}},
      {"KIR_UPL",
       {{{"BR_IFA", "2/1/1"}, {"SIF_KUP", "1"}, {"KUPAC", "Kupac d.o.o., Split"}, {"DAT_RAC", "20260310"},
         {"UPL_IZN", "6.00"}, {"DAT_UPL", "20260310"}},
        {{"BR_IFA", "1/1/1-3/1/1"}, {"KUPAC", "BLAGAJNA"}, {"DAT_RAC", "20260310"}, {"UPL_IZN", "26.00"},
         {"DAT_UPL", "20260310"}}}},
      {"MALO_P",
       {{{"BR_MALO", "1000001"}, {"DATUM", "20260310"}, {"IZN_CASH", "11.00"}, {"R1", "F"}, {"FISK_PROST", "1"},
         {"FISK_NAPL", "1"}},
        {{"BR_MALO", "1000002"}, {"DATUM", "20260310"}, {"IZN_TRANS", "6.00"}, {"R1", "T"}, {"SIF_STR", "1"},
         {"FISK_PROST", "1"}, {"FISK_NAPL", "1"}},
        {{"BR_MALO", "1000003"}, {"DATUM", "20260310"}, {"IZN_CARD", "15.00"}, {"R1", "F"}, {"FISK_PROST", "1"},
         {"FISK_NAPL", "1"}}}},
      {"MALOPROD",
       {{{"BR_MALO", "1000001"}, {"DATUM", "20260310"}, {"SIF_PRO1", "2001"}, {"KOLICINA", "3"}, {"CIJENA", "2.00"},
         {"POREZ", "25"}, {"IZNOS", "6.00"}},
        {{"BR_MALO", "1000001"}, {"DATUM", "20260310"}, {"SIF_PRO1", "2002"}, {"KOLICINA", "1.25"}, {"CIJENA", "4.00"},
         {"POREZ", "13"}, {"IZNOS", "5.00"}},
        {{"BR_MALO", "1000002"}, {"DATUM", "20260310"}, {"SIF_PRO1", "2001"}, {"KOLICINA", "1"}, {"CIJENA", "2.00"},
         {"POREZ", "25"}, {"IZNOS", "2.00"}},
        {{"BR_MALO", "1000002"}, {"DATUM", "20260310"}, {"SIF_PRO1", "2002"}, {"KOLICINA", "1"}, {"CIJENA", "4.00"},
         {"POREZ", "13"}, {"IZNOS", "4.00"}, {"X", "X"}},
        {{"BR_MALO", "1000003"}, {"DATUM", "20260310"}, {"SIF_PRO1", "2003"}, {"KOLICINA", "2"}, {"CIJENA", "5.00"},
         {"RABAT", "10"}, {"POREZ", "0"}, {"IZNOS", "9.00"}},
        {{"BR_MALO", "1000003"}, {"DATUM", "20260310"}, {"SIF_PRO1", "2004"}, {"KOLICINA", "4"}, {"CIJENA", "1.50"},
         {"AMBALAZA", "0.50"}, {"POREZ", "25"}, {"IZNOS", "6.00"}}}},
      // Invoice 2 leaves the shop's goods at 4.50 and its discount with VAT
      // at 0.50; the day's cash 11.00, card 15.00, the business customer's
      // transfer 6.00, the discount granted 1.00.
      {"TRGOVAC",
       {{{"RB", "1"}, {"DATUM", "20260101"}, {"OPIS", "Početno stanje robe"}, {"PROD_IZN", "100.00"}, {"BR_PROD", "1"}},
        {{"RB", "2"}, {"DATUM", "20260306"}, {"OPIS", "Bezgotovinski rač."}, {"BR_DOK", "2"}, {"NAB_IZN", "-4.50"},
         {"BR_PROD", "1"}},
        {{"RB", "2"}, {"DATUM", "20260306"}, {"OPIS", "RABAT na bezgot. računu"}, {"BR_DOK", "2"}, {"NAB_IZN", "-0.50"},
         {"BR_PROD", "1"}},
        {{"RB", "3"}, {"DATUM", "20260310"}, {"OPIS", "R1 račun 2/1/1 trans"}, {"PROD_IZN", "6.00"}, {"BR_PROD", "1"}},
        {{"RB", "4"}, {"DATUM", "20260310"}, {"OPIS", "Dnevni utržak"}, {"PROD_IZN", "11.00"}, {"BR_PROD", "1"}},
        {{"RB", "5"}, {"DATUM", "20260310"}, {"OPIS", "Obračun kred.kart."}, {"PROD_IZN", "15.00"}, {"BR_PROD", "1"}},
        {{"DATUM", "20260310"}, {"OPIS", "Odobreni popusti"}, {"NAB_IZN", "-1.00"}, {"BR_PROD", "1"}}}},
  };
  // Returned by reference, so callers iterate the one static vector without copying it.
  return b;
}

// Turns a row's text into the value its field's type asks for, keyed on the field definition's
// type letter.
Value valueOf(const tb::FieldDef& f, const std::string& text) {
  switch (f.type) {
    // std::stod throws on text that is not a number, so every numeric field in books() and in the
    // edits must be written as digits, e.g. "2.5" or "-0.50".
    case 'N': return Value::number(std::stod(text));
    // Dates in this file's rows are written as YYYYMMDD text, such as 20260305.
    case 'D': return Value::date(platform::dates::stod(text));
    // Only exactly "T" is true; "F", "t" or an empty text all give false.
    case 'L': return Value::logical(text == "T");
    // Character fields are stored in code page 852, so UTF-8 names such as DOBAVLJAČI are
    // converted before they are written.
    default: return Value::character(platform::cp::utf8ToCp852(text));
  }
}

// The table's file inside the folder, the name kept as given plus .dbf, e.g. skl_1 becomes
// skl_1.dbf.
fs::path tableFile(const fs::path& folder, const std::string& table) { return folder / (table + ".dbf"); }

// Strips spaces at both ends only, since stored fields are padded to their length; an empty or
// all-space text gives an empty string, because find_first_not_of then returns npos.
std::string trimmed(const std::string& s) {
  const auto a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Opens a table of the company exclusively for an edit.
void openForEdit(tb::DbfTable& t, const fs::path& file) {
  // Requests exclusive sharing for the edit, and a failed open is reported with the file's path.
  ASSERT_TRUE(t.open(file.string(), tb::lock::Share::Exclusive).isOk()) << file;
}

// True when the raw record rec holds every field of where; an empty where matches every record.
bool matches(const tb::DbfTable& t, const std::string& rec, const Fields& where) {
  for (const auto& [name, text] : where) {
    const int i = t.fieldIndex(name);
    // A field the table lacks fails the match rather than the test.
    if (i < 0) return false;
    const tb::Field& f = t.fields()[std::size_t(i)];
    const std::string stored = trimmed(rec.substr(f.offset, std::size_t(f.length)));
    // Numeric fields compare by value, with a blank stored field counting as 0. So {"KUPAC", "0"}
    // matches partner 3, Bez prometa, whose balance was never set, and "5.5" matches a stored
    // "5.50". Other fields compare as CP852 text, trimmed on both sides and case-sensitive.
    if (f.type == 'N' ? std::stod(stored.empty() ? "0" : stored) != std::stod(text)
                      : stored != trimmed(platform::cp::utf8ToCp852(text)))
      return false;
  }
  return true;
}

// Writes each named field into the record buffer rec only; the caller appends or writes the
// buffer. An unknown field name, or a value putValue refuses, fails the test with the name and the
// text.
void put(tb::DbfTable& t, std::string& rec, const Fields& fields) {
  for (const auto& [name, text] : fields) {
    const int i = t.fieldIndex(name);
    ASSERT_GE(i, 0) << name;
    ASSERT_TRUE(t.putValue(rec, i, valueOf(t.fields()[std::size_t(i)], text)).isOk()) << name << " = " << text;
  }
}

}  // namespace

// Must run inside a test, since the root folder is named after the running test. The process id
// and test name keep parallel test processes and different tests apart.
SmallCompany::SmallCompany() {
  root_ = fs::temp_directory_path() / ("zolt-reconcile-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Clears any folder left by an earlier run of the same test, so the tables always start from
  // books() alone.
  fs::remove_all(root_);
  fs::create_directories(tables());
  fs::create_directories(root_ / "DBF2");
  // Tables are created in books() order, each filled as soon as it exists.
  for (const auto& [table, rows] : books()) create(table, rows);
  // SETUP is made here rather than through create(), because it lives in the station folder DBF2
  // and not among the company's tables.
  const auto setup = core::tabledefs::find("SETUP");
  EXPECT_TRUE(setup && core::tabledefs::create(*setup, root_ / "DBF2" / "SETUP.dbf").isOk());
  tb::DbfTable t;
  openForEdit(t, root_ / "DBF2" / "SETUP.dbf");
  std::string rec = t.blankRecord();
  std::uint32_t n = 0;
  // One SETUP row naming TRGOVINA as MSKLAD: withStation takes the till's warehouse from it, so
  // the retail archive's sales are set against skl_2's cards.
  put(t, rec, {{"MSKLAD", "TRGOVINA"}});
  EXPECT_TRUE(t.appendRecord(rec, n).isOk());
  (void)t.close();
}

// The error_code overload keeps a folder that cannot be removed from throwing out of the
// destructor; it is left behind instead.
SmallCompany::~SmallCompany() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// The company's tables folder, with the till's warehouse read from DBF2's SETUP, which is TRGOVINA
// as the constructor writes it.
Company SmallCompany::company() const { return Company::withStation(tables(), root_ / "DBF2"); }

// Makes an empty table from its definition and adds the rows one at a time; a table name with no
// definition fails the test before any file is made.
void SmallCompany::create(const std::string& table, const std::vector<Fields>& rows) {
  const auto def = core::tabledefs::find(table);
  ASSERT_TRUE(def) << table;
  ASSERT_TRUE(core::tabledefs::create(def->instance(""), tableFile(tables(), table)).isOk()) << table;
  // Each row reopens and closes the table through append, so a table is complete on disk after
  // every row.
  for (const Fields& r : rows) append(table, r);
}

// Starts from a blank record, so fields the row omits keep their blank values, then adds the
// record after the last one.
void SmallCompany::append(const std::string& table, const Fields& row) {
  tb::DbfTable t;
  openForEdit(t, tableFile(tables(), table));
  std::string rec = t.blankRecord();
  put(t, rec, row);
  std::uint32_t n = 0;
  EXPECT_TRUE(t.appendRecord(rec, n).isOk()) << table;
  (void)t.close();
}

// Sets the fields of set in every live record matching where and returns how many it changed, 0
// when none match. For example, change("adr_1", {{"SIFRA1", "1"}}, {{"KUPAC", "70.00"}}) returns
// 1.
int SmallCompany::change(const std::string& table, const Fields& where, const Fields& set) {
  tb::DbfTable t;
  openForEdit(t, tableFile(tables(), table));
  int changed = 0;
  std::string rec;
  // Record numbers run from 1 to recordCount. Each is visited once and matched as read, before its
  // own change, so a set that alters a where field still changes each record only once.
  for (std::uint32_t n = 1; n <= t.recordCount(); ++n) {
    // Deleted records are passed over, so change never writes into a row that remove has marked.
    if (!t.readRecord(n, rec).isOk() || tb::DbfTable::isDeleted(rec) || !matches(t, rec, where)) continue;
    put(t, rec, set);
    EXPECT_TRUE(t.writeRecord(n, rec).isOk());
    ++changed;
  }
  (void)t.close();
  // The count lets a test assert that its where really named the rows it meant.
  return changed;
}

// Marks every live record matching where as deleted and returns the count. The records stay in the
// file, marked; marked rows are the ones the checks skip.
int SmallCompany::remove(const std::string& table, const Fields& where) {
  tb::DbfTable t;
  openForEdit(t, tableFile(tables(), table));
  int removed = 0;
  std::string rec;
  for (std::uint32_t n = 1; n <= t.recordCount(); ++n) {
    if (!t.readRecord(n, rec).isOk() || tb::DbfTable::isDeleted(rec) || !matches(t, rec, where)) continue;
    // The first byte of a record is its deletion flag; setting it is all a removal does, and the
    // rest of the record is left as it was.
    rec[0] = tb::kDeletedMark;
    EXPECT_TRUE(t.writeRecord(n, rec).isOk());
    ++removed;
  }
  (void)t.close();
  // A record already deleted is not counted again, so removing the same rows twice returns 0 the
  // second time.
  return removed;
}

}  // namespace zolt::reconcile::testing
