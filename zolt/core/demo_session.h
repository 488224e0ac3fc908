// demo_session.h - what the build-time demo programs share: a headless
// console nobody answers, run-time errors told on stderr, the demo folder's
// first company opened as a station opens it (settings, letterhead, printer
// codes) with the customer file active.
#pragma once
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/session.h"
#include "zolt/core/util.h"

namespace zolt::core::demo {

// The demo work: the paths named after the folder (absolute) and the
// headless console, whose keys the work may script.
using Work = std::function<int(const std::vector<std::filesystem::path>& paths, platform::console::TestKit& kit)>;

// Runs `work` in the demo company of the folder given as the first argument;
// `paths` names the arguments after it. The program's exit status (1 when the
// company cannot be opened or a question nobody can answer comes up: something
// the demo needs is missing).
inline int runInDemoCompany(int argc, char** argv, const char* program, const std::vector<std::string>& paths,
                            const Work& work) {
  namespace tb = platform::tables;
  if (argc != int(paths.size()) + 2) {
    std::string usage = "<demo folder>";
    for (const std::string& p : paths) usage += " <" + p + ">";
    std::fprintf(stderr, "usage: %s %s\n", program, usage.c_str());
    return 2;
  }
  std::vector<std::filesystem::path> given;
  for (int i = 2; i < argc; ++i) given.push_back(std::filesystem::absolute(argv[i]));
  platform::console::TestKit kit;
  tb::setRuntimeErrorHandler([program](const tb::Status& s) { std::fprintf(stderr, "%s: %s\n", program, s.message().c_str()); });
  std::error_code ec;
  std::filesystem::current_path(argv[1], ec);
  platform::variables().clear();
  if (ec || !openFirstCompany()) {
    std::fprintf(stderr, "%s: cannot open the demo company in %s\n", program, argv[1]);
    return 1;
  }
  setVarText("ADR_AKT", "adr_1");
  try {
    const int status = work(given, kit);
    (void)tb::workAreas().closeAll();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

}  // namespace zolt::core::demo
