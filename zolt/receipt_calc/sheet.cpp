// sheet.cpp - the two calculation sheets, their formulas compiled and
// evaluated, and the header rates a new line proposes.
#include "zolt/receipt_calc/sheet.h"

#include <cctype>
#include <cmath>

#include "zolt/core/money.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"

namespace zolt::receipts {

namespace nf = platform::numfmt;
namespace ex = platform::expr;
using platform::Value;

namespace {

// The formula of a row whose amount is simply the number typed into it.
constexpr std::string_view kSelf = "rez_unos";

SheetDef makeDomestic() {
  using I = Input;
  using P = Proposal;
  // The numbers after the empty row list fill the role fields in declaration order: quantity row
  // 6, purchase rows 10 to 13, margin 15, wholesale 16, VAT 17, retail value 18, retail price 19,
  // deposit 20.
  SheetDef s{"KLK_UNO2", ReceiptKind::Domestic, {}, 6, 10, 13, 15, 16, 17, 18, 19, 20};
  // Row n is the n-th entry, so medju_rez[k] in a formula always names an entry listed earlier. An
  // entry must not be inserted without renumbering every reference below it and the role numbers
  // above.
  s.rows = {
      // field      input            FORMULA1                                                   FORMULA2                                                        proposal
      {"SIF_PRO1", I::Text, "", "", P::Blank, ' ', 15},
      {"NAZIV1", I::Text, "", "", P::Blank, ' ', 40},
      {"GP", I::Text, "", "", P::Blank, ' ', 10},
      {"MJ", I::Text, "", "", P::Blank, ' ', 3},
      {"CJ_KN", I::Amount, kSelf, "", P::Blank, ' ', 15, true},
      {"KOLICINA", I::Amount, kSelf, "", P::Blank, ' ', 15, true},
      {"", I::Computed, "medju_rez[5]*medju_rez[6]", ""},
      {"RABAT", I::AmountOrRate, kSelf, "medju_rez[7]*(rez_unos/100)", P::HeaderRate, 'D'},
      {"CS_SCO", I::AmountOrRate, kSelf, "(medju_rez[7]-medju_rez[8])*(rez_unos/100)", P::HeaderRate, 'C'},
      {"", I::Computed, "(medju_rez[7]-medju_rez[8]-medju_rez[9])", ""},
      {"TRO_TRA", I::AmountOrRate, kSelf, "medju_rez[10]*(rez_unos/100)", P::HeaderRate, 'T'},
      {"TRO_OST", I::AmountOrRate, kSelf, "medju_rez[10]*(rez_unos/100)", P::HeaderRate, 'O'},
      {"", I::Computed, "medju_rez[11]+medju_rez[12]", ""},
      {"", I::Computed, "medju_rez[10]+medju_rez[13]", ""},
      {"MARZA", I::AmountOrRate, kSelf, "(medju_rez[10]+medju_rez[13])*(rez_unos/100)", P::Blank, 'M'},
      {"VEL_CIJ", I::Amount, kSelf, "", P::Wholesale},
      {"POREZ", I::Rate, kSelf, "(medju_rez[10]+medju_rez[13]+medju_rez[15])*(rez_unos/100)", P::Vat},
      {"", I::Computed, "medju_rez[10]+medju_rez[13]+medju_rez[15]+medju_rez[17]", ""},
      {"PR_CIJ", I::Amount, kSelf, "", P::Retail},
      {"AMBALAZA", I::AmountOrRate, kSelf, "MEDJU_REZ[19]+REZ_UNOS", P::Blank, ' ', 7},
  };
  return s;
}

SheetDef makeImport() {
  using I = Input;
  using P = Proposal;
  // Same role order as the domestic sheet. The deposit row is 0 because the import sheet has none.
  SheetDef s{"KLK_UNO1", ReceiptKind::Import, {}, 7, 12, 17, 18, 19, 20, 21, 22, 0};
  s.rows = {
      {"SIF_PRO1", I::Text, "", "", P::Blank, ' ', 15},
      {"NAZIV1", I::Text, "", "", P::Blank, ' ', 40},
      {"GP", I::Text, "", "", P::Blank, ' ', 10},
      {"MJ", I::Text, "", "", P::Blank, ' ', 3},
      {"CJ_VAL", I::Amount, kSelf, ""},
      {"CJ_KN", I::Amount, kSelf, "", P::KunaPrice, ' ', 15, true},
      {"KOLICINA", I::Amount, kSelf, "", P::Blank, ' ', 15, true},
      {"", I::Computed, "medju_rez[6]*medju_rez[7]", ""},
      {"RABAT", I::AmountOrRate, kSelf, "medju_rez[8]*(rez_unos/100)", P::HeaderRate, 'D'},
      {"CS_SCO", I::AmountOrRate, kSelf, "(medju_rez[8]-medju_rez[9])*(rez_unos/100)", P::HeaderRate, 'C'},
      {"OST_CO", I::AmountOrRate, kSelf, "(medju_rez[8]-medju_rez[9]-medju_rez[10])*(rez_unos/100)", P::HeaderRate, 'K'},
      {"", I::Computed, "(medju_rez[8]-medju_rez[9]-medju_rez[10]+medju_rez[11])", ""},
      {"TRO_SPED", I::AmountOrRate, kSelf, "medju_rez[12]*(rez_unos/100)", P::HeaderRate, 'S'},
      {"DEV_PRA", I::AmountOrRate, kSelf, "medju_rez[12]*(rez_unos/100)", P::HeaderRate, 'V'},
      {"TRO_PREV", I::AmountOrRate, kSelf, "medju_rez[12]*(rez_unos/100)", P::HeaderRate, 'P'},
      {"CARINA", I::AmountOrRate, kSelf, "medju_rez[12]*(rez_unos/100)", P::HeaderRate, 'U'},
      {"", I::Computed, "medju_rez[13]+medju_rez[14]+medju_rez[15]+medju_rez[16]", ""},
      {"MARZA", I::AmountOrRate, kSelf, "(medju_rez[12]+medju_rez[17])*(rez_unos/100)", P::Blank, 'M'},
      {"VEL_CIJ", I::Amount, kSelf, "", P::Wholesale},
      {"POREZ", I::Rate, kSelf, "(medju_rez[12]+medju_rez[17]+medju_rez[18])*(rez_unos/100)", P::Vat},
      {"", I::Computed, "medju_rez[12]+medju_rez[17]+medju_rez[18]+medju_rez[20]", ""},
      {"PR_CIJ", I::Amount, kSelf, "", P::Retail},
  };
  return s;
}

// The rows a formula names (medju_rez[n]); false when a reference is not a
// plain row number.
bool namedRows(std::string_view formula, std::vector<int>& rows) {
  // The search runs on an upper-cased copy, so both the lower-case spellings in the tables and the
  // upper-case AMBALAZA rate formula are checked.
  const std::string up = core::upper(formula);
  constexpr std::string_view kArray = "MEDJU_REZ";
  // Searching again from at + 1 visits each occurrence once. A formula without any reference
  // returns true with no rows, and so does an empty formula.
  for (std::size_t at = up.find(kArray); at != std::string::npos; at = up.find(kArray, at + 1)) {
    std::size_t i = at + kArray.size();
    while (i < up.size() && up[i] == ' ') ++i;
    // Only spaces may come between the name and "[". A bare MEDJU_REZ without an index is
    // rejected.
    if (i >= up.size() || up[i] != '[') return false;
    std::size_t j = ++i;
    while (j < up.size() && std::isdigit(static_cast<unsigned char>(up[j]))) ++j;
    // At least one digit must come before "]". "medju_rez[n]" and "medju_rez[ 3]" fail here.
    if (j == i || j >= up.size() || up[j] != ']') return false;
    rows.push_back(std::stoi(up.substr(i, j - i)));
  }
  return true;
}

// Supplies the evaluator with the typed number and the results of the rows above. Any other name
// is left unresolved by returning false.
class RowResolver : public ex::Resolver {
 public:
  RowResolver(double self, const std::vector<double>& results) : self_(self), results_(results) {}
  bool variable(std::string_view name, Value& out) const override {
    if (name != "REZ_UNOS") return false;
    out = Value::number(self_);
    return true;
  }
  bool arrayElement(std::string_view name, int index, Value& out) const override {
    // Indexes are 1-based. Because evaluate is handed only the rows above row n, any index of n or
    // more finds nothing.
    if (name != "MEDJU_REZ" || index < 1 || std::size_t(index) > results_.size()) return false;
    out = Value::number(results_[std::size_t(index - 1)]);
    return true;
  }

 private:
  double self_;
  // Held by reference: the resolver lives only for the single evaluate call that builds it.
  const std::vector<double>& results_;
};

// "Kalkulacija KLK_UNO2, red 7: formula "..."" in a message.
std::string formulaText(const SheetDef& def, int n, std::string_view formula) {
  // Prefix shared by compile and evaluate errors, e.g. Kalkulacija PROBA, red 3: formula
  // "medju_rez[0]+1".
  return "Kalkulacija " + std::string(def.name) + ", red " + std::to_string(n) + ": formula \"" +
         std::string(formula) + "\"";
}

}  // namespace

const SheetDef& domesticSheet() {
  // Built once on first use. The reference stays valid for the whole run, which matters because
  // CompiledSheet keeps a pointer to it.
  static const SheetDef s = makeDomestic();
  return s;
}
const SheetDef& importSheet() {
  static const SheetDef s = makeImport();
  return s;
}
// Every kind other than Import gets the domestic sheet.
const SheetDef& sheetOf(ReceiptKind kind) { return kind == ReceiptKind::Import ? importSheet() : domesticSheet(); }

std::optional<CompiledSheet> CompiledSheet::compile(const SheetDef& def, std::string& error) {
  CompiledSheet s;
  // Only a pointer is kept, so def must outlive the compiled sheet.
  s.def_ = &def;
  // One formula of row n; false with the error set.
  auto one = [&](int n, std::string_view formula, std::vector<ex::Expression>& into) {
    ex::Expression e = ex::Expression::compile(formula);
    std::vector<int> rows;
    if (!formula.empty() && !e.ok())
      error = formulaText(def, n, formula) + " se ne može izračunati (" + e.error() + ").";
    else if (!namedRows(formula, rows))
      error = formulaText(def, n, formula) + " ne navodi red brojem.";
    // Each reference must lie in 1..n-1. For row 3, medju_rez[0], [3] and [4] are refused. Only
    // the first error found is kept.
    for (int named : rows)
      if (error.empty() && (named < 1 || named >= n))
        error = formulaText(def, n, formula) + " navodi red " + std::to_string(named) + " koji nije iznad njega.";
    into.push_back(std::move(e));
    return error.empty();
  };
  error.clear();
  for (int n = 1; n <= int(def.rows.size()); ++n) {
    const SheetRow& r = def.rows[std::size_t(n - 1)];
    // The rate formula is checked only after the amount formula passes. The first bad row stops
    // compilation, so on success amount_ and rate_ hold one expression per row.
    if (!one(n, r.formula1, s.amount_) || !one(n, r.formula2, s.rate_)) return std::nullopt;
  }
  return s;
}

CompiledSheet::Result CompiledSheet::evaluate(int n, std::string_view text, const std::vector<double>& results) const {
  const SheetRow& r = row(n);
  Result out;
  double self = 0;
  // The amount formula is the default. A typed rate switches to the rate formula.
  const ex::Expression* formula = &amount_[std::size_t(n - 1)];
  if (r.input != Input::Computed) {
    // A rate is refused in rows without a rate formula and in amount-only rows. Otherwise its
    // number becomes rez_unos, so "10%" over row 7 = 250 gives 25.
    if (isRate(text)) {
      if (r.formula2.empty() || r.input == Input::Amount) {
        out.status = Result::Refused;
        return out;
      }
      self = textNumber(text);
      formula = &rate_[std::size_t(n - 1)];
    } else if (isAmount(text) && r.input != Input::Rate) {
      self = textNumber(text);
    } else {
      out.status = Result::Refused;
      return out;
    }
    // Price and quantity rows refuse 0, which also covers a blank price or quantity.
    if (r.notZero && self == 0) {
      out.status = Result::Refused;
      return out;
    }
  }
  // A row without a formula succeeds with the value 0.
  if (formula->text().empty()) return out;
  // Computed rows keep self at 0, so rez_unos reads as 0 there.
  const Value v = formula->evaluate(RowResolver(self, results));
  // A division by zero yields 0 and passes. A text result such as STR(medju_rez[1]) or a
  // non-finite number fails, and the message names the row.
  if (!v.isNumber() || !std::isfinite(v.num())) {
    out.status = Result::Failed;
    out.message = formulaText(*def_, n, formula->text()) + (v.isError() ? " javlja grešku: " + v.text() + "." : " ne daje broj.");
    return out;
  }
  out.value = v.num();
  return out;
}

std::string headerRate(ReceiptKind kind, char letter, const HeaderAmounts& h) {
  const bool import = kind == ReceiptKind::Import;
  // Zero-base text for the cost letters: seven decimals for import and six for domestic, each 15
  // wide. D and C use rate() instead, so a zero base gives the six-decimal text even on an import
  // sheet.
  const std::string zero = import ? "     0.0000000%" : "      0.000000%";
  auto rate = [](double part, double base) { return base == 0 ? 0.0 : part / base * 100; };
  // Rounded to six decimals in width 14 plus "%": 61.73 of 1234.56 gives "      5.000162%".
  auto text = [](double r) { return nf::str(money::round(r, 6), 14, 6) + "%"; };
  // net is the invoice value less discount and cash discount. With 1234.56, 61.73 and 23.46 that
  // is 1149.37, so T at 45.67 gives 3.973481%. The customs base adds the customs-office costs.
  const double net = h.vrKn - h.rabat - h.csSco, customsBase = net + h.trCo;
  switch (letter) {
    case 'D': return text(rate(h.rabat, h.vrKn));
    // The cash discount is a rate of the value after the discount: 23.46 / 1172.83 gives
    // 2.000290%.
    case 'C': return text(rate(h.csSco, h.vrKn - h.rabat));
    case 'T': return net == 0 ? zero : text(rate(h.trTra, net));
    case 'O': return net == 0 ? zero : text(rate(h.trOst, net));
    case 'K': return net == 0 ? zero : text(rate(h.trCo, net));
    case 'S': return customsBase == 0 ? zero : text(rate(h.trSped, customsBase));
    case 'V': return customsBase == 0 ? zero : text(rate(h.trDev, customsBase));
    case 'P': return customsBase == 0 ? zero : text(rate(h.trPrev, customsBase));
    case 'U': return customsBase == 0 ? zero : text(rate(h.trCar, customsBase));
    // M (the margin) and any other letter get 15 blanks.
    default: return std::string(15, ' ');
  }
}

std::string sheetText(double v, int decimals) {
  // The number is trimmed and then padded, or cut, to 15: 33.075 gives "33.08" followed by ten
  // spaces.
  std::string t = core::trim(nf::str(money::round(v, decimals), 20, decimals));
  t.resize(15, ' ');
  return t;
}

// Uses the evaluator's picture, with grouping: 12345.67 shows "12,345.67" once trimmed.
std::string shownResult(double v) { return platform::expr::transform(Value::number(v), "999,999,999.99"); }

}  // namespace zolt::receipts
