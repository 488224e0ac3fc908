// pdf_doc.h - CPDFDoc, the PDF 1.4 document model and its serialiser.
//
// Hands out object numbers, records each object's offset and writes the file
// strictly front to back through a PdfSink: header and catalog at Begin,
// content streams, page objects and pictures as they are finished, and at
// End the encoding, font descriptor, fonts, resources, pages tree and the
// cross-reference table. Object 1 is always the pages tree (written last),
// object 2 the catalog.
//
// Layout of a finished file:
//   %PDF-1.4 | 2: catalog | contents, pages, pictures ... | encoding |
//   [Windows-1250 encoding] | descriptor | per face: widths + 4 fonts (F<n>,
//   F<n>b, F<n>a, F<n>A) [+ F<n>e, F<n>E] | resources | 1: pages tree | xref |
//   trailer
//
// F<n> and F<n>b use the document's code table (bytes as the job's code page
// gives them); the twins F<n>a / F<n>A show bytes as Windows-1252 and, when
// asked for, F<n>e / F<n>E as Windows-1250: national letters replaced by a
// code of either page are shown whatever the job's page makes of that byte.
//
// Every face advances 600/1000 em per character: the page writer places text
// on a fixed grid, and the widths written must agree with those positions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tiskalo/engine/pdf/pdf_sink.h"

namespace tiskalo::pdf {

// Messages of the document (already translated by the caller's hook).
using PdfMessageHook = std::function<void(const std::string&)>;

class CPDFDoc {
 public:
  // Faces already added: name, font number n (names F<n>...), widths 32-255.
  class CPDFFontRecycler {
   public:
    struct Entry {
      std::string face;
      int number = 0;
      std::array<std::uint16_t, 224> widths{};
    };
    virtual ~CPDFFontRecycler() = default;
    const Entry* Find(const std::string& face) const;
    int Add(const std::string& face, const std::array<std::uint16_t, 224>& widths);
    const std::vector<Entry>& Entries() const { return entries_; }

   private:
    std::vector<Entry> entries_;
  };

  // Pictures already written: file name, XObject index, size, white columns.
  class CPDFImageRecycler {
   public:
    struct Entry {
      std::string file;
      int index = 0;
      int width = 0;
      int height = 0;
      int extraColumns = 0;  // BMP filler columns covered in white
    };
    virtual ~CPDFImageRecycler() = default;
    const Entry* Find(const std::string& file) const;
    void Add(Entry e) { entries_.push_back(std::move(e)); }

   private:
    std::vector<Entry> entries_;
  };

  // `message` shows picture and compression errors; none: they are dropped.
  explicit CPDFDoc(PdfMessageHook message = {});
  virtual ~CPDFDoc() = default;
  CPDFDoc(const CPDFDoc&) = delete;
  CPDFDoc& operator=(const CPDFDoc&) = delete;

  // Header and catalog (object 2). Must come first.
  void Begin(PdfSink& sink);
  // Records the current offset for the next object number and returns it.
  int NewObject();
  // NewObject, then "n 0 obj\n" body "\nendobj\n".
  int WriteObject(std::string_view body);
  void WriteRaw(std::string_view bytes);
  // Registers an image object; returns its index (names /I<index>).
  int AddXObject(int object);
  // Writes a 1-bit DeviceGray image (1 bits white) of packed rows and
  // registers it; returns its index.
  int WriteMonoImage(int width, int height, std::string_view rows);

  // Number of `face`, adding it on first use (the first face gets 1).
  int AddFont(const std::string& face, int fixedWidths);
  // The Croatian 7-bit set: @ [ \ ] ^ ` { | } ~ show as Ž Š Đ Ć Č ž š đ ć č.
  void PresetNationalSet99();
  // Adds the Windows-1250 twins F<n>e and F<n>E to every face.
  void UseWindows1250Twins() { windows1250Twins_ = true; }
  void SetUnicode(std::uint8_t byte, char32_t unicode) { unicode_[byte] = static_cast<char16_t>(unicode); }
  char16_t Unicode(std::uint8_t byte) const { return unicode_[byte]; }

  // Content stream and `copies` page objects sharing it (0 counts as 1). A
  // last page that is empty is not written. False when nothing was written.
  bool WritePage(std::string_view text, int width, int height, bool last, bool empty, int copies);

  // Writes the picture on first use and returns the operators drawing it at
  // (x, baseline y) with its top one line above the baseline, ending in a new
  // text object at the origin; empty when the file is not a usable picture.
  std::string PlaceImage(const std::string& file, float x, float y, int dpi, float lineSpacing);
  // Index of a 16 x 1 white picture, written once.
  int GetWhiteImage();

  std::string EncodingDictionary() const;
  // WinAnsi with the differences of Windows-1250.
  static std::string Windows1250Encoding();
  std::string XObjectResources() const;
  void WritePagesTree(int resources);
  void WriteXref();
  // Encoding, descriptor, fonts, resources, pages tree, xref. Exactly once.
  void End();

  int PageCount() const { return static_cast<int>(pageObjects_.size()); }
  bool WriteFailed() const { return writeFailed_; }

 private:
  void Message(const std::string& text) const {
    if (message_) message_(text);
  }
  bool WriteJpeg(std::string_view bytes, CPDFImageRecycler::Entry& e);
  bool WritePng(std::string_view bytes, CPDFImageRecycler::Entry& e);
  bool WriteBmp(std::string_view bytes, CPDFImageRecycler::Entry& e);
  // Writes an RGB palette; returns the indexed colour space on it.
  std::string WritePalette(std::string_view rgb);
  // An image XObject of data already in the form `filter` decodes.
  int WriteImage(int width, int height, int bits, std::string_view colourSpace,
                 std::string_view filter, std::string_view data);
  int WriteFlateImage(int width, int height, int bits, std::string_view colourSpace,
                      std::string_view data);

  PdfMessageHook message_;
  PdfSink* sink_ = nullptr;
  std::uint64_t position_ = 0;
  bool writeFailed_ = false;
  bool ended_ = false;
  CPDFImageRecycler images_;
  CPDFFontRecycler fonts_;
  int lastObject_ = 1;
  std::vector<std::uint64_t> offsets_{0};  // element k: object k + 1
  std::vector<int> pageObjects_;
  std::vector<int> xobjects_;
  int whiteImage_ = -1;
  bool windows1250Twins_ = false;
  std::array<char16_t, 256> unicode_{};
};

}  // namespace tiskalo::pdf
