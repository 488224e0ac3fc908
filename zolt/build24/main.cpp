// main.cpp - zolt24w, the second build of the back-office program: the same
// modules as zolt23w, with every routine of the build-variant description in
// its second form.

#include "zolt/build24/forms.h"
#include "zolt/core/build_variant.h"
#include "zolt/core/session.h"
#include "zolt/modules/backoffice.h"

int main() {
  return zolt::core::runOnTerminal("zolt24w", [] {
    zolt::modules::registerBackOfficeModules();
    zolt::core::selectBuild(zolt::core::Build::Second);
    zolt::build24::registerSecondBuildForms();
    return zolt::core::MAIN();
  });
}
