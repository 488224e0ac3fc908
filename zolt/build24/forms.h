// forms.h - the whole routines the second build runs in place of the shared
// ones, registered over them through the typed seam of zolt/core/modules.h.
#pragma once

namespace zolt::build24 {

// Call after registerBackOfficeModules(), which registers the shared forms.
void registerSecondBuildForms();

}  // namespace zolt::build24
