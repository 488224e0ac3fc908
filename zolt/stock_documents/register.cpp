// register.cpp - the stock-document routines by name: what "Dokumenti" and
// the module menus call. A routine not registered shows the usual notice.
#include "zolt/stock_documents/register.h"

#include <string>

#include "zolt/core/modules.h"
#include "zolt/core/posting_journal.h"
#include "zolt/core/posting_sweep.h"
#include "zolt/stock_documents/books.h"
#include "zolt/stock_documents/entry.h"
#include "zolt/stock_documents/line_entry.h"
#include "zolt/stock_documents/lists.h"
#include "zolt/stock_documents/menus.h"
#include "zolt/stock_documents/note_print.h"
#include "zolt/stock_documents/saving.h"
#include "zolt/kit/posting.h"

namespace zolt::documents {

void registerDocumentRoutines() {
  core::registerRoutine("OTP_GL", OTP_GL);
  core::registerRoutine("IZD_GL", IZD_GL);
  core::registerRoutine("POV_GL", POV_GL);
  core::registerRoutine("OKL_GL", OKL_GL);
  core::registerRoutine("NAR_GL", NAR_GL);
  core::registerRoutine("PRE_GL", PRE_GL);
  core::registerRoutine("MAL_PRE", MAL_PRE);
  core::registerRoutine("POV_KONT", POV_KONT);
  registerBookRoutines();
  // A save or storno cut off is finished when the company opens, as the
  // number entry finishes it.
  for (const char* code : {"OTP", "IZD", "POV", "OKL", "NAR", "PRE"}) {
    const DocumentKind& k = *findKind(code);
    std::string prefix = journalName(k, 0);
    prefix.pop_back();  // "OTP_"
    core::registerCutOffResume(prefix, "", [&k, prefix](std::string_view, const std::string& name) {
      const long n = core::journalNumber(name, prefix);
      if (n <= 0) return core::ResumeOutcome{};
      core::ResumeOutcome o{core::documentWhat(k.genitive, n), {}};
      if (const std::string said = finishCutOff(k, n); said != core::finishedMessage(o.what)) o.todo = said;
      return o;
    });
  }
  // The prints of the document being entered (its line routine calls them after saving).
  const auto number = [] { return currentEntry().header.number; };
  for (const char* code : {"OTP", "IZD", "POV", "OKL", "NAR", "PRE"}) {
    const DocumentKind& k = *findKind(code);
    for (int layout = 1; std::size_t(layout) <= k.print.layouts.size(); ++layout) {
      const std::string name = std::string(code) + "_ISP" + (layout == 2 ? "2" : "");
      core::registerRoutine(name, [&k, layout, number] { printDocument(k, number(), layout); });
    }
  }
  for (const char* code : {"OTP", "IZD", "POV", "OKL", "NAR", "PRE"}) {
    const DocumentKind& k = *findKind(code);
    core::registerRoutine(std::string(code) + "_ISIZ", [&k] { reprintList(k); });
  }
  for (const char* code : {"OTP", "IZD", "POV", "OKL", "NAR", "PRE"}) {
    const DocumentKind& k = *findKind(code);
    const std::string c(code);
    core::registerRoutine(c + "_BRIS", [&k] { stornoList(k); });
    core::registerRoutine(c + "_UNOS", [&k] { numberEntry(k); });
    core::registerRoutine(c + "_UNAD", [&k] { partnerEntry(k); });
    core::registerRoutine(c + "_UNVR", [&k] { headerEntry(k); });
    core::registerRoutine(c + "_UNPR", [&k] { lineEntry(k); });
  }
}

}  // namespace zolt::documents
