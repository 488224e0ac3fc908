// reorg.cpp - SKL_REI: the warehouse register and every stock-card table
// packed and indexed anew; tables in use elsewhere are skipped and named.
#include "zolt/warehouse/menu.h"

#include "zolt/core/screens.h"
#include "zolt/core/util.h"
#include "zolt/service/reorg.h"

namespace zolt::warehouse {

void SKL_REI() {
  core::SM("skl_rei");
  const service::ReorgResult r = service::reorganiseWarehouses();
  service::alertTables(core::t852("Preskočene, koristi ih druga radna stanica:;"), r.busy);
  service::alertTables(core::t852("Nisu reorganizirane (ne postoje ili su oštećene):;"), r.missing);
  core::ZVUK();
}

}  // namespace zolt::warehouse
