// company_folder.h - the benchmarks' empty company: a fresh folder with
// "DBF" and "DBF2" as the working folder, the headless console, and the
// session variables that name the two table folders. Removed at the end.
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

  explicit CompanyFolder(const std::string& tag)
      : dir(std::filesystem::temp_directory_path() / ("zolt-bench-" + tag + "-" + std::to_string(::getpid()))) {
    namespace fs = std::filesystem;
    fs::remove_all(dir);
    fs::create_directories(dir / "DBF");
    fs::create_directories(dir / "DBF2");
    fs::current_path(dir);
    platform::tables::workAreas().setVariableLookup(platform::expr::lookupVariable);
    core::setVarText("DBFVAR", "DBF");
    core::setVarText("DBF2VAR", "DBF2");
  }
  ~CompanyFolder() {
    (void)platform::tables::workAreas().closeAll();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir);
  }
  CompanyFolder(const CompanyFolder&) = delete;
  CompanyFolder& operator=(const CompanyFolder&) = delete;
};

}  // namespace zolt::bench
