// menu.cpp - KAL_GL on the modules' menu routine.
#include "zolt/receipts/menu.h"

#include <string_view>

#include "zolt/core/module_menu.h"
#include "zolt/core/modules.h"
#include "zolt/receipts/copy.h"
#include "zolt/receipts/entry.h"
#include "zolt/receipts/payments.h"
#include "zolt/receipts/print.h"
#include "zolt/receipts/recap.h"
#include "zolt/receipts/take_over.h"

namespace zolt::receipts {

namespace {

// Every table is closed after each item.
core::ModuleMenuItem item(std::string_view text, std::string_view rights, std::string_view routine) {
  // Each item is built with closeTables set; the menu's own .closing sets tables as well.
  return {.text = text, .rights = rights, .routine = routine, .closeTables = true};
}

}  // namespace

void KAL_GL() {
  // Static and const, so the description is built once on the first call and reused on every later
  // call. The rights key "kal_kur" is shared by the payments item and the
  // book-of-received-invoices item.
  static const core::ModuleMenu menu{
      .name = "KAL_GL",
      .picture = "mas_kal1",
      .top = 8,
      .col = 26,
      .width = 15,
      .items =
          {
              item("Upis-ispravak", "kal_ulaz", "KAL_ULAZ"),
              item("Ispis", "kal_isps", "KAL_ISPS"),
              item("Preuzimanje", "kal_preu", "KAL_PREU"),
              item("Storniranje", "kal_stor", "KAL_STOR"),
              item("Plaćanja", "kal_kur", "KAL_UPL"),
              item("Knjiga ul.rač.", "kal_kur", "KAL_KUEU"),
              item("Rekapituliranje", "kal_rek", "KAL_REK"),
              item("Kopiranje", "kal_pre2", "KAL_PRE2"),
              item("Brisanje", "kal_bris", "KAL_BRIS"),
          },
      .closing = {.tables = true},
  };
  // The whole description goes to the shared module-menu runner.
  core::runModuleMenu(menu);
}

void registerGoodsReceiptRoutines() {
  registerReceiptResumes();
  // Items name their routines only by string; these calls map those strings to functions.
  // KLK_ISPS2 is registered here even though no item of KAL_GL names it.
  core::registerRoutine("KAL_GL", KAL_GL);
  core::registerRoutine("KAL_ULAZ", KAL_ULAZ);
  core::registerRoutine("KAL_ISPS", KAL_ISPS);
  core::registerRoutine("KLK_ISPS2", KLK_ISPS2);
  core::registerRoutine("KAL_PREU", KAL_PREU);
  core::registerRoutine("KAL_STOR", KAL_STOR);
  core::registerRoutine("KAL_BRIS", KAL_BRIS);
  core::registerRoutine("KAL_UPL", KAL_UPL);
  core::registerRoutine("KAL_PRE2", KAL_PRE2);
  core::registerRoutine("KAL_REK", KAL_REK);
}

}  // namespace zolt::receipts
