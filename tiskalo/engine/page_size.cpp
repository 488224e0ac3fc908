// page_size.cpp - paper lists, default paper and paper dimensions.
#include "tiskalo/engine/page_size.h"

namespace tiskalo {

const std::vector<PaperInfo>& StandardPapers() {
  // Built once on first use and never changed. `FindStandardPaper` can therefore return pointers
  // into it that stay valid.
  static const std::vector<PaperInfo> papers = {
      {1, "Letter", 2159, 2794},
      {2, "Letter Small", 2159, 2794},
      {3, "Tabloid", 2794, 4318},
      {4, "Ledger", 4318, 2794},
      {5, "Legal", 2159, 3556},
      {6, "Statement", 1397, 2159},
      {7, "Executive", 1842, 2667},
      {8, "A3", 2970, 4200},
      {9, "A4", 2100, 2970},
      {10, "A4 Small", 2100, 2970},
      {11, "A5", 1480, 2100},
      {12, "B4 (JIS)", 2570, 3640},
      {13, "B5 (JIS)", 1820, 2570},
      {14, "Folio", 2159, 3302},
      {15, "Quarto", 2150, 2750},
      {16, "10x14", 2540, 3556},
      {17, "11x17", 2794, 4318},
      {18, "Note", 2159, 2794},
      {19, "Envelope #9", 984, 2254},
      {20, "Envelope #10", 1048, 2413},
      {21, "Envelope #11", 1143, 2635},
      {22, "Envelope #12", 1207, 2794},
      {23, "Envelope #14", 1270, 2921},
      {24, "C size sheet", 4318, 5588},
      {25, "D size sheet", 5588, 8636},
      {26, "E size sheet", 8636, 11176},
      {27, "Envelope DL", 1100, 2200},
      {28, "Envelope C5", 1620, 2290},
      {29, "Envelope C3", 3240, 4580},
      {30, "Envelope C4", 2290, 3240},
      {31, "Envelope C6", 1140, 1620},
      {32, "Envelope C65", 1140, 2290},
      {33, "Envelope B4", 2500, 3530},
      {34, "Envelope B5", 1760, 2500},
      {35, "Envelope B6", 1760, 1250},
      {36, "Envelope", 1100, 2300},
      {37, "Envelope Monarch", 984, 1905},
      {38, "6 3/4 Envelope", 921, 1651},
      {39, "US Std Fanfold", 3778, 2794},
      {40, "German Std Fanfold", 2159, 3048},
      {41, "German Legal Fanfold", 2159, 3302},
  };
  return papers;
}

const PaperInfo* FindStandardPaper(short code) {
  // A linear search by code. It returns the first match, or nullptr for a code not in the list,
  // such as 0 or 9999.
  for (const auto& p : StandardPapers())
    if (p.code == code) return &p;
  return nullptr;
}

// The printer name is ignored: every printer gets the same standard list, in the same order as the
// codes and sizes.
std::vector<std::string> StandardPaperDriver::PaperNames(const std::string&) {
  std::vector<std::string> names;
  for (const auto& p : StandardPapers()) names.emplace_back(p.name);
  return names;
}

std::vector<short> StandardPaperDriver::PaperCodes(const std::string&) {
  std::vector<short> codes;
  for (const auto& p : StandardPapers()) codes.push_back(p.code);
  return codes;
}

std::vector<std::pair<int, int>> StandardPaperDriver::PaperSizes(const std::string&) {
  std::vector<std::pair<int, int>> sizes;
  for (const auto& p : StandardPapers()) sizes.emplace_back(p.width, p.height);
  return sizes;
}

std::optional<short> StandardPaperDriver::DefaultPaperCode(const std::string&) {
  return defaultPaper_;
}

namespace {
std::string ResolvePrinter(PaperDriver& driver, const std::string& printer) {
  // An empty printer name stands for the driver's default printer.
  return printer.empty() ? driver.DefaultPrinter() : printer;
}
}  // namespace

void CPageSize::FillPaperCombo(const std::function<void(int)>& postToOwner, PaperList& list,
                               PaperDriver& driver, const std::string& printer, short code) {
  // The list is cleared before the early return, so a printer without papers leaves it empty.
  list.ResetContent();
  std::string name = ResolvePrinter(driver, printer);
  std::vector<std::string> names = driver.PaperNames(name);
  std::vector<short> codes = driver.PaperCodes(name);
  // Names and codes are matched by index, so lists of different lengths are treated as unusable.
  if (names.empty() || names.size() != codes.size()) return;  // nothing to list, no notice
  {
    short d = GetDefaultPaper(driver, name);
    // For example, code 0 with A4 as the default selects the entry with code 9.
    short wanted = code != kPaperDefault ? code : d;
    for (std::size_t i = 0; i < names.size(); ++i) {
      int index = list.AddString(names[i].substr(0, 63));  // driver names hold 64 bytes
      // The default paper's entry stores 0 even when it was asked for by its own code. Choosing
      // that entry then keeps the job on the printer's default paper.
      list.SetItemData(index, codes[i] == d ? kPaperDefault : codes[i]);
      // If the wanted code is not listed, nothing is selected. If it is listed twice, the later
      // entry stays selected.
      if (codes[i] == wanted) list.SetCurSel(index);
    }
  }
  if (postToOwner) postToOwner(kMsgPaperListFilled);
}

short CPageSize::GetDefaultPaper(PaperDriver& driver, const std::string& printer) {
  // A default that cannot be read becomes 0. `FillPaperCombo` then marks no entry as the default,
  // and `GetPaperDimensions` falls back to the custom size unless the driver lists code 0.
  return driver.DefaultPaperCode(ResolvePrinter(driver, printer)).value_or(kPaperDefault);
}

std::pair<int, int> CPageSize::GetPaperDimensions(PaperDriver& driver,
                                                  const std::string& printer,
                                                  short code) const {
  // The custom size is both the answer for 9999 and the fallback for every failed lookup.
  std::pair<int, int> result{m_nCustomWidth, m_nCustomHeight};
  if (code == kPaperCustom) return result;
  std::string name = ResolvePrinter(driver, printer);
  std::vector<short> codes = driver.PaperCodes(name);
  std::vector<std::pair<int, int>> sizes = driver.PaperSizes(name);
  // Codes and sizes are matched by index. With StandardPaperDriver, code 9 gives {2100, 2970}.
  if (codes.empty() || codes.size() != sizes.size()) return result;
  if (code == kPaperDefault) code = GetDefaultPaper(driver, name);
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i] == code) return sizes[i];
  return result;
}

bool CanBePage(int width, int height) {
  // Both bounds are inclusive: 100 and 50800 pass, while 99 and 50801 fail.
  auto fits = [](int side) { return side >= kSmallestPageSide && side <= kLargestPageSide; };
  return fits(width) && fits(height);
}

std::string PaperRefusal(const CPageSize& page) {
  // Only a custom paper can be refused. For example, a custom size of 50x3000 yields "Paper size
  // 50x3000 cannot be a page: ...".
  if (page.m_nPaper != kPaperCustom || CanBePage(page.m_nCustomWidth, page.m_nCustomHeight)) return {};
  return "Paper size " + std::to_string(page.m_nCustomWidth) + "x" + std::to_string(page.m_nCustomHeight) +
         " cannot be a page: /PAGE takes the width and the height in tenths of a millimetre, each from " +
         std::to_string(kSmallestPageSide) + " to " + std::to_string(kLargestPageSide);
}

}  // namespace tiskalo
