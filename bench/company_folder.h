// company_folder.h - the benchmarks' empty company: a fresh folder with
// "DBF" and "DBF2" as the working folder, the headless console, and the
// session variables that name the two table folders. Removed at the end,
// unless it is a folder given by the caller (a generated company reused
// between runs), which is made when missing and kept.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/expr/variables_resolver.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/util.h"

namespace zolt::bench {

struct CompanyFolder {
  std::filesystem::path dir;
  std::unique_ptr<platform::console::TestKit> kit = std::make_unique<platform::console::TestKit>();

  bool keep = false;

  explicit CompanyFolder(const std::string& tag)
      : dir(std::filesystem::temp_directory_path() / ("zolt-bench-" + tag + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    enter();
  }
  struct Kept {};
  CompanyFolder(const std::filesystem::path& given, Kept) : dir(std::filesystem::absolute(given)), keep(true) { enter(); }
  ~CompanyFolder() {
    (void)platform::tables::workAreas().closeAll();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    if (!keep) std::filesystem::remove_all(dir);
  }
  CompanyFolder(const CompanyFolder&) = delete;
  CompanyFolder& operator=(const CompanyFolder&) = delete;

 private:
  void enter() {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "DBF");
    fs::create_directories(dir / "DBF2");
    fs::current_path(dir);
    platform::tables::workAreas().setVariableLookup(platform::expr::lookupVariable);
    core::setVarText("DBFVAR", "DBF");
    core::setVarText("DBF2VAR", "DBF2");
  }
};

}  // namespace zolt::bench
