// page_size.h - the job's paper: a Windows paper code or a custom size.
//
// Sizes are tenths of a millimetre, as printer drivers report them. Code 0
// is the printer's default paper, 9999 a custom size. The printer driver's
// paper queries go through PaperDriver; StandardPaperDriver answers them for
// every printer with the standard paper list and A4 as the default, until a
// spooler-backed driver is plugged in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tiskalo {

inline constexpr short kPaperDefault = 0;
inline constexpr short kPaperCustom = 9999;
inline constexpr int kMsgPaperListFilled = 1224;  // posted to the combo's owner

struct PaperInfo {
  short code;
  const char* name;
  int width;  // 0.1 mm
  int height;
};

// The standard Windows paper codes 1 to 41 with their names and sizes.
const std::vector<PaperInfo>& StandardPapers();
const PaperInfo* FindStandardPaper(short code);

// The printer driver's answers (DeviceCapabilities and the default device
// mode). Empty lists mean the printer cannot be reached.
class PaperDriver {
 public:
  virtual ~PaperDriver() = default;
  virtual std::string DefaultPrinter() = 0;  // "" when there is none
  virtual std::vector<std::string> PaperNames(const std::string& printer) = 0;
  virtual std::vector<short> PaperCodes(const std::string& printer) = 0;
  virtual std::vector<std::pair<int, int>> PaperSizes(const std::string& printer) = 0;
  // Paper code of the printer's default settings; nullopt when unreadable.
  virtual std::optional<short> DefaultPaperCode(const std::string& printer) = 0;
};

class StandardPaperDriver : public PaperDriver {
 public:
  explicit StandardPaperDriver(std::string defaultPrinter = "Generic", short defaultPaper = 9)
      : defaultPrinter_(std::move(defaultPrinter)), defaultPaper_(defaultPaper) {}
  std::string DefaultPrinter() override { return defaultPrinter_; }
  std::vector<std::string> PaperNames(const std::string& printer) override;
  std::vector<short> PaperCodes(const std::string& printer) override;
  std::vector<std::pair<int, int>> PaperSizes(const std::string& printer) override;
  std::optional<short> DefaultPaperCode(const std::string& printer) override;

 private:
  std::string defaultPrinter_;
  short defaultPaper_;
};

// The configuration dialog's paper list (a combo box).
class PaperList {
 public:
  virtual ~PaperList() = default;
  virtual void ResetContent() = 0;
  virtual int AddString(const std::string& name) = 0;  // returns the index
  virtual void SetItemData(int index, short code) = 0;
  virtual void SetCurSel(int index) = 0;
};

class CPageSize {
 public:
  virtual ~CPageSize() = default;

  short m_nPaper = kPaperDefault;
  int m_nCustomWidth = 0;   // 0.1 mm
  int m_nCustomHeight = 0;

  // Fills `list` with the printer's papers, selects `code` (or the default
  // paper when code is 0) and posts kMsgPaperListFilled to the owner; a
  // printer without a paper list leaves it empty and posts nothing. The
  // default paper carries item data 0, every other entry its code.
  static void FillPaperCombo(const std::function<void(int)>& postToOwner, PaperList& list,
                             PaperDriver& driver, const std::string& printer, short code);
  // Paper code of the printer's default settings; 0 when unreadable.
  static short GetDefaultPaper(PaperDriver& driver, const std::string& printer);
  // Width and height of `code` on the printer; the custom size when the code
  // is 9999, unknown to the printer, or the printer cannot be reached.
  std::pair<int, int> GetPaperDimensions(PaperDriver& driver, const std::string& printer,
                                         short code) const;
};

// The sides a paper may have to be a page, 0.1 mm: from 10 mm (more than a
// printer's unprintable edges, with room for text between them) to 200
// inches (the largest page a PDF holds).
inline constexpr int kSmallestPageSide = 100;
inline constexpr int kLargestPageSide = 50800;
bool CanBePage(int width, int height);

// Why the job's custom paper cannot be a page, naming its size; empty when
// it can, or when the paper is not a custom size.
std::string PaperRefusal(const CPageSize& page);

// What a document writer (PDF, RTF) takes besides the job and the page.
struct DocumentWriteOptions {
  // A configured folder that in-band pictures may also come from (besides
  // the input's own folder).
  std::string pictureFolder;
  // Paper sizes for m_page; none: the standard paper list.
  PaperDriver* paperDriver = nullptr;
};

}  // namespace tiskalo
