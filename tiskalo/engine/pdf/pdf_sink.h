// pdf_sink.h - where a PDF document's bytes go: a two-call sink.
//
// The document model writes through Write and ends with Finish; a sink is a
// file of the job, a string in memory or a counter that discards the bytes.
// A failed write is remembered so the writer can report it once at the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tiskalo/engine/print_file.h"

namespace tiskalo::pdf {

class PdfSink {
 public:
  virtual ~PdfSink() = default;
  virtual bool Write(std::string_view bytes) = 0;
  virtual bool Finish() { return true; }
};

class StringSink : public PdfSink {
 public:
  bool Write(std::string_view bytes) override {
    data.append(bytes);
    return true;
  }
  std::string data;
};

// The job's output file, written in blocks: the document comes in hundreds
// of small pieces (a failure shows at the block's write or at Finish).
class PrintFileSink : public PdfSink {
 public:
  explicit PrintFileSink(PrintFile& file) : file_(file) {}
  ~PrintFileSink() override { Flush(); }
  PrintFileSink(const PrintFileSink&) = delete;
  PrintFileSink& operator=(const PrintFileSink&) = delete;
  bool Write(std::string_view bytes) override {
    buffer_.append(bytes);
    return buffer_.size() < kBlock || Flush();
  }
  bool Finish() override { return Flush(); }

 private:
  static constexpr std::size_t kBlock = 1 << 16;
  bool Flush() {
    const bool ok = buffer_.empty() || file_.Write(buffer_);
    buffer_.clear();
    return ok;
  }

  PrintFile& file_;
  std::string buffer_;
};

// Counts bytes and drops them (benchmarks, measuring).
class DiscardSink : public PdfSink {
 public:
  bool Write(std::string_view bytes) override {
    count += bytes.size();
    return true;
  }
  std::uint64_t count = 0;
};

}  // namespace tiskalo::pdf
