// mem_file.cpp - reading and writing saved-variable files byte by byte.
#include "zolt/core/platform/values/mem_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::memfile {

namespace {

// Every entry begins with a header of this size, and the value bytes follow it directly, so an
// entry's length is 32 plus the size its type implies.
constexpr std::size_t kHeaderSize = 32;
// The name field is 11 bytes wide, but header() copies at most 10 of them, so byte 10 stays NUL in
// everything this code writes.
constexpr std::size_t kNameBytes = 11;
constexpr std::size_t kMaxText = 65534;  // the length field counts the NUL: 65535 at most
// serialize appends this byte after the last entry. parse stops when it meets it where an entry
// would start, so any bytes after it are ignored.
constexpr char kEof = 0x1A;

// Appends the IEEE bits lowest byte first, so the output is little-endian whatever the host order.
// For example, 1.0 has the bits 0x3FF0000000000000 and is written as six zero bytes, then 0xF0,
// then 0x3F.
void putDouble(std::string& out, double v) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The reverse of putDouble: it walks from byte 7 down to byte 0, shifting left each time, so byte
// 0 ends up in the lowest 8 bits. The caller must pass at least 8 bytes; parse checks the size
// before calling.
double getDouble(std::string_view bytes) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return std::bit_cast<double>(bits);
}

// The header starts all zero, so bytes 12-15 and 18-31 stay 0. Only the low byte of byte16 and
// byte17 is kept. The high bit is set on the type letter, so 'C' (0x43) is stored as 0xC3.
std::string header(std::string_view name, char type, int byte16, int byte17) {
  std::string h(kHeaderSize, '\0');
  std::memcpy(h.data(), name.data(), std::min(name.size(), kNameBytes - 1));
  h[11] = static_cast<char>(static_cast<unsigned char>(type) | 0x80);
  h[16] = static_cast<char>(byte16 & 0xFF);
  h[17] = static_cast<char>(byte17 & 0xFF);
  return h;
}

// Width and decimals as stored for a number: a fixed width as it stands, a
// computed number with its display form.
void numberForm(const Value& v, int& width, int& decimals) {
  // For a computed number carrying 2 decimals, such as -1234.56, this gives 10 + 2 + 1 = 13 for
  // the width and 2 for the decimals.
  width = numfmt::displayWidth(v);
  decimals = numfmt::displayDecimals(v);
  // The clamps keep both values inside one header byte and keep the width at least 1. The clamp on
  // the width also keeps a stored width from reading back as 0, which parse treats as "no fixed
  // width".
  width = std::clamp(width, 1, 255);
  decimals = std::clamp(decimals, 0, 255);
}

// Stored names are identifiers; control bytes and blanks (the end mark 0x1A
// among them) would not read back.
bool storableName(std::string_view name) {
  // An empty name is refused both when writing, where the entry is skipped, and when reading,
  // where the file is rejected.
  if (name.empty()) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= 0x20) return false;
  return true;
}

// Sets the message and returns false, so callers can report a failure in a single return
// statement.
bool fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

}  // namespace

// Entries are written in list order. A variable whose key form is not a storable name, or whose
// type has no stored form, is skipped without an error. The end mark is always appended, so an
// empty list gives a one-byte file.
std::string serialize(const std::vector<Variable>& vars) {
  std::string out;
  for (const Variable& var : vars) {
    // The name is checked in the key form it will be stored in, so a name that could not read back
    // is dropped here instead of being written.
    const std::string name = variableKey(var.name);
    if (!storableName(name)) continue;
    const Value& v = var.value;
    switch (v.type()) {
      case ValueType::Character:
      case ValueType::Memo: {
        // The text is cut before the length is computed. A 4000-byte text gives a length of 4001 =
        // 0x0FA1, stored as 0xA1 in byte 16 and 0x0F in byte 17. A cut text gives 65535 = 0xFFFF.
        const std::string_view text = std::string_view(v.text()).substr(0, kMaxText);
        const int length = static_cast<int>(text.size()) + 1;
        out += header(name, 'C', length & 0xFF, length >> 8);
        out += text;
        out += '\0';
        break;
      }
      case ValueType::Number: {
        int width = 0, decimals = 0;
        numberForm(v, width, decimals);
        // For N, byte 16 holds the display width and byte 17 the decimals. The value itself is the
        // raw double, not the rounded display text.
        out += header(name, 'N', width, decimals);
        putDouble(out, v.num());
        break;
      }
      case ValueType::Date:
        // A date uses the fixed header bytes 1 and 0. The day number is stored as a double, so the
        // empty date is written as 0.0.
        out += header(name, 'D', 1, 0);
        putDouble(out, static_cast<double>(v.day()));
        break;
      case ValueType::Logical:
        out += header(name, 'L', 1, 0);
        // The value is one byte: 1 for true, 0 for false.
        out += static_cast<char>(v.flag() ? 1 : 0);
        break;
      default: break;  // nil and error values have no stored form
    }
  }
  out += kEof;
  return out;
}

// Entries are decoded one at a time and appended to `out` as soon as each is complete. On failure,
// `out` keeps those earlier entries and is not cleared. Reaching the end of the input, or a 0x1A
// where a header would start, ends the loop successfully.
bool parse(std::string_view bytes, std::vector<Variable>& out, std::string& error) {
  std::size_t pos = 0;
  while (pos < bytes.size() && bytes[pos] != kEof) {
    // The loop condition keeps pos below bytes.size(), so this subtraction cannot wrap.
    if (bytes.size() - pos < kHeaderSize) return fail(error, "saved-variable file cut short in an entry header");
    const std::string_view h = bytes.substr(pos, kHeaderSize);
    pos += kHeaderSize;
    // Byte 10 is never read, so a nonzero byte there is ignored. A name field of "LONGNAME10X"
    // reads as "LONGNAME10".
    std::string_view name = h.substr(0, kNameBytes - 1);  // byte 10 is always the end
    // find returns npos when no NUL is present, and min then keeps all 10 bytes.
    name = name.substr(0, std::min(name.find('\0'), name.size()));
    // Dropping the high bit lets both 0xC3 and a plain 'C' select text.
    const char type = static_cast<char>(static_cast<unsigned char>(h[11]) & 0x7F);
    const auto b16 = static_cast<unsigned char>(h[16]);
    const auto b17 = static_cast<unsigned char>(h[17]);

    std::size_t size = 0;
    switch (type) {
      // The length includes the stored NUL. For example, 0x02 and 0x01 give 2 + 256 = 258 bytes:
      // 257 characters and the NUL.
      case 'C': size = b16 + 256u * b17; break;
      case 'N':
      case 'D': size = 8; break;
      case 'L': size = 1; break;
      default: return fail(error, "saved-variable file has an unknown type in variable " + std::string(name));
    }
    // Checking the size before slicing guarantees that getDouble gets 8 bytes and that the logical
    // case has a data[0].
    if (bytes.size() - pos < size) return fail(error, "saved-variable file cut short in variable " + std::string(name));
    const std::string_view data = bytes.substr(pos, size);
    pos += size;

    // The name is checked only after the value has been sized, but any failure here still returns
    // before this entry is appended.
    if (!storableName(name)) return fail(error, "saved-variable file has a damaged variable name");
    // The name goes through variableKey like the names written by serialize; a stored "fox" comes
    // back as "FOX".
    Variable var{variableKey(name), Value()};
    switch (type) {
      case 'C': {
        std::string_view text = data;
        // Only one trailing NUL is removed. A text without a NUL is kept whole, and a length of 0
        // gives an empty text that is still a text value.
        if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
        var.value = Value::character(std::string(text));
        break;
      }
      case 'N': {
        const double num = getDouble(data);
        // A width that cannot hold the decimals is not a real width: keep only the decimals.
        const bool fixed = b16 > 0 && (b17 == 0 || b16 >= b17 + 2);
        // A width of 0, or a width too small to hold the point and the decimals, turns into -1
        // (computed) and keeps the decimals. Width 12 with 2 decimals stays fixed because 12 >= 4;
        // width 3 with 2 decimals does not. A computed number written as width 13 comes back with
        // fixed width 13.
        var.value = Value::number(num, fixed ? b16 : -1, b17);
        break;
      }
      case 'D': {
        const double day = getDouble(data);
        // Anything not finite, not positive, or past 9999-12-31 (day 5373484) becomes the empty
        // date 0. A fractional day is rounded to the nearest whole day.
        const bool sane = std::isfinite(day) && day > 0 && day < 5373485;  // up to 31.12.9999
        var.value = Value::date(sane ? static_cast<DayNumber>(std::lround(day)) : 0);
        break;
      }
      // Only 'L' reaches this point, because unknown types have already failed. Any nonzero byte
      // reads as true, so 0x02 is true.
      default: var.value = Value::logical(data[0] != 0); break;
    }
    out.push_back(std::move(var));
  }
  // Empty input also succeeds and adds nothing.
  return true;
}

std::filesystem::path withDefaultExtension(const std::filesystem::path& path) {
  // "a/zaglav" becomes "a/zaglav.mem", while "a/x.dat" and "a/ZAGLAV.MEM" are returned unchanged.
  // A path with no file name part is returned unchanged too.
  if (path.has_extension() || !path.has_filename()) return path;
  std::filesystem::path out = path;
  out += ".mem";
  return out;
}

// The whole file is read into memory first and then parsed. A parse error gets the file path
// appended to its message.
bool read(const std::filesystem::path& path, std::vector<Variable>& out, std::string& error) {
  const std::filesystem::path file = withDefaultExtension(path);
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(error, "cannot open " + file.string());
  // The extra parentheses around the first iterator make this a variable definition rather than a
  // function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only bad() counts as a read error here; reaching the end of the file is the normal way the
  // copy stops.
  if (in.bad()) return fail(error, "cannot read " + file.string());
  if (!parse(bytes, out, error)) {
    error += ": " + file.string();
    return false;
  }
  return true;
}

bool write(const std::filesystem::path& path, const std::vector<Variable>& vars, std::string& error) {
  const std::filesystem::path file = withDefaultExtension(path);
  std::filesystem::path temp = file;
  temp += ".tmp";
  {
    // The inner block closes the stream before the rename, so the rename only ever sees a
    // complete, flushed file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(error, "cannot create " + temp.string());
    const std::string bytes = serialize(vars);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close() flushes the buffer, so testing the stream afterwards catches failures in both the
    // write and the flush.
    out.close();
    if (!out) {
      std::error_code ignored;
      // Any failure to remove the temporary file is ignored, so the write error stays the reported
      // one.
      std::filesystem::remove(temp, ignored);
      return fail(error, "cannot write " + file.string());
    }
  }
  std::error_code ec;
  // std::filesystem::rename replaces an existing regular file at the target. If it fails, the
  // temporary file is removed and the old target is left as it was.
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail(error, "cannot replace " + file.string() + ": " + ec.message());
  }
  return true;
}

bool save(const std::filesystem::path& path, const Variables& vars, std::string_view mask, std::string& error) {
  std::vector<Variable> list;
  // "*" is passed on as an empty mask, which the header treats as "all". Names come in the order
  // namesLike returns them, and a name whose find() yields null is skipped.
  for (const std::string& name : vars.namesLike(mask == "*" ? std::string_view() : mask))
    if (const Value* v = vars.find(name)) list.push_back({name, *v});
  return write(path, list, error);
}

// The file is parsed completely into a list before the registry is touched. A missing or damaged
// file therefore returns false with `vars` unchanged, even without `additive`.
bool restore(const std::filesystem::path& path, Variables& vars, bool additive, std::string& error) {
  std::vector<Variable> list;
  if (!read(path, list, error)) return false;
  // Clearing happens only after a successful read, then each entry is assigned in file order.
  if (!additive) vars.clear();
  for (Variable& var : list) vars.assign(var.name, std::move(var.value));
  return true;
}

}  // namespace zolt::platform::memfile
