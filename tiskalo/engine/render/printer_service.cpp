// printer_service.cpp - printer look-up, RAW spooling, job attribute values.
#include "tiskalo/engine/render/printer_service.h"

#include <algorithm>

namespace tiskalo {

namespace {

// The escape byte that opens an in-band block ESC ".
constexpr char kEsc = 27;
// RAW input is read and written in blocks of this many bytes.
constexpr std::size_t kRawBlock = 1024;
// An in-band block counts only when its ESC lies within the first 21 bytes.
constexpr std::size_t kInBandScan = 21;
// At most this many bytes after ESC " are searched for the closing quote.
constexpr std::size_t kInBandMax = 260;

// A PDF job kept whole and submitted at its end.
class BufferedPdfJob : public RawJob {
 public:
  // Holds the whole PDF in memory. Write never fails, Finish makes the single SubmitPdf call, and
  // Cancel only drops the bytes without submitting anything.
  BufferedPdfJob(PrinterService& service, std::string printer, std::string title,
                 const platform::DeviceMode& mode)
      : service_(service), printer_(std::move(printer)), title_(std::move(title)), mode_(mode) {}
  bool Write(std::string_view bytes) override {
    pdf_.append(bytes);
    return true;
  }
  bool Finish() override { return service_.SubmitPdf(printer_, title_, pdf_, mode_); }
  void Cancel() override { pdf_.clear(); }

 private:
  PrinterService& service_;
  std::string printer_, title_, pdf_;
  platform::DeviceMode mode_;
};

}  // namespace

// The default never returns null; a refusal shows only as false from Finish.
std::unique_ptr<RawJob> PrinterService::StartPdfJob(const std::string& printer,
                                                    const std::string& title,
                                                    const platform::DeviceMode& mode) {
  return std::make_unique<BufferedPdfJob>(*this, printer, title, mode);
}

// Names are compared first, so an exact name match, in any case of letters, returns at once with
// `name` unchanged. Ports are checked while the message is being built, so the message is shown
// only when no name or port matches.
int FindPrinter(CPrinting& job, PrinterService& service, std::string& name) {
  std::vector<PrinterInfo> printers = service.Printers();
  if (printers.empty()) return 0;
  for (const auto& p : printers)
    if (SameTextNoCase(p.name, name)) return 0;
  std::string text = FormatText(job.MessageText(5, "Unable to find printer %s"), {name});
  text += job.MessageText(6, "\nYou should specify one of this names OR ports:\n");
  for (const auto& p : printers) {
    text += "\n" + p.name;
    // Pads the name column with tab groups: a name of 10 characters gives (33 - 10) / 8 + 1 = 3. A
    // name of 41 characters gives -1 + 1 = 0, because the division truncates toward zero.
    int tabs = (33 - static_cast<int>(p.name.size())) / 8 + 1;
    for (int i = 0; i < tabs; ++i) text += "\t ";
    text += p.port;
    if (SameTextNoCase(p.port, name)) {
      name = p.name;
      return 0;
    }
  }
  job.ShowText(text);  // silent: on standard error, never in a box
  return 1;
}

// For ESC " at i, the scan stops at a quote or a NUL, or at the limit of 260 bytes past the quote
// or the block's end. The byte at which it stopped is blanked too when it lies inside the block.
// For "\x1b\"ab\"X", 5 bytes are blanked and X stays. The loop then resumes just past the blanked
// bytes.
std::size_t BlankInBandBlocks(std::string& block) {
  std::size_t blanked = 0;
  for (std::size_t i = 0; i < kInBandScan && i + 1 < block.size(); ++i) {
    if (block[i] != kEsc || block[i + 1] != '"') continue;
    std::size_t end = i + 2;
    const std::size_t limit = std::min(block.size(), i + 2 + kInBandMax);
    while (end < limit && block[end] != '"' && block[end] != '\0') ++end;
    if (end < block.size()) ++end;  // the closing quote (or NUL) goes too
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(i),
              block.begin() + static_cast<std::ptrdiff_t>(end), '\0');
    blanked += end - i;
    i = end - 1;
  }
  return blanked;
}

// Only the first block is scanned for in-band blocks, and blanked bytes are sent as NULs together
// with the rest. An empty input blanks nothing, so it still starts a job and finishes it without
// any write.
bool PrintRaw(CPrinting& job, PrinterService& service, const std::string& printer) {
  PrintFile& in = job.m_fileIn;
  // Every failure closes the input before the message is shown, which keeps the rule that the
  // input is always closed.
  auto fail = [&]() {
    in.Close();
    job.ShowText(FormatText("Error in RAW print to %s", {printer}));
    return false;
  };
  std::string block(kRawBlock, '\0');
  block.resize(in.Read(block.data(), kRawBlock));
  std::size_t blanked = BlankInBandBlocks(block);
  // The job is skipped only when every byte read was blanked, which happens when the file is
  // shorter than one block and holds nothing but in-band blocks.
  if (blanked > 0 && blanked == block.size()) {  // nothing but the switch block
    in.Close();
    return true;
  }
  std::unique_ptr<RawJob> raw = service.StartRawJob(printer, job.m_szJobName);
  if (!raw) return fail();
  while (!block.empty()) {
    if (!raw->Write(block)) {
      raw->Cancel();
      return fail();
    }
    // The block is grown back to full size before Read so that Read has room. The loop ends when
    // Read returns 0 bytes.
    block.resize(kRawBlock);
    block.resize(in.Read(block.data(), kRawBlock));
  }
  in.Close();
  if (!raw->Finish()) return fail();
  return true;
}

// Device-mode paper codes map to PWG media names; any other code yields an empty string, so no
// media attribute is set.
std::string MediaOfPaper(short paperCode) {
  switch (paperCode) {
    case 1: return "na_letter_8.5x11in";
    case 5: return "na_legal_8.5x14in";
    case 8: return "iso_a3_297x420mm";
    case 9: return "iso_a4_210x297mm";
    case 11: return "iso_a5_148x210mm";
    case 13: return "iso_b5_176x250mm";
    default: return {};
  }
}

std::string SidesOfDuplex(short duplex) {
  switch (duplex) {
    case 1: return "one-sided";
    case 2: return "two-sided-long-edge";
    case 3: return "two-sided-short-edge";
    default: return {};
  }
}

// The values are the IPP orientation-requested enums: 3 for portrait and 4 for landscape.
std::string OrientationOf(short orientation) {
  switch (orientation) {
    case 1: return "3";
    case 2: return "4";
    default: return {};
  }
}

// Bin 0 sets no source. Bin 6 and any number not listed become "tray-N"; for example, bin 15 gives
// "tray-15".
std::string MediaSourceOfBin(short bin) {
  switch (bin) {
    case 0: return {};
    case 1: return "top";
    case 2: return "bottom";
    case 3: return "middle";
    case 4: return "manual";
    case 5: return "envelope";
    case 7: return "auto";
    default: return "tray-" + std::to_string(bin);
  }
}

}  // namespace tiskalo
