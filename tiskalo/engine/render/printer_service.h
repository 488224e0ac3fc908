// printer_service.h - printers, RAW spooling and rendered jobs.
//
// PrinterService is what the engine needs of a print spooler: the printers
// with their ports (on CUPS the device URI), the default printer, RAW jobs
// written in blocks, and rendered jobs handed over as PDF with the job's
// device settings as attributes. FindPrinter and PrintRaw are the bridge's
// routines on top of it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiskalo/engine/printing.h"
#include "tiskalo/platform/device.h"

namespace tiskalo {

struct PrinterInfo {
  std::string name;
  std::string port;  // device URI
  bool isDefault = false;
};

// A job's document written in pieces (RAW bytes, or a PDF as it is made).
class RawJob {
 public:
  virtual ~RawJob() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // Ends the job; false when the spooler refused it.
  virtual bool Finish() = 0;
  virtual void Cancel() = 0;
};

class PrinterService {
 public:
  virtual ~PrinterService() = default;
  virtual std::vector<PrinterInfo> Printers() = 0;
  virtual std::optional<std::string> DefaultPrinter() = 0;
  // A RAW job on the printer; null when the printer cannot take one.
  virtual std::unique_ptr<RawJob> StartRawJob(const std::string& printer,
                                              const std::string& title) = 0;
  // A rendered job as PDF with the device settings (orientation, paper,
  // source, duplex) as job attributes; one copy.
  virtual bool SubmitPdf(const std::string& printer, const std::string& title,
                         std::string_view pdf, const platform::DeviceMode& mode) = 0;
  // The same, the PDF streamed while it is made; null when the printer
  // cannot take a job. By default the bytes are kept and handed to SubmitPdf
  // at Finish.
  virtual std::unique_ptr<RawJob> StartPdfJob(const std::string& printer,
                                              const std::string& title,
                                              const platform::DeviceMode& mode);
};

// Looks `name` up among the printers, letters in either case; a match on a
// port replaces `name` by the printer's name. 0 when found (or when there are
// no printers at all), 1 after the "Unable to find printer" message.
int FindPrinter(CPrinting& job, PrinterService& service, std::string& name);

// Copies m_fileIn from its position to a RAW job, in-band blocks among the
// first 21 bytes blanked with NUL bytes; a file holding nothing but such a
// block makes no job. Always closes the input. False after a spooler error
// (the message is shown unless silent).
bool PrintRaw(CPrinting& job, PrinterService& service, const std::string& printer);

// Overwrites every in-band block whose ESC lies at positions 0 to 20 with
// NUL bytes, never past the end of `block`; returns the bytes overwritten.
std::size_t BlankInBandBlocks(std::string& block);

// CUPS attribute values of a device mode; empty when not set.
std::string MediaOfPaper(short paperCode);
std::string SidesOfDuplex(short duplex);
std::string OrientationOf(short orientation);
std::string MediaSourceOfBin(short bin);

}  // namespace tiskalo
