// pdf_picture_fuzzer.cpp - arbitrary picture files placed in a PDF.
//
// The first byte picks the kind by the name's ending (BMP, PNG, JPEG); the
// rest is the file. Every input must be written or refused without a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tiskalo/engine/pdf/pdf_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* kEndings[] = {".bmp", ".png", ".jpg"};
  const std::string path =
      "/tmp/zolt-pdf-picture-fuzz-" + std::to_string(getpid()) + kEndings[data[0] % 3];
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  }
  tiskalo::pdf::StringSink sink;
  tiskalo::pdf::CPDFDoc doc;
  doc.Begin(sink);
  doc.PlaceImage(path, 10, 700, 72, 12);
  doc.WritePage("BT ET", 612, 792, true, false, 1);
  doc.End();
  std::remove(path.c_str());
  return 0;
}
