// values_fuzz.cpp - fuzzer over the text and file parsers of the values layer:
// saved-variable files (parse, then a rewrite must read back the same), CTOD,
// VAL with STR, and '&' substitution.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/platform/values/substitute.h"

using namespace zolt::platform;

// Any broken property aborts so the fuzzer reports the input: a parsed variable file must
// serialize and parse back to the same names, types and payloads; a nonzero CTOD date must survive
// DTOC and CTOD again; STR at width 12 must give 12 characters for any VAL result; text without
// '&' must come back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::vector<memfile::Variable> vars;
  std::string error;
  if (memfile::parse(bytes, vars, error)) {
    std::vector<memfile::Variable> again;
    if (!memfile::parse(memfile::serialize(vars), again, error) || again.size() != vars.size()) std::abort();
    for (std::size_t i = 0; i < vars.size(); ++i) {
      const Value& a = vars[i].value;
      const Value& b = again[i].value;
      if (again[i].name != vars[i].name || a.type() != b.type() || a.text() != b.text() || a.day() != b.day() ||
          a.flag() != b.flag())
        std::abort();
      // Numbers are compared only when not NaN, since a NaN never equals itself.
      if (a.isNumber() && a.num() == a.num() && a.num() != b.num()) std::abort();
    }
  }

  const DayNumber day = dates::ctod(bytes, 1960);
  if (day != 0 && dates::ctod(dates::dtoc(day), 1960) == 0) std::abort();

  int decimals = 0;
  const double v = numfmt::val(bytes, &decimals);
  // The remainder keeps the decimals VAL reported under 8.
  if (numfmt::str(v, 12, decimals % 8).size() != 12) std::abort();

  Variables registry;
  registry.assign("DBFVAR", Value::character("C:\\D"));
  registry.assign("N", Value::number(1));
  const std::string out = substitute(bytes, registry);
  if (bytes.find('&') == std::string_view::npos && out != bytes) std::abort();
  return 0;
}
