// forms_print.cpp - the printed return and the two EU statements.
#include <cstdlib>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/util.h"
#include "zolt/vat/forms.h"

namespace zolt::vat {

namespace con = platform::console;
namespace dates = platform::dates;
using core::t852;
using core::trim;
using core::varText;
using platform::Value;

namespace {

// Converts the cents to a number with money::toNumber and formats it through the expression
// transform with the given picture, so every amount on the forms is laid out the way the transform
// lays it out.
std::string pic(Cents v, std::string_view picture) {
  return platform::expr::transform(Value::number(money::toNumber(v)), picture);
}

// Pads values under 10 with a leading zero for dates on the forms: 7 gives "07", 12 gives "12".
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Positioned output from a line counter, as the print file takes it.
class Sheet {
 public:
  // Keeps a reference to the company, which must outlive the Sheet; only its wMode is read here,
  // to choose how rule() draws.
  explicit Sheet(const FormCompany& co) : co_(co) {}
  // The row the next output goes to. It is public so a caller can step back a row, as writeReturn
  // does to print the tax office on a rule's row.
  int line = 0;
  // say() passes the UTF-8 text through t852 before output. sayRaw() writes its string unchanged
  // and is used for pictures, for values read from settings and for strings already passed through
  // t852.
  void say(int col, std::string_view utf8) { c_.say(line, col, t852(utf8)); }
  void sayRaw(int col, const std::string& cp852) { c_.say(line, col, cp852); }
  void next(int n = 1) { line += n; }
  // Emits the console's control string for the text held in settings variable NORMAL; condensed()
  // does the same with USKI. Neither moves the line.
  void normal() { c_.out(c_.controlString(varText("NORMAL"))); }
  void condensed() { c_.out(c_.controlString(varText("USKI"))); }
  // The rule under the text just printed on `line`: "-" on the next row in
  // mode "W", "_" over the same row otherwise. The line after the text next.
  void rule(int col, std::string_view dashes) {
    // Copied because the view cannot be edited in place and the dashes may be turned into
    // underscores.
    std::string r(dashes);
    // Either branch ends one row below the rule. For text on row 5, mode "W" prints the dashes on
    // row 6 and leaves line at 7; other modes print underscores over row 5 and leave line at 6.
    if (co_.wMode) {
      next();
    } else {
      for (char& ch : r)
        if (ch == '-') ch = '_';
    }
    sayRaw(col, r);
    next();
  }
  // Resets the counter after the page feed, so the next header starts again from row 0.
  void eject() {
    c_.eject();
    line = 0;
  }

 private:
  // Bound once, when the Sheet is built, to the shared console that all output and the page feed
  // go through.
  con::Console& c_ = con::console();
  const FormCompany& co_;
};

// The return's lines start at column 1; bases at 93, VAT at 112.
constexpr int kBaseCol = 93, kVatCol = 112;
// The picture for every amount on the return, 14 characters wide with spaces between the groups of
// digits.
constexpr std::string_view kAmount = "999 999 999.99";

// A null base or VAT leaves that column blank. `crosses` prints "x x" inside the VAT column; every
// caller that passes it also passes no VAT.
void returnLine(Sheet& s, std::string_view text, const Cents* base, const Cents* vat, bool crosses = false) {
  s.say(1, text);
  if (base) s.sayRaw(kBaseCol, pic(*base, kAmount));
  if (vat) s.sayRaw(kVatCol, pic(*vat, kAmount));
  if (crosses) s.say(122, "x x");
  s.next();
}

// The sign chooses the label and the amount is printed without it. IV at -125000 cents prints the
// "ZA POVRAT" text and 1 250.00; at 0 the "ZA UPLATU" text.
void totalLine(Sheet& s, std::string_view positive, std::string_view negative, Cents v) {
  s.say(1, v >= 0 ? positive : negative);
  s.say(103, "x x");
  s.sayRaw(kVatCol, pic(std::llabs(v), kAmount));
  s.next();
}

// The common head of the statements (ZP_ZAG, PDVS_ZAG) from the current line.
void statementHeader(Sheet& s, const FormCompany& co, std::string_view form, std::string_view title,
                     DayNumber to, const std::vector<std::string_view>& heading) {
  // Resets the print control, because the header may come straight after a page feed at the bottom
  // of a statement.
  s.normal();
  s.say(65, form);
  // Each labelled company line is followed by a dashed line that carries the form's box number;
  // the blank rows between them come from next(2).
  s.next(2);
  s.sayRaw(0, t852("Porezna uprava: ") + co.taxOffice + "   Ispostava");
  s.next();
  s.say(0, "----------(1)----------------------(2)-------------------");
  s.next(2);
  s.sayRaw(0, t852("PDV identifikacijski broj: HR") + co.taxNumber);
  s.next();
  s.say(0, "-------------------------(3)-----------------------------");
  s.next(2);
  s.sayRaw(0, t852("Porezni obv.(naziv/ime i pr.) ") + trim(co.name));
  s.next();
  s.say(0, "-------------------------(4)-----------------------------");
  s.next(2);
  s.sayRaw(0, t852("Adresa (mj. ulica i br.)") + trim(co.town) + ", " + trim(co.street));
  s.next();
  s.say(0, "-------------------------(5)-----------------------------");
  s.next(2);
  s.sayRaw(0, t852("PDV id.broj por.zastupnika: ") + co.representative);
  s.next();
  s.say(0, "-------------------------(6)-----------------------------");
  s.next(3);
  s.say(0, title);
  s.next();
  // Only the month and year of `to` are printed; the start of the period does not appear on a
  // statement.
  const dates::Ymd d = dates::toYmd(to);
  s.say(0, "                              ZA MJESEC " + twoDigits(d.month) + ".  GODINE " + std::to_string(d.year) + ".");
  s.next();
  s.say(0, "          -----------------------------(7)--------------------------------");
  s.next(2);
  // The three heading rows differ between ZP and PDV-S. The "=" row closes the header, and the
  // line then points at the first partner row.
  for (std::string_view h : heading) {
    s.say(0, h);
    s.next();
  }
  s.say(0, std::string(79, '='));
  s.next();
}

// What differs between ZP and PDV-S.
struct Statement {
  // The texts and print columns in which ZP and PDV-S differ, so writeStatement and the header
  // code serve both forms.
  std::string_view form, title;
  std::vector<std::string_view> heading;
  int countryCol, idCol, goodsCol, servicesCol;
  std::string_view totalLabel;
  int totalCol;
  std::string_view goodsMark, servicesMark;  // under the totals
  bool marksInOneLine;                        // ZP: one text from the goods column
};

// Built once as a function-local static. Its services mark is empty and marksInOneLine is set, so
// the whole box-number text is printed from the goods column.
const Statement& zp() {
  static const Statement s{"   OBRAZAC ZP",
                           "     ZBIRNA PRIJAVA ZA ISPORUKE DOBARA I USLUGA U DRUGE DRŽAVE ČLANICE EU",
                           {"Rbr. Kod drž  PDV id.broj  Vrijednost   Vrij.isp.d.  Vr.isp.d.    Vrijednost",
                            "     primat.  primatelja  ispor.dobara post.42 i 63 3st.posao    obav.usluga",
                            "(8)     (9)      (10)          (11)         (12)         (13)         (14) "},
                           6, 11, 23, 67, " UK.VR.:", 0,
                           "---(15)----    ---(16)----   ---(17)----   ----(18)----", {}, true};
  return s;
}

// For PDV-S, the two marks are printed separately under the goods and the services totals, and the
// total label starts at column 10.
const Statement& pdvs() {
  static const Statement s{"OBRAZAC PDV-S",
                           "          PRIJAVA ZA STJECANJE DOBARA I USLUGA IZ DRUGIH DRŽAVA ČLANICA EU",
                           {"Red.br.  Kod države PDV ident.broj               Vrijednost     Vrijednost",
                            "         isporuč.   isporučitelja           stečenih dobara    prim.usluga",
                            "  (8)     (9)          (10)                         (11)            (12)"},
                           10, 20, 48, 63, "UKUPNA VRIJEDNOST:", 10, "---(13)----", "---(14)----", false};
  return s;
}

// Walks the partners in the order given. It numbers and prints each row, sums goods and services,
// and ends with a rule, a total row and the box marks under it.
void writeStatement(const Statement& st, const std::vector<EuPartner>& partners, DayNumber to, const FormCompany& co) {
  constexpr std::string_view kPic = "99999999.99";
  Sheet s(co);
  statementHeader(s, co, st.form, st.title, to, st.heading);
  Cents goods = 0, services = 0;
  int number = 0;
  for (const EuPartner& p : partners) {
    // Partners with both sums at 0 are neither printed, numbered nor counted, so the running
    // number has no gaps.
    if (p.goods == 0 && p.services == 0) continue;
    // Past row 55 the page is fed and the header is printed again; the running number and the
    // totals carry on across pages.
    if (s.line > 55) {
      s.eject();
      statementHeader(s, co, st.form, st.title, to, st.heading);
    }
    // The number counts only printed rows: the third partner with a sum not 0 gets 3, however many
    // zero partners came before it.
    s.sayRaw(0, platform::expr::transform(Value::number(++number), "9999"));
    s.sayRaw(st.countryCol, p.country);
    s.sayRaw(st.idCol, p.vatId);
    s.sayRaw(st.goodsCol, pic(p.goods, kPic));
    s.sayRaw(st.servicesCol, pic(p.services, kPic));
    s.next();
    goods += p.goods;
    services += p.services;
  }
  // The totals come after the last row, even when no partner was printed; in that case both totals
  // print as 0.
  s.say(0, std::string(78, '-'));
  s.next();
  s.say(st.totalCol, st.totalLabel);
  s.sayRaw(st.goodsCol, pic(goods, kPic));
  s.sayRaw(st.servicesCol, pic(services, kPic));
  s.next();
  s.say(st.goodsCol, st.goodsMark);
  if (!st.marksInOneLine) s.say(st.servicesCol, st.servicesMark);
  s.next();
}

}  // namespace

// Company texts come from settings variables, while the tax office, the compiler, the
// representative and the contact come from the station's settings.
FormCompany formCompany() {
  FormCompany c;
  c.name = varText("FIRMA");
  c.town = varText("MMJESTO");
  c.street = varText("MULICA");
  c.activity = varText("MSIFD");
  c.taxNumber = varText("MBRP");
  c.taxOffice = core::stationSetting("POR_UPR");
  c.compiledBy = core::stationSetting("OBR_SAST");
  c.representative = core::stationSetting("POR_ZAST");
  c.contact = core::stationSetting("KONTAKT");
  // rfind from position 0 tests for a prefix: POZ_BR " w2 " trims and uppercases to "W2", which
  // sets mode "W"; an empty value does not.
  c.wMode = core::upper(trim(varText("POZ_BR"))).rfind('W', 0) == 0;
  return c;
}

// Prints the return top to bottom onto one sheet from row 0, switching between condensed and
// normal print controls for the small labels and the main text.
void writeReturn(const VatReturn& r, const FormCompany& co) {
  Sheet s(co);
  const std::string rule132(132, '_'), dash132(132, '-');
  // Who files it.
  s.condensed();
  s.say(1, "POREZNI OBVEZNIK (NAZIV/IME I PREZIME");
  s.normal();
  s.say(79, "Obrazac PDV");
  s.next();
  s.condensed();
  s.say(1, "I ADRESA: MJESTO, ULICA I BROJ");
  s.next();
  s.normal();
  s.sayRaw(1, co.name);
  s.next();
  s.sayRaw(1, trim(co.town) + ", " + trim(co.street));
  // The 47 dashes underline the address; the labels that follow in condensed print then come on
  // the next row.
  s.rule(1, std::string(47, '-'));
  s.condensed();
  s.say(1, "(ADRESA: MJESTO, ULICA I BROJ)");
  s.say(95, "NADLEŽNA ISPOSTAVA POREZNE UPRAVE");
  s.next();
  s.normal();
  s.sayRaw(1, co.activity + std::string(25, ' ') + co.taxNumber);
  s.rule(1, "-----------------------      ------------------");
  // The tax office on the rule's row.
  --s.line;
  s.condensed();
  s.sayRaw(79, co.taxOffice);
  s.next();
  s.say(1, "BR.OZNAKA-ŠIFRA DJELAT.                            OIB  ");
  s.next(2);
  s.normal();
  s.say(22, "PRIJAVA POREZA NA DODANU VRIJEDNOST");
  s.next();
  const dates::Ymd f = dates::toYmd(r.from), t = dates::toYmd(r.to);
  s.say(18, "ZA RAZDOBLJE OD " + twoDigits(f.day) + "." + twoDigits(f.month) + "." + " do " + twoDigits(t.day) + "." +
                twoDigits(t.month) + "." + " GODINE " + std::to_string(t.year) + ".");
  s.next();
  // The heading of the lines.
  s.condensed();
  s.sayRaw(1, rule132);
  s.next();
  s.say(35, "OPIS");
  s.say(97, "POREZNA OSN.");
  s.say(110, "PDV STOPE 5% 13% 25%");
  s.rule(1, dash132);
  s.say(1, "OBRAČUN POREZA U OBAVLJENIM ISPORUKAMA DOBARA I USLUGA U OBRAČUNSKOM RAZDOBLJU");
  s.next();
  // The grand line adds the exempt total to the taxable bases only; section II's VAT is not part
  // of it.
  const Cents iAndII = r.totalI() + r.totalIIBase();
  returnLine(s, "OBRAČUN PDV-A U OBAVLJENIM TRANSAKCIJAMA DOBARA I USLUGA - UKUPNO (I.+II.)", &iAndII, nullptr, true);
  s.sayRaw(1, rule132);
  s.next();
  // I.
  s.say(1, "  I.TRANSAKCIJE KOJE NE PODLIJEŽU OPOR.");
  s.next();
  const Cents totalI = r.totalI();
  returnLine(s, "    I OSLOBOĐENE - UKUPNO (ZBROJ I.1 DO I.10)", &totalI, nullptr);
  static const std::string_view kI[10] = {"    1. ISPORUKE U RH ZA KOJE PDV OBRAČUNAVA PRIMATELJ",
                                          "    2. ISPORUKE DOB.OBAVLJENE U DRUGIM DRŽAVAMA ČLANICAMA",
                                          "    3. ISPORUKE DOBARA UNUTAR EU",
                                          "    4. OBAVLJENE USLUGE UNUTAR EU",
                                          "    5. OBAVLJENE USLUGE OSOBAMA BEZ SJEDIŠTA U RH",
                                          "    6. SAST.I POST.DOBARA U DRUGOJ DRŽAVI ČL.EU",
                                          "    7. ISPORUKA NOVIH PRIJEVOZNIH SREDSTAVA U EU",
                                          "    8. TUZEMNE ISPORUKE",
                                          "    9. IZVOZNE ISPORUKE",
                                          "   10. OSTALA OSLOBOĐENJA"};
  // The line texts are indexed from 0 and the amounts from 1: text kI[n-1] goes with r.i[n], so
  // index 0 of r.i is not printed here.
  for (std::size_t n = 1; n <= 10; ++n) returnLine(s, kI[n - 1], &r.i[n], nullptr, true);
  s.sayRaw(1, dash132);
  s.next();
  // II.
  const Cents iiBase = r.totalIIBase(), iiVat = r.totalIIVat();
  returnLine(s, " II. OPOREZIVE TRANSAKCIJE - UKUPNO (ZBROJ II.1 DO II.14)", &iiBase, &iiVat);
  static const std::string_view kII[14] = {"    1. ISPORUKE DOBARA I USLUGA U RH PO STOPI 5%",
                                           "    2. ISPORUKE DOBARA I USLUGA U RH PO STOPI 13%",
                                           "    3. ISPORUKE DOBARA I USLUGA U RH PO STOPI 25%",
                                           "    4. PRIMLJENE ISPORUKE U RH ZA KOJE PDV OBR.PRIM",
                                           "    5. STJECANJE DOBARA UNUTAR EU PO STOPI 5%",
                                           "    6. STJECANJE DOBARA UNUTAR EU PO STOPI 13%",
                                           "    7. STJECANJE DOBARA UNUTAR EU PO STOPI 25%",
                                           "    8. PRIMLJENE USLUGE IZ EU PO STOPI 5%",
                                           "    9. PRIMLJENE USLUGE IZ EU PO STOPI 13%",
                                           "   10. PRIMLJENE USLUGE IZ EU PO STOPI 25%",
                                           "   11. PRIM.IS.DOB I USL. OD POR.OBR. BEZ SJ.U RH - 13%",
                                           "   12. PRIM.IS.DOB I USL. OD POR.OBR. BEZ SJ.U RH - 25%",
                                           "   13. NAKN.OSL.IZVOZA U OKVIRU OS.PUTNIČKOG PROMETA",
                                           "   14. OBRAČUNANI PDV PRI UVOZU"};
  // Each of the 14 taxable lines prints its base and its VAT from the same index n.
  for (std::size_t n = 1; n <= 14; ++n) returnLine(s, kII[n - 1], &r.iiBase[n], &r.iiVat[n]);
  s.sayRaw(1, dash132);
  s.next();
  // III.
  const Cents iiiBase = r.totalIIIBase(), iiiVat = r.totalIIIVat();
  returnLine(s, " III. OBRAČUNANI PRETPOREZ - UKUPNO (ZBROJ III.1 DO III.7)", &iiiBase, &iiiVat);
  static const std::string_view kIII[7] = {"    1. PRETPOREZ OD PRIMLJENIH ISPORUKA U TUZEMSTVU",
                                           "    2. PRETP.OD PRIM.ISPOR.U RH ZA KOJE PDV.OBR.PRIM",
                                           "    3. PRETPOREZ OD STJECANJA DOBARA UNUTAR EU",
                                           "    4. PRETPOREZ OD PRIMLJENIH USLUGA IZ EU",
                                           "    5. PRETP.OD PRIM.ISPOR.OD POR.OBV.BEZ SV. U RH",
                                           "    6. PRETPOREZ PRI UVOZU",
                                           "    7. ISPRAVCI PRETPOREZA"};
  for (std::size_t n = 1; n <= 7; ++n) returnLine(s, kIII[n - 1], n < 7 ? &r.iiiBase[n] : nullptr, &r.iiiVat[n]);
  s.sayRaw(1, rule132);
  s.next();
  // IV - VI.
  totalLine(s, "IV. POREZNA OBVEZA U OBRAČUNSKOM RAZDOBLJU: ZA UPLATU (II-III) .............................",
            "IV. POREZNA OBVEZA U OBRAČUNSKOM RAZDOBLJU: ZA POVRAT (III-II) .............................", r.iv());
  // Mode "W" puts one empty row between IV and V; the other modes print V right after IV.
  if (co.wMode) s.next();
  totalLine(s, "V. PO PRETHODNOM OBRAČUNU: NEUPLAĆENI POREZ DO DANA PODNOŠENJA OVE PRIJAVE .................",
            "V. PO PRETHODNOM OBRAČUNU: VIŠE UPLAĆENO - POREZNI KREDIT ..................................", r.v);
  totalLine(s, "VI. UKUPNO RAZLIKA:  ZA UPLATU .............................................................",
            "VI. UKUPNO RAZLIKA:  ZA POVRAT .............................................................", r.vi());
  // The boxes and the signatures.
  for (std::string_view l :
       {" __                                              __                                                 __",
        "/__/ ___________________kn                      /__/ ___________________kn                         /__/ "
        "__________________kn",
        "           POVRAT                                         PREDUJAM                                         "
        "USTUP POVRATA"}) {
    s.say(1, l);
    s.next();
  }
  s.next();
  // Padded or cut to 40 characters, so the representative's label always starts at the same column
  // whatever the compiler's name is.
  std::string compiled = co.compiledBy;
  compiled.resize(40, ' ');
  s.sayRaw(1, t852("OBRAČUN SASTAVIO: ") + compiled + t852("POREZNI ZASTUPNIK: ") + co.representative);
  s.next();
  s.say(1, "(IME, PREZIME I POTPIS)                         (NAZIV/IME I PREZIME, OIB)");
  s.next(3);
  s.say(1, "                                                POTPIS I PEČAT POR.ZAST.___________________________");
  s.next();
  s.sayRaw(1, "KONTAKT: " + co.contact);
  s.next();
  s.say(1, "(TEL/FAX/MAIL)                                  DATUM PRIMITKA: __________ ________ _______________");
  s.next(3);
  s.say(1, "POPIS I PEČAT POR.OBV.: _____________________   POTPIS SLUŽB. POR UPRAVE: _________________________");
  s.next();
}

// Both statements share writeStatement and differ only in their Statement description.
void writeZp(const std::vector<EuPartner>& partners, DayNumber to, const FormCompany& c) {
  writeStatement(zp(), partners, to, c);
}

void writePdvs(const std::vector<EuPartner>& partners, DayNumber to, const FormCompany& c) {
  writeStatement(pdvs(), partners, to, c);
}

// Prints only the header, on a new Sheet whose counter starts at row 0, without a page feed.
void writeStatementHeader(bool zpForm, DayNumber to, const FormCompany& c) {
  const Statement& st = zpForm ? zp() : pdvs();
  Sheet s(c);
  statementHeader(s, c, st.form, st.title, to, st.heading);
}

}  // namespace zolt::vat
