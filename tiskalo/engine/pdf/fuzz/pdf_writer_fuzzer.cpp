// pdf_writer_fuzzer.cpp - arbitrary print files through the PDF page writer.
//
// Every input must give a complete document without crashing; the output goes
// to memory. Pictures named by the input resolve only in an empty folder.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tiskalo/engine/pdf/pdf_writer.h"
#include "tiskalo/platform/printer_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/zolt-pdf-fuzz-" + std::to_string(getpid()) + ".prn";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  tiskalo::CPrinting job;
  job.m_bSilent = 1;
  job.m_nCharset = job.m_nCharsetUsed = 255;
  if (!job.m_fileIn.OpenRead(path, false)) return 0;
  tiskalo::pdf::StringSink sink;
  tiskalo::WritePdf(job, tiskalo::platform::capsOf({}), sink);
  job.m_fileIn.Close();
  std::remove(path.c_str());
  return 0;
}
