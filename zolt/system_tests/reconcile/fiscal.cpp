// fiscal.cpp - "fiscal": the till's archive (MALOPROD) = its receipts
// (MALO_P) = what the fiscal double answered (its log, when given).
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

namespace {

// A request the double answered with a JIR: the receipt's sequence, day and total.
struct Fiscalised {
  std::int64_t sequence = 0;
  std::string day;  // "YYYYMMDD"
  Amount total = 0;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which
// `requestLines` turns into no lines, so `answered` then throws "not a request".
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The request's lines, CR LF taken off.
std::vector<std::string> requestLines(const std::string& bytes) {
  std::vector<std::string> out;
  std::istringstream in(bytes);
  // Splits on LF and drops a trailing CR, so CR LF and bare LF files give the same lines.
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
  }
  return out;
}

// The log's lines "0007 ok; answer ok; JIR <jir>" with their request copies
// "0007-REQUEST.TXT", by JIR. A log line without a JIR answered none.
std::map<std::string, Fiscalised> answered(const std::filesystem::path& log) {
  std::map<std::string, Fiscalised> out;
  std::ifstream in(log / "fiskproba.log");
  // The log folder must hold fiskproba.log; without it the whole check fails as unreadable rather
  // than reporting a mismatch.
  if (!in) throw Unreadable{(log / "fiskproba.log").string(), "missing"};
  for (std::string line; std::getline(in, line);) {
    const std::size_t jir = line.find("; JIR ");
    if (jir == std::string::npos || line.size() < 5) continue;
    // The first four characters of the log line name its request copy, so a line starting "0007"
    // reads 0007-REQUEST.TXT from the same folder.
    const std::vector<std::string> req = requestLines(readFile(log / (line.substr(0, 4) + "-REQUEST.TXT")));
    // At least five lines are needed for the sequence (third) and total (fifth), and the date line
    // needs ten characters for the substrings below.
    if (req.size() < 5 || req[1].size() < 10) throw Unreadable{line.substr(0, 4) + "-REQUEST.TXT", "not a request"};
    const std::string& d = req[1];  // dd/mm/yyyy hh:mm:ss
    // The date "dd/mm/yyyy hh:mm:ss" is reordered into "yyyymmdd" to compare with the receipt's
    // date; a non-numeric sequence line parses as 0.
    Fiscalised f{std::atoll(req[2].c_str()), d.substr(6, 4) + d.substr(3, 2) + d.substr(0, 2), 0};
    f.total = scaledText(req[4], 2);
    // Keyed by the trimmed text after "; JIR "; a JIR repeated in the log keeps the last line's
    // request.
    out[trimmed(line.substr(jir + 6))] = f;
  }
  return out;
}

}  // namespace

Result checkFiscal(const Company& company) {
  return guarded("fiscal", [&]() -> Result {
    const auto& dir = company.folder;
    const std::vector<Receipt> all = receipts(dir);
    std::set<std::pair<std::string, std::string>> withHeader;
    for (const Receipt& r : all) {
      withHeader.insert({r.number, r.date});
      // A receipt with no MALOPROD rows is reported at once, expecting one row and finding none.
      if (r.lines.empty()) return Mismatch{"fiscal", "MALO_P", utf8(r.number), "MALOPROD rows", Unit::Rows, 1, 0};
    }
    std::map<std::pair<std::string, std::string>, std::int64_t> orphans;
    for (const Row& l : liveRows(dir, "MALOPROD"))
      if (!withHeader.count({l.text("BR_MALO"), l.date("DATUM")})) ++orphans[{l.text("BR_MALO"), l.date("DATUM")}];
    if (!orphans.empty())
      return Mismatch{"fiscal", "MALOPROD", utf8(orphans.begin()->first.first), "rows without receipt", Unit::Rows, 0,
                      orphans.begin()->second};
    // Without a fiscal log only the archive and receipts are compared.
    if (company.fiscalLog.empty()) return std::nullopt;

    const std::map<std::string, Fiscalised> log = answered(company.fiscalLog);
    std::map<std::string, std::string> jirOf;  // JIR -> the receipt carrying it
    std::map<std::pair<std::string, std::string>, std::string> jirs;
    for (const Row& h : liveRows(dir, "MALO_P")) jirs[{h.text("BR_MALO"), h.date("DATUM")}] = h.text("JIR");
    for (const Receipt& r : all) {
      const std::string number = utf8(r.number);
      // `operator[]` gives an empty JIR to a receipt without a MALO_P row, which is reported as
      // "JIR missing".
      const std::string& jir = jirs[{r.number, r.date}];
      const auto f = log.find(jir);
      if (jir.empty() || f == log.end())
        return Mismatch{"fiscal", "MALO_P", number, "JIR " + (jir.empty() ? std::string("missing") : jir + " not answered"),
                        Unit::Money, r.total(), 0};
      // A JIR already claimed by an earlier receipt is reported on the later one, naming the
      // first.
      if (const auto [it, fresh] = jirOf.emplace(jir, number); !fresh)
        return Mismatch{"fiscal", "MALO_P", number, "JIR of " + it->second, Unit::Rows, 1, 2};
      if (f->second.sequence != r.sequence)
        return Mismatch{"fiscal", "MALO_P", number, "fiscalised sequence", Unit::Rows, r.sequence, f->second.sequence};
      if (f->second.day != r.date)
        return Mismatch{"fiscal", "MALO_P", number, "fiscalised on " + dayText(f->second.day), Unit::Money, r.total(),
                        f->second.total};
      if (f->second.total != r.total())
        return Mismatch{"fiscal", "MALO_P", number, "fiscalised total", Unit::Money, r.total(), f->second.total};
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
