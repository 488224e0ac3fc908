// demo_session.h - what the build-time demo programs of the invoice module
// share: a headless console nobody answers, run-time errors told on stderr,
// the demo folder's first company opened as a station opens it (settings,
// letterhead, printer codes) with the customer file active.
#pragma once
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>

#include "zolt/core/platform/console/test_kit.h"
#include "zolt/core/platform/tables/errors.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/variables.h"
#include "zolt/core/session.h"
#include "zolt/core/util.h"

namespace zolt::invoices::demo {

// Runs `work` in the demo company of the folder given as the one argument;
// the program's exit status (1 when the company cannot be opened or a
// question nobody can answer comes up: something the demo needs is missing).
inline int runInDemoCompany(int argc, char** argv, const char* program, const std::function<int()>& work) {
  namespace tb = platform::tables;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <demo folder>\n", program);
    return 2;
  }
  platform::console::TestKit kit;
  tb::setRuntimeErrorHandler([program](const tb::Status& s) { std::fprintf(stderr, "%s: %s\n", program, s.message().c_str()); });
  std::error_code ec;
  std::filesystem::current_path(argv[1], ec);
  platform::variables().clear();
  if (ec || !core::openFirstCompany()) {
    std::fprintf(stderr, "%s: cannot open the demo company in %s\n", program, argv[1]);
    return 1;
  }
  core::setVarText("ADR_AKT", "adr_1");
  try {
    const int status = work();
    (void)tb::workAreas().closeAll();
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 1;
  }
}

}  // namespace zolt::invoices::demo
