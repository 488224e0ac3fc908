// print_layouts.cpp - the columns of goods-receipt layouts 1-8.
#include "zolt/receipts/print_layouts.h"

namespace zolt::receipts {

namespace {

using C = Col;
// The pictures are named by their printed width: A12 is 12 characters, and R5 and R6 are rate
// pictures of 5 and 6. totals() measures these same lengths to keep totals from overlapping.
constexpr const char* A12 = "999999999.99";  // amounts of 12 places
constexpr const char* A11 = "99999999.99";
constexpr const char* A10 = "9999999.99";
constexpr const char* A9 = "999999.99";
constexpr const char* A8 = "99999.99";
constexpr const char* R5 = "99.99";
constexpr const char* R6 = "999.99";

// A Name cell has no picture. Its width only limits how much of the trimmed name is printed.
Cell name(int col, int width) { return {C::Name, col, nullptr, width}; }
// Marks a cell so that its total always goes to the second totals row, whatever the overlap test
// says.
Cell low(Cell c) {
  c.lowTotal = true;
  return c;
}

// ---------------------------------------------------------------- layout 1: import, two passes

const std::vector<Cell> kImportPassA = {
    {C::Nr, 0, "999"},     {C::Code, 4},        name(20, 30),         {C::CjVal, 51, A12},
    {C::CjKn, 64, A9},     {C::Qty, 74, A11},   {C::RabatP, 86, R5},  {C::RabatI, 92, A9},
    {C::CsScoP, 102, R5},  {C::CsScoI, 108, A9}, {C::OstCoI, 118, A12},
};
// These two heading rows of the first import pass are shared by the three variants of layout 1.
// heading() passes them through t852, so they are kept in source text with Š and č.
const char* const kImportHeadA1 =
    "Rbr Šifra proizv.  Naziv proizvoda               Cij. u val.  Cij. u kn    Količina     Rabat           Casa sconto      Ost.tr.CO";
const char* const kImportHeadA2 =
    "                                                                                       %     Iznos      %     Iznos        Iznos";

// The second pass repeats the line number so its rows can be matched to the first pass on the
// earlier page. Each variant appends its own closing columns to these shared cells.
const std::vector<Cell> kImportPassBStart = {
    {C::Nr, 0, "999"}, {C::FakVr, 4, A12}, {C::CarinaP, 17, R6}, {C::CarinaI, 24, A9},
    {C::OstTro, 34, A12}, {C::UkTro, 47, A12}, {C::NabVr, 60, A12},
};

// Takes `a` by value and returns it with b's cells appended, so the shared vectors stay unchanged.
std::vector<Cell> plus(std::vector<Cell> a, const std::vector<Cell>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Variables in one file are initialised in the order they are defined, so the shared cell vectors
// must stay above the variants built from them. This is the retail variant of the two-pass import
// layout. Both passes have one row per line, 45 lines a page. It ends with margin, VAT, selling
// value and price.
const Variant kI1_1{"KLK_I1_1", 134,
                    {{kImportHeadA1, kImportHeadA2, {kImportPassA}},
                     {"Rbr   Fakturna         Carina         Ost.zav.   Uk.zavisni    Nabavna        Marža           Porez           Prodajna    Prodajna",
                      "     vrijednost      %     Iznos      troškovi    troškovi    vrijednost    %     Iznos      %     Iznos     vrijednost    cijena ",
                      {plus(kImportPassBStart, {{C::MarzaP, 73, R6}, {C::MarzaI, 80, A9}, {C::PorezP, 90, R6},
                                                {C::PorezI, 97, A9}, {C::ProVr, 107, A12}, {C::ProCij, 120, A9}})}}}};
// This is the wholesale variant. Wholesale value and price take the place of VAT, selling value
// and price.
const Variant kI1_2{"KLK_I1_2", 134,
                    {{kImportHeadA1, kImportHeadA2, {kImportPassA}},
                     {"Rbr   Fakturna         Carina         Ost.zav.   Uk.zavisni    Nabavna        Marža           Veleprodajna  Veleprod.",
                      "     vrijednost      %     Iznos      troškovi    troškovi    vrijednost    %     Iznos       vrijednost    cijena ",
                      {plus(kImportPassBStart, {{C::MarzaP, 73, R6}, {C::MarzaI, 80, A9}, {C::VeleVr, 90, A11},
                                                {C::VeleCij, 103, A9}})}}}};
// This is the material variant. Pass B ends with the purchase price after the purchase value.
const Variant kI1_3{"KLK_I1_3", 134,
                    {{kImportHeadA1, kImportHeadA2, {kImportPassA}},
                     {"Rbr   Fakturna         Carina         Ost.zav.   Uk.zavisni    Nabavna      Nabavna",
                      "     vrijednost      %     Iznos      troškovi    troškovi    vrijednost    cijena",
                      {plus(kImportPassBStart, {{C::NabCij, 73, A9}})}}}};

// ---------------------------------------------------------------- layout 2: domestic, two passes

const std::vector<Cell> kDomesticPassA = {
    {C::Nr, 0, "999"},     {C::Code, 4},          name(20, 40),           {C::CjKn, 61, A9},
    {C::Qty, 71, A12},     {C::RabatP, 84, R6},   {C::RabatI, 91, A9},    {C::CsScoP, 101, R6},
    {C::CsScoI, 108, A9},  {C::FakVr, 118, A12},
};
// These are the first-pass headings of the domestic layouts, shared by the three variants of
// layout 2. This pass ends with the invoice value, where the import pass has the currency price
// and customs-office costs.
const char* const kDomesticHeadA1 =
    "Rbr Šifra proizv.  Naziv proizvoda                            Cij. u kn    Količina     Rabat           Casa sconto     Fakturna";
const char* const kDomesticHeadA2 =
    "                                                                                       %     Iznos      %     Iznos    vrijednost";
// The domestic second pass carries transport and other costs, both with rate and amount, in place
// of the import customs and dependent-cost columns.
const std::vector<Cell> kDomesticPassBStart = {
    {C::Nr, 0, "999"}, {C::TroTraP, 4, R5}, {C::TroTraI, 11, A9}, {C::TroOstP, 21, R5},
    {C::TroOstI, 27, A9}, {C::UkTro, 37, A12}, {C::NabVr, 50, A12},
};

// This is the retail variant of layout 2. It adds the price without VAT before VAT and the selling
// columns.
const Variant kI2_1{"KLK_I2_1", 134,
                    {{kDomesticHeadA1, kDomesticHeadA2, {kDomesticPassA}},
                     {"Rbr     Tranp.troš.      Ost.troš.     Uk.zavisni     Nabavna        Marža      Cijena      Porez          Prodajna  Prodajna",
                      "       %     Iznos      %    Iznos      troškovi    vrijednost    %     Iznos   bez PDV   %     Iznos    vrijednost    cijena",
                      {plus(kDomesticPassBStart, {{C::MarzaP, 63, R5}, {C::MarzaI, 69, A9}, {C::VeleCij, 79, A8},
                                                  {C::PorezP, 88, R5}, {C::PorezI, 94, A8}, {C::ProVr, 103, A12},
                                                  {C::ProCij, 116, A9}})}}}};
// This is the wholesale variant of layout 2, ending with wholesale value and price.
const Variant kI2_2{"KLK_I2_2", 134,
                    {{kDomesticHeadA1, kDomesticHeadA2, {kDomesticPassA}},
                     {"Rbr     Tranp.troš.      Ost.troš.     Uk.zavisni     Nabavna        Marža      Veleprodajna  Veleprod.",
                      "       %     Iznos      %    Iznos      troškovi    vrijednost    %     Iznos   vrijednost     cijena",
                      {plus(kDomesticPassBStart,
                            {{C::MarzaP, 63, R5}, {C::MarzaI, 69, A9}, {C::VeleVr, 79, A12}, {C::VeleCij, 93, A9}})}}}};
// This is the material variant of layout 2, ending with the purchase price at column 63.
const Variant kI2_3{"KLK_I2_3", 134,
                    {{kDomesticHeadA1, kDomesticHeadA2, {kDomesticPassA}},
                     {"Rbr     Tranp.troš.      Ost.troš.     Uk.zavisni     Nabavna     Nabavna",
                      "       %     Iznos      %    Iznos      troškovi    vrijednost    cijena",
                      {plus(kDomesticPassBStart, {{C::NabCij, 63, A9}})}}}};

// ---------------------------------------------------------------- layout 3: import, 233 columns

const std::vector<Cell> kImport233 = plus(kImportPassA, {{C::FakVr, 131, A12}, {C::UkTro, 144, A12}, {C::NabVr, 157, A12}});

// This single pass, 233 columns wide, joins layout 1's two passes into one row. kImport233 appends
// invoice value, total costs and purchase value to the import first pass. The customs and
// other-cost columns of layout 1's second pass are left out.
const Variant kI3_1{"KLK_I3_1", 233,
                    {{"Rbr Šifra proizv.  Naziv proizvoda               Cij. u val.  Cij. u kn    Količina     Rabat           Casa sconto      Ost.tr.CO   Fakturna     Uk.zavisni    Nabavna        Marža           Porez           Prodajna    Prodajna",
                      "                                                                                       %     Iznos      %     Iznos        Iznos    vrijednost     troškovi    vrijednost    %     Iznos      %     Iznos     vrijednost    cijena",
                      {plus(kImport233, {{C::MarzaP, 170, R6}, {C::MarzaI, 177, A9}, {C::PorezP, 187, R6},
                                         {C::PorezI, 194, A9}, {C::ProVr, 204, A12}, {C::ProCij, 217, A9}})}}}};
// This is the wholesale variant of layout 3. It ends with wholesale value and price after the
// margin.
const Variant kI3_2{"KLK_I3_2", 233,
                    {{"Rbr Šifra proizv.  Naziv proizvoda               Cij. u val.  Cij. u kn    Količina     Rabat           Casa sconto      Ost.tr.CO   Fakturna     Uk.zavisni    Nabavna        Marža          Veleprodajna  Veleprod.",
                      "                                                                                       %     Iznos      %     Iznos        Iznos    vrijednost     troškovi    vrijednost    %     Iznos      vrijednost    cijena",
                      {plus(kImport233,
                            {{C::MarzaP, 170, R6}, {C::MarzaI, 177, A9}, {C::VeleVr, 190, A12}, {C::VeleCij, 203, A9}})}}}};
// This is the material variant of layout 3, with the purchase price at column 170.
const Variant kI3_3{"KLK_I3_3", 233,
                    {{"Rbr Šifra proizv.  Naziv proizvoda               Cij. u val.  Cij. u kn    Količina     Rabat           Casa sconto      Ost.tr.CO   Fakturna     Uk.zavisni    Nabavna      Nabavna",
                      "                                                                                       %     Iznos      %     Iznos        Iznos    vrijednost     troškovi    vrijednost    cijena  ",
                      {plus(kImport233, {{C::NabCij, 170, A9}})}}}};

// ---------------------------------------------------------------- layout 4: domestic, 233 columns

const std::vector<Cell> kDomestic233 = {
    {C::Nr, 0, "999"},     {C::Code, 4},          name(20, 30),          {C::CjKn, 51, A9},
    {C::Qty, 61, A12},     {C::RabatP, 74, R6},   {C::RabatI, 81, A9},   {C::CsScoP, 91, R6},
    {C::CsScoI, 98, A9},   {C::FakVr, 108, A12},  {C::TroTraP, 121, R6}, {C::TroTraI, 128, A9},
    {C::TroOstI, 138, A9}, {C::UkTro, 148, A12},  {C::NabVr, 161, A12},
};

// This is the domestic layout of 233 columns in one pass, 45 lines a page. It has a rate and an
// amount for transport costs but only an amount for other costs.
const Variant kI4_1{"KLK_I4_1", 233,
                    {{"Rbr Šifra proizv.  Naziv proizvoda                Cij. u kn     Količina       Rabat          Casa sconto     Fakturna      Tranp.troš.   Ost.troš.   Uk.zavisni    Nabavna        Marža           Porez          Prodajna   Prodajna",
                      "                                                                             %     Iznos      %     Iznos    vrijednost     %     Iznos     Iznos      troškovi    vrijednost    %     Iznos      %     Iznos    vrijednost   cijena",
                      {plus(kDomestic233, {{C::MarzaP, 174, R6}, {C::MarzaI, 181, A9}, {C::PorezP, 191, R6},
                                           {C::PorezI, 198, A9}, {C::ProVr, 208, A11}, {C::ProCij, 220, A9}})}}}};
// This is the wholesale variant of layout 4. Its wholesale price stands at column 208.
const Variant kI4_2{"KLK_I4_2", 233,
                    {{"Rbr Šifra proizv.  Naziv proizvoda                Cij. u kn     Količina       Rabat          Casa sconto     Fakturna      Tranp.troš.   Ost.troš.   Uk.zavisni    Nabavna        Marža          Veleprodajna   Veleprodajna",
                      "                                                                             %     Iznos      %     Iznos    vrijednost     %     Iznos     Iznos      troškovi    vrijednost    %     Iznos      vrijednost     cijena",
                      {plus(kDomestic233,
                            {{C::MarzaP, 174, R6}, {C::MarzaI, 181, A9}, {C::VeleVr, 191, A12}, {C::VeleCij, 208, A9}})}}}};
// This is the material variant of layout 4, with the purchase price at column 174.
const Variant kI4_3{"KLK_I4_3", 233,
                    {{"Rbr Šifra proizv.  Naziv proizvoda                Cij. u kn     Količina       Rabat          Casa sconto     Fakturna      Tranp.troš.   Ost.troš.   Uk.zavisni    Nabavna     Nabavna ",
                      "                                                                             %     Iznos      %     Iznos    vrijednost     %     Iznos     Iznos      troškovi    vrijednost   cijena",
                      {plus(kDomestic233, {{C::NabCij, 174, A9}})}}}};

// ---------------------------------------------------------------- layout 5: import, two rows a line

const std::vector<Cell> kImportRow1 = {
    {C::Nr, 0, "999"},    {C::Code, 4},         {C::CjVal, 27, A11}, {C::Qty, 40, A9},
    {C::RabatP, 50, R5},  {C::CsScoP, 57, R5},  {C::FakVr, 68, A10}, {C::CarinaP, 79, R5},
    {C::UkTro, 90, A10},
};
// The second printed row sits under the first and holds the name and the amounts of the rates
// above them. With two rows a line, run() fits 22 lines on a page.
const std::vector<Cell> kImportRow2 = {
    name(4, 22), {C::CjKn, 27, A10}, {C::RabatI, 48, A9}, {C::CsScoI, 58, A9}, {C::CarinaI, 79, A9},
};

// The purchase value and VAT amount stand under total costs at 90 and the VAT rate at 111. low()
// sends their totals to the second totals row rather than leaving them to the overlap test.
const Variant kI5_1{"KLK_I5_1", 134,
                    {{"Rbr Šifra proizv.         Cij.u val.   Količina  Rabat %  Cs.scto.%  Fakturna  Carina %   Uk.zav.tr.  Marža %   Porez %  Prod.vr.",
                      "    Naziv proizv.          Cij.u kn                Iznos      Iznos   vrijed.     Iznos    Nab.vrij.    Iznos     Iznos   Prod.cij.",
                      {plus(kImportRow1, {{C::MarzaP, 101, R6}, {C::PorezP, 111, R5}, {C::ProVr, 118, A11}}),
                       plus(kImportRow2, {low({C::NabVr, 90, A10}), {C::MarzaI, 101, A9}, low({C::PorezI, 111, A9}),
                                          {C::ProCij, 121, A9}})}}}};
// This is the wholesale variant of layout 5. Only the purchase value is moved to the lower totals
// row.
const Variant kI5_2{"KLK_I5_2", 134,
                    {{"Rbr Šifra proizv.         Cij.u val.   Količina  Rabat %  Cs.scto.%  Fakturna  Carina %   Uk.zav.tr.  Marža %   Velepr.vr. Vele.cij.",
                      "    Naziv proizv.          Cij.u kn                Iznos      Iznos   vrijed.     Iznos    Nab.vrij.    Iznos      ",
                      {plus(kImportRow1, {{C::MarzaP, 101, R6}, {C::VeleVr, 110, A11}, {C::VeleCij, 123, A9}}),
                       plus(kImportRow2, {low({C::NabVr, 90, A10}), {C::MarzaI, 101, A9}})}}}};
// This is the material variant. Purchase value and price end the first row, and the second row is
// kImportRow2 unchanged.
const Variant kI5_3{"KLK_I5_3", 134,
                    {{"Rbr Šifra proizv.         Cij.u val.   Količina  Rabat %  Cs.scto.%  Fakturna  Carina %   Uk.zav.tr.  Nab.vrij.  Nab.cij.",
                      "    Naziv proizv.          Cij.u kn                Iznos      Iznos   vrijed.     Iznos   ",
                      {plus(kImportRow1, {{C::NabVr, 101, A10}, {C::NabCij, 112, A9}}), kImportRow2}}}};

// ---------------------------------------------------------------- layout 6: domestic, two rows a line

const std::vector<Cell> kDomesticRow1 = {
    {C::Nr, 0, "999"},    {C::Code, 4},          {C::CjKn, 34, A9},    {C::RabatP, 47, R6},
    {C::CsScoP, 57, R6},  {C::FakVr, 67, A10},   {C::TroTraP, 78, R6}, {C::UkTro, 88, A10},
};
// This is the second row of the domestic two-row layouts, with the quantity under the price in kn
// and amounts under their rates.
const std::vector<Cell> kDomesticRow2 = {
    name(4, 29), {C::Qty, 34, A9}, {C::RabatI, 47, A9}, {C::CsScoI, 57, A9}, {C::TroTraI, 78, A9},
};

// Here the purchase value at 88 stands under total costs at 88 without low(). Where its total goes
// is left to the overlap test in totals().
const Variant kI6_1{"KLK_I6_1", 134,
                    {{"Rbr Šifra proizv.                Cij.u kn      Rabat %   Cs.scto.%   Fakturna  Tr.tra.%  Uk.zav.tr.  Marža %   Porez%     Prod.vr.  ",
                      "    Naziv proizv.                  Kolicina       Iznos     Iznos     vrijed.    Iznos     Nab.vrij.    Iznos    Iznos    Prod.cij.  ",
                      {plus(kDomesticRow1, {{C::MarzaP, 101, R6}, {C::PorezP, 111, R5}, {C::ProVr, 119, A10}}),
                       plus(kDomesticRow2, {{C::NabVr, 88, A10}, {C::MarzaI, 101, A9}, {C::PorezI, 111, A9},
                                            {C::ProCij, 121, A9}})}}}};
// This is the wholesale variant of layout 6, with wholesale value at 110 and price at 121.
const Variant kI6_2{"KLK_I6_2", 134,
                    {{"Rbr Šifra proizv.                Cij.u kn      Rabat %   Cs.scto.%   Fakturna  Tr.tra.%  Uk.zav.tr.  Marža %     Vel.vr.   Vel.cij.  ",
                      "    Naziv proizv.                  Kolicina       Iznos     Iznos     vrijed.    Iznos     Nab.vrij.    Iznos   ",
                      {plus(kDomesticRow1, {{C::MarzaP, 101, R6}, {C::VeleVr, 110, A10}, {C::VeleCij, 121, A9}}),
                       plus(kDomesticRow2, {{C::NabVr, 88, A10}, {C::MarzaI, 101, A9}})}}}};
// This is the material variant of layout 6. Purchase value and price end the first row, and the
// second row is kDomesticRow2 unchanged.
const Variant kI6_3{"KLK_I6_3", 134,
                    {{"Rbr Šifra proizv.                Cij.u kn      Rabat %   Cs.scto.%   Fakturna  Tr.tra.%  Uk.zav.tr.   Nab.vrij.   Nab.cij.",
                      "    Naziv proizv.                  Kolicina       Iznos     Iznos     vrijed.    Iznos  ",
                      {plus(kDomesticRow1, {{C::NabVr, 100, A10}, {C::NabCij, 112, A9}}), kDomesticRow2}}}};

// ---------------------------------------------------------------- layout 7: domestic, purchase then sale side

const Variant kI7{"KLK_ISP7", 134,
                  {{"Rbr Šifra proizv.  Naziv proizvoda                     Cij. u kn    Količina     Iznos      Rabat        Casa sconto     Fakturna",
                    "                                                                                           %    Iznos    %     Iznos    vrijednost",
                    {{{C::Nr, 0, "999"}, {C::Code, 4}, name(20, 35), {C::CjKn, 56, A9}, {C::Qty, 66, A9},
                      {C::IznKn, 77, A10}, {C::RabatP, 88, R5}, {C::RabatI, 94, A8}, {C::CsScoP, 103, R5},
                      {C::CsScoI, 109, A8}, {C::FakVr, 120, A12}}}},
                   {"Rbr    Uk.zavisni     Nabavna      Marža            Cijena      Veleprod.                  Porez          Prodajna   Prodajna",
                    "       troškovi    vrijednost    %     Iznos        bez PDV    vrijednost                 %     Iznos    vrijednost    cijena",
                    {{{C::Nr, 0, "999"}, {C::UkTro, 4, A11}, {C::NabVr, 17, A11}, {C::MarzaP, 30, R5},
                      {C::MarzaI, 37, A8}, {C::VeleCij, 49, A9}, {C::VeleVr, 60, A12}, {C::PorezP, 88, R5},
                      {C::PorezI, 94, A8}, {C::ProVr, 103, A12}, {C::ProCij, 116, A9}}}}}};

// ---------------------------------------------------------------- layout 8: domestic, two rows a line

const Variant kI8_1{"KLK_I8_1", 134,
                    {{"Rbr Šifra proizv.                Cij.u kn   Rabat%  Cs.sc.%  Fakturna  Uk.zav.tr.     Marža%   Porez%   Prod.cij. Pov.nak  MAL.CIJ",
                      "    Naziv proizv.                  Kolicina    Iznos   Iznos  vrijed.     Nab.vrij.     Iznos    Iznos   Prod.vr.   Iznos  SVEUKUP.",
                      {{{C::Nr, 0, "999"}, {C::Code, 4}, {C::CjKn, 32, A10}, {C::RabatP, 44, R5, 0, false, false, "%"},
                        {C::CsScoP, 53, R5, 0, false, false, "%"}, {C::FakVr, 63, A9}, {C::UkTro, 73, A10},
                        {C::MarzaP, 84, R6}, {C::PorezP, 95, R5}, {C::ProCij, 104, A10},
                        {C::Amb, 115, R6, 0, false, true}, {C::ProCijAmb, 122, A10}},
                       {name(4, 29), {C::Qty, 34, A9}, {C::RabatI, 44, A8}, {C::CsScoI, 54, A8},
                        low({C::NabVr, 73, A10}), {C::MarzaI, 84, A9}, {C::PorezI, 94, A9}, {C::ProVr, 104, A10},
                        {C::AmbVr, 114, "9999.99", 0, false, true}, {C::ProVrAmb, 122, A10}}}}}};
// Variant 1 of layout 8 adds packaging and the price and value with packaging. This variant has
// the same headings as kI6_2, but its wholesale value and price stand one column further right, at
// 111 and 122.
const Variant kI8_2{"KLK_I8_2", 134,
                    {{"Rbr Šifra proizv.                Cij.u kn      Rabat %   Cs.scto.%   Fakturna  Tr.tra.%  Uk.zav.tr.  Marža %     Vel.vr.   Vel.cij.  ",
                      "    Naziv proizv.                  Kolicina       Iznos     Iznos     vrijed.    Iznos     Nab.vrij.    Iznos   ",
                      {{{C::Nr, 0, "999"}, {C::Code, 4}, {C::CjKn, 34, A9}, {C::RabatP, 47, R6}, {C::CsScoP, 57, R6},
                        {C::FakVr, 67, A10}, {C::TroTraP, 78, R6}, {C::UkTro, 88, A10}, {C::MarzaP, 101, R6},
                        {C::VeleVr, 111, A10}, {C::VeleCij, 122, A9}},
                       {name(4, 29), {C::Qty, 34, A9}, {C::RabatI, 47, A9}, {C::CsScoI, 57, A9}, {C::TroTraI, 78, A9},
                        {C::NabVr, 88, A10}, {C::MarzaI, 101, A9}}}}}};
// This matches kI6_3 except that the purchase value stands at 101 instead of 100.
const Variant kI8_3{"KLK_I8_3", 134,
                    {{"Rbr Šifra proizv.                Cij.u kn      Rabat %   Cs.scto.%   Fakturna  Tr.tra.%  Uk.zav.tr.   Nab.vrij.   Nab.cij.",
                      "    Naziv proizv.                  Kolicina       Iznos     Iznos     vrijed.    Iznos  ",
                      {{{C::Nr, 0, "999"}, {C::Code, 4}, {C::CjKn, 34, A9}, {C::RabatP, 47, R6}, {C::CsScoP, 57, R6},
                        {C::FakVr, 67, A10}, {C::TroTraP, 78, R6}, {C::UkTro, 88, A10}, {C::NabVr, 101, A10},
                        {C::NabCij, 112, A9}},
                       {name(4, 29), {C::Qty, 34, A9}, {C::RabatI, 47, A9}, {C::CsScoI, 57, A9},
                        {C::TroTraI, 78, A9}}}}}};

}  // namespace

// Layout 7 has one form, so all three of its entries point to kI7. The result refers to a variable
// of this file, valid for the whole run.
const Variant& layoutVariant(int layout, int variant) {
  static const Variant* const table[8][3] = {
      {&kI1_1, &kI1_2, &kI1_3}, {&kI2_1, &kI2_2, &kI2_3}, {&kI3_1, &kI3_2, &kI3_3}, {&kI4_1, &kI4_2, &kI4_3},
      {&kI5_1, &kI5_2, &kI5_3}, {&kI6_1, &kI6_2, &kI6_3}, {&kI7, &kI7, &kI7},       {&kI8_1, &kI8_2, &kI8_3},
  };
  // A layout out of 1-8 falls back to 6 and a variant out of 1-3 to 1, so layout 9 variant 4 gives
  // kI6_1.
  const int l = layout < 1 || layout > 8 ? 6 : layout;
  const int v = variant < 1 || variant > 3 ? 1 : variant;
  return *table[l - 1][v - 1];
}

// Whether a column is totalled depends on the declaration order of Col. Every column declared at
// or after IznKn is summed, and the rest are not.
bool summed(Col c) { return c >= Col::IznKn; }

}  // namespace zolt::receipts
