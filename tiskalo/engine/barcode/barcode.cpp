// barcode.cpp - data rules, check characters and bar patterns of ten symbologies.
#include "tiskalo/engine/barcode/barcode.h"

#include <algorithm>
#include <cstring>

namespace tiskalo {
namespace {

// EAN/UPC digit patterns, 7 modules: L (odd), G (even); R is L inverted.
constexpr const char* kEanL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// Only EAN-13 (via kEan13Parity) and UPC-E (via kUpcEParity) pick from this table. Right-hand
// digits have no table of their own: they reuse kEanL drawn with inverted modules.
constexpr const char* kEanG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                   "0111001", "0000101", "0010001", "0001001", "0010111"};
// EAN-13 parity of digits 2-7 by the first digit (G = even).
constexpr const char* kEan13Parity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                          "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
// UPC-E parity by check digit for number system 0 (E = even); system 1 inverted.
constexpr const char* kUpcEParity[10] = {"EEEOOO", "EEOEOO", "EEOOEO", "EEOOOE", "EOEEOO",
                                         "EOOEEO", "EOOOEE", "EOEOEO", "EOEOOE", "EOOEOE"};
// Interleaved 2 of 5, 5 elements (N narrow, W wide).
constexpr const char* k25[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                 "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

// The position of a character in this string is its value. It indexes the kCode39 and kCode93
// patterns, drives the mod-43 check in Prepare, and is also where FullAscii93's letters are looked
// up, so the order must not change.
constexpr char kCode39Set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
// Code 39, 9 elements bar first; index as kCode39Set, then "*".
constexpr const char* kCode39[44] = {
    "NNNWWNWNN", "WNNWNNNNW", "NNWWNNNNW", "WNWWNNNNN", "NNNWWNNNW", "WNNWWNNNN", "NNWWWNNNN",
    "NNNWNNWNW", "WNNWNNWNN", "NNWWNNWNN", "WNNNNWNNW", "NNWNNWNNW", "WNWNNWNNN", "NNNNWWNNW",
    "WNNNWWNNN", "NNWNWWNNN", "NNNNNWWNW", "WNNNNWWNN", "NNWNNWWNN", "NNNNWWWNN", "WNNNNNNWW",
    "NNWNNNNWW", "WNWNNNNWN", "NNNNWNNWW", "WNNNWNNWN", "NNWNWNNWN", "NNNNNNWWW", "WNNNNNWWN",
    "NNWNNNWWN", "NNNNWNWWN", "WWNNNNNNW", "NWWNNNNNW", "WWWNNNNNN", "NWNNWNNNW", "WWNNWNNNN",
    "NWWNWNNNN", "NWNNNNWNW", "WWNNNNWNN", "NWWNNNWNN", "NWNWNWNNN", "NWNWNNNWN", "NWNNNWNWN",
    "NNNWNWNWN", "NWNNWNWNN"};

// Code 128 element widths, bar first; 106 is the stop.
constexpr const char* kCode128[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

// Code 93 element widths (bar first) of values 0-47: the 43 characters of
// kCode39Set, the shifts ($) (%) (/) (+), and "*".
constexpr const char* kCode93[48] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211",
    "141111", "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212",
    "112311", "122112", "132111", "111123", "111222", "111321", "121122", "131121", "212112",
    "212211", "211122", "211221", "221121", "222111", "112122", "112221", "122121", "123111",
    "121131", "311112", "311211", "321111", "112131", "113121", "211131", "121221", "312111",
    "311121", "122211", "111141"};
// These Code 93 values follow the 43 set characters. Code93Shown relies on 43 to 46 being in the
// order $ % / +, and 47 is the start/stop.
constexpr int kShiftDollar = 43, kShiftPercent = 44, kShiftSlash = 45, kShiftPlus = 46,
              kStar93 = 47;

// The order must match the rows of kCodabar. Prepare upper-cases a to d before looking them up
// here.
constexpr char kCodabarSet[] = "0123456789-$:/.+ABCD";
// Codabar, 7 elements bar first, 1 = wide.
constexpr const char* kCodabar[20] = {
    "0000011", "0000110", "0001001", "1100000", "0010010", "1000010", "0100001",
    "0100100", "0110000", "1001000", "0001100", "0011000", "1000101", "1010001",
    "1010100", "0010101", "0011010", "0101001", "0001011", "0001110"};

// POSTNET: 1 = tall bar.
constexpr const char* kPostnet[10] = {"11000", "00011", "00101", "00110", "01001",
                                      "01010", "01100", "10001", "10010", "10100"};

// Returns the index of c in the set, or -1. The zero test is needed because strchr also finds the
// terminating NUL, which would otherwise give the set's length as an index.
int IndexIn(const char* set, char c) {
  if (c == 0) return -1;
  const char* p = std::strchr(set, c);
  return p ? static_cast<int>(p - set) : -1;
}

// Code 93 full ASCII: the shift and letter for a byte outside the set.
bool FullAscii93(unsigned char b, int& shift, char& letter) {
  // Each branch gives one byte a shift value and a letter. For example, 97 ('a') becomes
  // kShiftPlus with 'A', and 1 becomes kShiftDollar with 'A'. Prepare only calls this for bytes
  // outside kCode39Set. Bytes above 127 return false and are dropped.
  if (b == 0) { shift = kShiftPercent; letter = 'U'; }
  else if (b <= 26) { shift = kShiftDollar; letter = static_cast<char>('A' + b - 1); }
  else if (b <= 31) { shift = kShiftPercent; letter = static_cast<char>('A' + b - 27); }
  else if (b >= 33 && b <= 44) { shift = kShiftSlash; letter = static_cast<char>('A' + b - 33); }
  else if (b == 58) { shift = kShiftSlash; letter = 'Z'; }
  else if (b >= 59 && b <= 63) { shift = kShiftPercent; letter = static_cast<char>('F' + b - 59); }
  else if (b == 64) { shift = kShiftPercent; letter = 'V'; }
  else if (b >= 91 && b <= 95) { shift = kShiftPercent; letter = static_cast<char>('K' + b - 91); }
  else if (b == 96) { shift = kShiftPercent; letter = 'W'; }
  else if (b >= 97 && b <= 122) { shift = kShiftPlus; letter = static_cast<char>('A' + b - 97); }
  else if (b >= 123 && b <= 127) { shift = kShiftPercent; letter = static_cast<char>('P' + b - 123); }
  else return false;
  return true;
}

// The mod-10 check digit of the digits, weighted 3, 1, 3 ... from the right.
int CheckDigit(const std::vector<int>& d) {
  // The weight w = 4 - w alternates 3 and 1, starting at the rightmost digit. For 1,2,3,4,5,6,7
  // the sum is 7·3+6+5·3+4+3·3+2+1·3 = 60, giving check digit 0. The outer % 10 turns a multiple
  // of ten into 0 rather than 10.
  int sum = 0, w = 3;
  for (auto it = d.rbegin(); it != d.rend(); ++it, w = 4 - w) sum += *it * w;
  return (10 - sum % 10) % 10;
}

// The check digit of a UPC-E symbol (number system and six digits): that of
// the UPC-A number the symbol stands for.
int UpcECheckDigit(const std::vector<int>& d) {
  // Needs seven entries, which Prepare always supplies through DigitsOnly(7). The last digit
  // chooses how the five middle digits spread over the eleven-digit UPC-A body. For example,
  // 0,1,2,3,4,5 with last digit 3 expands to 0,1,2,3,0,0,0,0,0,4,5.
  const int s = d[0], d1 = d[1], d2 = d[2], d3 = d[3], d4 = d[4], d5 = d[5], d6 = d[6];
  std::vector<int> a;
  if (d6 <= 2)
    a = {s, d1, d2, d6, 0, 0, 0, 0, d3, d4, d5};
  else if (d6 == 3)
    a = {s, d1, d2, d3, 0, 0, 0, 0, 0, d4, d5};
  else if (d6 == 4)
    a = {s, d1, d2, d3, d4, 0, 0, 0, 0, 0, d5};
  else
    a = {s, d1, d2, d3, d4, d5, 0, 0, 0, 0, d6};
  return CheckDigit(a);
}

// A Code 93 value as the text line shows it; the four shifts in brackets.
std::string Code93Shown(int v) {
  // Values 0 to 42 show their set character, 43 to 46 show as "($)", "(%)", "(/)" or "(+)", and
  // anything higher shows as "*".
  if (v < 43) return std::string(1, kCode39Set[v]);
  if (v < kStar93) return std::string("(") + "$%/+"[v - 43] + ")";
  return "*";
}

}  // namespace

// ---- parsing -------------------------------------------------------------------

int CBarcode::Parse(std::string_view block, int ninePin) {
  // Header bytes: 0 is the symbology, 1 the module width, 3 and 4 the height, 5 the flags; byte 2
  // is not read. Data starts at byte 6 and is capped at 256 bytes. A block of six bytes or fewer
  // holds no data and is rejected.
  if (block.size() <= 6) return 0;
  auto byte = [&](std::size_t i) { return static_cast<int>(static_cast<std::uint8_t>(block[i])); };
  int k = byte(0);
  // Both a digit character and a raw number are accepted, so '3' and 3 both mean symbology 3.
  // Values of 10 and above are refused.
  if (k >= '0' && k <= '9') k -= '0';
  if (k >= 10) return 0;
  int m = byte(1);
  if (m >= '0' && m <= '9') m -= '0';
  symbology_ = k;
  // The cap at 5 keeps module_ inside DrawText's six-entry kTextHeight table.
  module_ = std::min(m, 5);
  // A high byte of 26 or more is ignored. Otherwise the height is low + 256·high, so bytes 44 and
  // 1 give 300.
  int vh = byte(4) >= 26 ? 0 : byte(4);
  height_ = byte(3) + 256 * vh;
  flags_ = byte(5);
  ninePin_ = ninePin;
  data_ = block.substr(6, 256);
  return 1;
}

// The width is in thousandths of an inch: module × modules × 1000 / dpi. An EAN-13 symbol (95
// modules) at module 2 on the 180 dpi head gives 2·95·1000/180 = 1055.
int CBarcode::WidthThousandths() const { return module_ * modules_ * 1000 / (ninePin_ ? 120 : 180); }

int CBarcode::HeightThousandths() const {
  // POSTNET always has a fixed height and ignores the header bytes. Other kinds convert dots at 72
  // or 180 dpi, so a height of 90 at 180 dpi gives 500.
  if (Kind() == Symbology::Postnet) return 120;
  return height_ * 1000 / (ninePin_ ? 72 : 180);
}

// Always returns exactly count entries. Missing positions and non-digits become 0 and extra data
// is ignored, so "12a" with count 5 gives 1,2,0,0,0.
std::vector<int> CBarcode::DigitsOnly(int count) const {
  std::vector<int> d(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count && i < static_cast<int>(data_.size()); ++i) {
    char c = data_[static_cast<std::size_t>(i)];
    d[static_cast<std::size_t>(i)] = c >= '0' && c <= '9' ? c - '0' : 0;
  }
  return d;
}

// Flag bit 3 turns this off. Otherwise a '*' is added at each end that lacks one. The size test
// makes a lone "*" get a second star instead of serving as both ends.
void CBarcode::AddStartStop() {
  if (flags_ & 8) return;
  if (data_.empty() || data_.front() != '*') data_.insert(data_.begin(), '*');
  if (data_.size() < 2 || data_.back() != '*') data_ += '*';
}

// ---- preparing -----------------------------------------------------------------

int CBarcode::Prepare() {
  // All derived state is rebuilt on each call. POSTNET gets two rows (tall pattern and full bars);
  // every other kind gets one.
  digits_.clear();
  values_.clear();
  text_.clear();
  rows_.assign(Kind() == Symbology::Postnet ? 2 : 1, {});
  const bool check = flags_ & 1;
  auto digitText = [&] {
    for (int d : digits_) text_ += static_cast<char>('0' + d);
  };
  switch (Kind()) {
    case Symbology::Ean13:
    case Symbology::UpcA: {
      // UPC-A is encoded as EAN-13 with a leading 0, so digits_ and text_ hold 13 digits. The
      // leading zero adds nothing to the check sum, and DrawText drops it from the text.
      if (Kind() == Symbology::UpcA) {
        digits_ = DigitsOnly(11);
        digits_.insert(digits_.begin(), 0);
      } else {
        digits_ = DigitsOnly(12);
      }
      digits_.push_back(CheckDigit(digits_));
      digitText();
      EncodeEan13();
      break;
    }
    case Symbology::Ean8: {
      digits_ = DigitsOnly(7);
      digits_.push_back(CheckDigit(digits_));
      digitText();
      EncodeEan8();
      break;
    }
    case Symbology::Interleaved25: {
      int n = 0;
      for (char c : data_)
        if (c >= '0' && c <= '9') digits_.push_back(c - '0'), ++n;
      // Digits are encoded in pairs, so a leading 0 makes the count even once the check digit is
      // included. For example, "123" with a check stays as it is, while without a check it becomes
      // 0123.
      if ((n + (check ? 1 : 0)) % 2) digits_.insert(digits_.begin(), 0);
      if (check) digits_.push_back(CheckDigit(digits_));
      // This is reached only when the data has no digits and no check digit is asked for. The zero
      // return makes Draw skip the symbol.
      if (digits_.empty()) return modules_ = 0;
      digitText();
      EncodeInterleaved25();
      break;
    }
    case Symbology::UpcE: {
      // With flag bit 0 the check digit is computed from seven digits;
      // without it the data's eighth digit is taken as it is.
      digits_ = DigitsOnly(check ? 7 : 8);
      // The number system can only be 0 or 1; any other first digit is treated as 0.
      if (digits_[0] > 1) digits_[0] = 0;
      if (check) digits_.push_back(UpcECheckDigit(digits_));
      digitText();
      // Without the check flag, digits_[7] is the data's own eighth digit (0 when absent), and
      // EncodeUpcE uses it as the parity index.
      EncodeUpcE();
      break;
    }
    case Symbology::Code39: {
      std::string kept;
      for (char c : data_) {
        // Lower-case letters are upper-cased, and anything neither in the set nor '*' is dropped.
        char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        if (IndexIn(kCode39Set, u) >= 0 || u == '*') kept += u;
      }
      data_ = kept;
      AddStartStop();
      // Stars have no index in kCode39Set, so start and stop do not count. For "*AB*" the sum is
      // 10+11 = 21, giving 'L' and the result "*ABL*". The check character goes before a closing
      // star when there is one.
      if (check) {
        int sum = 0;
        for (char c : data_)
          if (int v = IndexIn(kCode39Set, c); v >= 0) sum += v;
        char cc = kCode39Set[sum % 43];
        if (!data_.empty() && data_.back() == '*' && data_.size() > 1)
          data_.insert(data_.end() - 1, cc);
        else
          data_ += cc;
      }
      if (data_.empty()) return modules_ = 0;
      text_ = data_;
      EncodeCode39();
      break;
    }
    case Symbology::Code128: {
      std::string kept;
      for (char c : data_)
        if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127) kept += c;
      if (kept.empty()) return modules_ = 0;
      text_ = kept;
      // Pairs of digits from the end go to code set C, the rest to set B.
      std::vector<std::pair<bool, int>> symbols;  // (set C, value)
      // Scanning from the end pairs digits right to left, so an odd run leaves its first digit in
      // set B. For "A123", "23" goes to set C, then '1' (17) and 'A' (33) go to set B.
      for (int i = static_cast<int>(kept.size()) - 1; i >= 0;) {
        auto digit = [&](int k) { return kept[static_cast<std::size_t>(k)] >= '0' && kept[static_cast<std::size_t>(k)] <= '9'; };
        if (i >= 1 && digit(i) && digit(i - 1)) {
          symbols.push_back({true, (kept[static_cast<std::size_t>(i - 1)] - '0') * 10 + kept[static_cast<std::size_t>(i)] - '0'});
          i -= 2;
        } else {
          symbols.push_back({false, static_cast<unsigned char>(kept[static_cast<std::size_t>(i)]) - 32});
          i -= 1;
        }
      }
      std::reverse(symbols.begin(), symbols.end());
      // The start symbol follows the first symbol's set: 105 for set C, 104 for set B. A switch
      // code (99 to C, 100 to B) is inserted wherever the set changes. "A123" becomes 104, 33, 17,
      // 99, 23.
      bool setC = symbols.front().first;
      values_.push_back(setC ? 105 : 104);
      for (auto [c, v] : symbols) {
        if (c != setC) {
          values_.push_back(c ? 99 : 100);
          setC = c;
        }
        values_.push_back(v);
      }
      // The check symbol is part of every readable Code 128 symbol.
      long sum = values_[0];
      // The start value has weight 1 and each later value is weighted by its position. For "A123"
      // the sum is 104+33+34+297+92 = 560, and 560 % 103 = 45. The stop is added later by
      // EncodeCode128, not here.
      for (std::size_t i = 1; i < values_.size(); ++i) sum += static_cast<long>(i) * values_[i];
      values_.push_back(static_cast<int>(sum % 103));
      EncodeCode128();
      break;
    }
    case Symbology::Postnet: {
      // The digit count follows the data size: up to 6 bytes gives 5 digits, up to 10 gives 9, and
      // otherwise 11. The appended digit brings the digit sum to a multiple of ten, so 12345 (sum
      // 15) gets 5.
      int n = data_.size() <= 6 ? 5 : data_.size() <= 10 ? 9 : 11;
      digits_ = DigitsOnly(n);
      int sum = 0;
      for (int d : digits_) sum += d;
      digits_.push_back((10 - sum % 10) % 10);
      EncodePostnet();
      break;
    }
    case Symbology::Code93: {
      // Unless flag bit 3 is set, stars at the data's ends are stripped here. Value 47 is then
      // wrapped around the values only after C and K, so it never enters them.
      bool start = !(flags_ & 8);
      std::string body = data_;
      if (start) {
        if (!body.empty() && body.front() == '*') body.erase(body.begin());
        if (!body.empty() && body.back() == '*') body.pop_back();
      }
      for (char c : body) {
        if (int v = IndexIn(kCode39Set, c); v >= 0) {
          values_.push_back(v);
        } else {
          int shift;
          char letter;
          // A byte with neither a set value nor a shift is dropped from both the bars and the
          // text.
          if (!FullAscii93(static_cast<unsigned char>(c), shift, letter)) continue;
          values_.push_back(shift);
          values_.push_back(IndexIn(kCode39Set, letter));
        }
        text_ += c;
      }
      // C and K belong to every Code 93 symbol (readers check them); flag
      // bit 0 only shows them in the text line.
      int c = 0, k = 0, w = 1;
      // C weights run 1 to 20 from the right and repeat; K weights run 1 to 15 and include C. For
      // "AB" (10, 11), C = 11+20 = 31 and K = 31+22+30 = 83, and 83 % 47 = 36.
      for (auto it = values_.rbegin(); it != values_.rend(); ++it, w = w % 20 + 1) c += *it * w;
      values_.push_back(c % 47);
      w = 1;
      for (auto it = values_.rbegin(); it != values_.rend(); ++it, w = w % 15 + 1) k += *it * w;
      values_.push_back(k % 47);
      // The last two values are C and K, shown through Code93Shown.
      if (check)
        for (std::size_t i = values_.size() - 2; i < values_.size(); ++i) text_ += Code93Shown(values_[i]);
      if (start) {
        values_.insert(values_.begin(), kStar93);
        values_.push_back(kStar93);
        text_ = "*" + text_ + "*";
      }
      if (values_.empty()) return modules_ = 0;
      EncodeCode93();
      break;
    }
    case Symbology::Codabar: {
      std::string kept;
      for (char c : data_) {
        // Lower-case a to d are upper-cased and anything outside kCodabarSet is dropped. No start
        // or stop is added, so the data must bring its own.
        char u = c >= 'a' && c <= 'd' ? static_cast<char>(c - 32) : c;
        if (IndexIn(kCodabarSet, u) >= 0) kept += u;
      }
      data_ = kept;
      if (data_.empty()) return modules_ = 0;
      text_ = data_;
      EncodeCodabar();
      break;
    }
  }
  // modules_ is the length of the last row. Picture reads modules_ entries from every row, so the
  // POSTNET row 0 is sized to match row 1.
  modules_ = static_cast<int>(rows_.back().size());
  if (rows_.size() == 2) rows_[0].resize(rows_[1].size());
  return modules_;
}

// ---- patterns ------------------------------------------------------------------

void CBarcode::Bars(std::string_view pattern, bool inverted) {
  // A '1' is a bar. The inverted flag flips each module, which turns the L patterns into
  // right-hand patterns.
  for (char c : pattern) rows_.back().push_back((c == '1') != inverted);
}

// Each digit is a run length in modules, alternating bar and space. For example, "212222" gives 11
// modules.
void CBarcode::Widths(std::string_view widths, bool barFirst) {
  bool bar = barFirst;
  for (char w : widths) {
    for (int i = 0; i < w - '0'; ++i) rows_.back().push_back(bar);
    bar = !bar;
  }
}

// A wide element is three modules and a narrow one is one. Both 'W' and '1' mean wide, so the Code
// 39 (N/W) and Codabar (0/1) tables share this. The gap adds the spaces between characters.
void CBarcode::Wide(std::string_view nw, int gap) {
  bool bar = true;
  for (char e : nw) {
    for (int i = 0; i < (e == 'W' || e == '1' ? 3 : 1); ++i) rows_.back().push_back(bar);
    bar = !bar;
  }
  for (int i = 0; i < gap; ++i) rows_.back().push_back(false);
}

void CBarcode::EncodeEan13() {
  Bars("101");
  // The first digit has no bars of its own; it only chooses the L/G mix of digits 2 to 7.
  const char* parity = kEan13Parity[digits_[0]];
  for (int i = 1; i <= 6; ++i)
    Bars(parity[i - 1] == 'G' ? kEanG[digits_[static_cast<std::size_t>(i)]]
                              : kEanL[digits_[static_cast<std::size_t>(i)]]);
  Bars("01010");
  for (int i = 7; i <= 12; ++i) Bars(kEanL[digits_[static_cast<std::size_t>(i)]], true);
  Bars("101");
}

void CBarcode::EncodeEan8() {
  Bars("101");
  for (int i = 0; i < 4; ++i) Bars(kEanL[digits_[static_cast<std::size_t>(i)]]);
  Bars("01010");
  for (int i = 4; i < 8; ++i) Bars(kEanL[digits_[static_cast<std::size_t>(i)]], true);
  Bars("101");
}

void CBarcode::EncodeInterleaved25() {
  Bars("1010");
  // The first digit of each pair is drawn in the bars and the second in the spaces between them,
  // element by element.
  for (std::size_t i = 0; i + 1 < digits_.size(); i += 2) {
    const char* bars = k25[digits_[i]];
    const char* spaces = k25[digits_[i + 1]];
    for (int e = 0; e < 5; ++e) {
      Bars(bars[e] == 'W' ? "111" : "1");
      Bars(spaces[e] == 'W' ? "000" : "0");
    }
  }
  Bars("11101");
}

void CBarcode::EncodeUpcE() {
  Bars("101");
  // The parity comes from digits_[7], and number system 1 flips each choice. UPC-E then ends with
  // the 010101 guard and has no middle guard.
  const char* parity = kUpcEParity[digits_[7]];
  for (int i = 1; i <= 6; ++i) {
    bool even = parity[i - 1] == 'E';
    if (digits_[0] == 1) even = !even;
    Bars(even ? kEanG[digits_[static_cast<std::size_t>(i)]]
              : kEanL[digits_[static_cast<std::size_t>(i)]]);
  }
  Bars("010101");
}

void CBarcode::EncodeCode39() {
  for (char c : data_) {
    // '*' uses index 43, the pattern right after the 43 set characters.
    int v = c == '*' ? 43 : IndexIn(kCode39Set, c);
    if (v >= 0) Wide(kCode39[v], 1);
  }
}

void CBarcode::EncodeCode128() {
  for (int v : values_) Widths(kCode128[v]);
  // Entry 106 is the seven-width stop pattern, added after the check symbol.
  Widths(kCode128[106]);
}

void CBarcode::EncodePostnet() {
  // Every bar takes one module plus a space in both rows. Row 1 always holds a bar, while row 0
  // has one only for tall bars. The frame bars at both ends are tall.
  auto bar = [&](bool tall) {
    rows_[0].push_back(tall);
    rows_[0].push_back(false);
    rows_[1].push_back(true);
    rows_[1].push_back(false);
  };
  bar(true);
  for (int d : digits_)
    for (int i = 0; i < 5; ++i) bar(kPostnet[d][i] == '1');
  bar(true);
}

void CBarcode::EncodeCode93() {
  for (int v : values_) Widths(kCode93[v]);
  Bars("1");  // termination bar
}

void CBarcode::EncodeCodabar() {
  // Prepare keeps only characters found in kCodabarSet, so this index is never -1.
  for (char c : data_) Wide(kCodabar[IndexIn(kCodabarSet, c)], 1);
}

// ---- drawing on a printer ------------------------------------------------------

platform::Bitmap CBarcode::Picture() const {
  // Modules are packed eight per byte with the leftmost in the high bit, so module m sets bit 0x80
  // >> (m % 8) of byte m / 8 in its row.
  platform::Bitmap bmp = platform::Bitmap::mono(modules_, static_cast<int>(rows_.size()));
  for (std::size_t r = 0; r < rows_.size(); ++r)
    for (int m = 0; m < modules_; ++m)
      if (rows_[r][static_cast<std::size_t>(m)])
        bmp.pixels[r * static_cast<std::size_t>(bmp.stride) + static_cast<std::size_t>(m / 8)] |=
            static_cast<std::uint8_t>(0x80 >> (m % 8));
  return bmp;
}

bool CBarcode::Draw(platform::Device& dc, int x, int y) {
  // Nothing is drawn when Prepare yields no modules. The height is passed negated, while DrawText
  // places its text at y - h and beyond.
  if (Prepare() <= 0) return false;
  const int w = WidthThousandths(), h = HeightThousandths();
  dc.stretchBitmap(x, y, w, -h, Picture(), platform::RasterOp::And);
  if (ShowsText() && Kind() != Symbology::Postnet) DrawText(dc, x, y, w, h);
  return true;
}

void CBarcode::DrawText(platform::Device& dc, int x, int y, int w, int h) {
  // Indexed by module_, which Parse caps at 5.
  static constexpr int kTextHeight[6] = {60, 60, 130, 160, 200, 240};
  platform::LogFont font;
  font.face = "Arial";
  font.height = kTextHeight[module_];
  font.width = 30 * module_;
  font.weight = 400;
  const platform::LogFont previous = dc.currentFont();
  dc.selectFont(font);
  dc.setTextAlign(platform::TextAlign::Centre);
  const int m = module_;
  const int top = y - h - (m + 1) * 20;          // text line below the bars
  // Unless flag bit 2 is set, the digits outside the guards (EAN-13's first digit, UPC's first and
  // last) are shifted half a font height from the line.
  const int lowered = (flags_ & 4) ? 0 : font.height / 2;
  // The text is centred on the midpoint of left and right; only that midpoint matters.
  auto put = [&](int left, int right, std::string_view t, bool outside) {
    dc.textOut((left + right) / 2, top - (outside ? lowered : 0), t);
  };
  std::string_view t = text_;
  switch (Kind()) {
    case Symbology::Ean13: {
      // The offsets are laid out for a width of 960 units, and s scales them to the real width w.
      const double s = (w + 1) / 960.0;
      put(x - 20 * m - 60, x - 20 * m, t.substr(0, 1), true);
      put(x + static_cast<int>(40 * s), x + static_cast<int>(460 * s), t.substr(1, 6), false);
      put(x + static_cast<int>(500 * s), x + static_cast<int>(920 * s), t.substr(7, 6), false);
      break;
    }
    case Symbology::UpcA: {
      const double s = (w + 1) / 960.0;
      // text_ holds the 13 EAN digits, and skipping the added zero leaves the twelve UPC-A digits.
      std::string_view upc = t.substr(1);  // the twelve UPC digits
      put(x - 20 * m - 60, x - 20 * m, upc.substr(0, 1), true);
      put(x + static_cast<int>(110 * s), x + static_cast<int>(460 * s), upc.substr(1, 5), false);
      put(x + static_cast<int>(500 * s), x + static_cast<int>(850 * s), upc.substr(6, 5), false);
      put(x + w + 20 * m, x + w + 20 * m + 60, upc.substr(11, 1), true);
      break;
    }
    case Symbology::Ean8: {
      const double s = (w + 1) / 670.0;
      put(x + static_cast<int>(40 * s), x + static_cast<int>(315 * s), t.substr(0, 4), false);
      put(x + static_cast<int>(355 * s), x + static_cast<int>(630 * s), t.substr(4, 4), false);
      break;
    }
    case Symbology::UpcE: {
      const double s = w / 510.0;
      put(x - 20 * m - 60, x - 20 * m, t.substr(0, 1), true);
      put(x + static_cast<int>(40 * s), x + static_cast<int>(460 * s), t.substr(1, 6), false);
      put(x + w + 20 * m, x + w + 20 * m + 60, t.substr(7, 1), true);
      break;
    }
    default:
      put(x, x + w, t, false);
      break;
  }
  dc.selectFont(previous);
}

// Returns false when the block does not parse or Prepare finds nothing to draw.
bool DrawBarcodeOnDevice(platform::Device& dc, std::string_view block, int ninePin, int x, int y) {
  CBarcode code;
  return code.Parse(block, ninePin) && code.Draw(dc, x, y);
}

}  // namespace tiskalo
