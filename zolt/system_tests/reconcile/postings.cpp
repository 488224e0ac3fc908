// postings.cpp - "postings": no posting journal of the company holds a run
// that was cut off. A journal holding only what a document last applied
// ("H" records) is no run.
#include <fstream>
#include <sstream>

#include "zolt/system_tests/reconcile/books_private.h"

namespace zolt::reconcile {

using namespace detail;

Result checkPostings(const Company& company) {
  return guarded("postings", [&]() -> Result {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(company.folder, ec)) {
      const std::string name = e.path().filename().string();
      if (name.size() < 4 || upper(name.substr(name.size() - 4)) != ".JRN") continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::int64_t records = 0;
      for (std::string line; std::getline(in, line);)
        if (!line.empty() && !startsWith(line, "H\t")) ++records;
      if (records > 0)
        return Mismatch{"postings", "JRN", name.substr(0, name.size() - 4), "records of a cut-off run", Unit::Rows, 0,
                        records};
    }
    return std::nullopt;
  });
}

}  // namespace zolt::reconcile
