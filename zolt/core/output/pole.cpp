// pole.cpp - pole display texts and big digits.
#include "zolt/core/output/pole.h"

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/output/letters.h"
#include "zolt/core/output/rules.h"
#include "zolt/core/platform/console/console.h"
#include "zolt/core/platform/expr/expr.h"
#include "zolt/core/platform/expr/transform.h"
#include "zolt/core/platform/forms/form.h"
#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/os/serial.h"
#include "zolt/core/platform/values/mem_file.h"
#include "zolt/core/platform/values/number_format.h"
#include "zolt/core/util.h"

namespace zolt::core {

namespace con = platform::console;
using platform::Value;

namespace {

platform::os::SerialPort* g_port = nullptr;

std::string first20(std::string_view s) {
  std::string out(s.substr(0, std::min<std::size_t>(s.size(), 20)));
  out.resize(20, ' ');
  return out;
}

// The bytes of an expression-text setting; nothing when it gives no text.
std::string setting(std::string_view name) {
  const std::string text = varText(name);
  if (trim(text).empty()) return {};
  Value v = platform::expr::evaluate(text, platform::forms::variablesResolver());
  return v.isText() ? v.text() : std::string();
}

void send(const std::string& bytes) {
  if (g_port && g_port->isOpen()) (void)g_port->write(bytes);
}

// Image name and width of a character of an amount.
struct BigDigit {
  const char* image;
  int width;
};
const BigDigit* bigDigit(char ch) {
  static const BigDigit digits[] = {{"NULA", 4},   {"JEDAN", 2}, {"DVA", 4},  {"TRI", 4},   {"CETIRI", 4},
                                    {"PET", 4},    {"SEST", 4},  {"SEDAM", 4}, {"OSAM", 4}, {"DEVET", 4}};
  static const BigDigit minus{"MINUS", 3}, point{"TOCKA", 1};
  if (ch >= '0' && ch <= '9') return &digits[ch - '0'];
  if (ch == '-') return &minus;
  if (ch == '.') return &point;
  return nullptr;
}

// The screen images of the big digits (the SLIKA of each image file; none
// when it is missing), read once for a state of their folder: a drawing
// looks at the folder (one stat) and reads the images again when it changed
// (a file added, removed or put in place of another), not every image at
// every line of a receipt.
class DigitImages {
 public:
  // Called once a drawing, before image().
  void look(const std::string& memvar) {
    const std::string folder = trim(memvar).empty() ? std::string(".") : platform::os::mapPathForOpen(memvar);
    struct stat st{};
    const bool seen = ::stat(folder.c_str(), &st) == 0;
    if (!seen || memvar != memvar_ || st.st_dev != dev_ || st.st_ino != ino_ || !same(st.st_mtim, mtime_) ||
        !same(st.st_ctim, ctime_))
      images_.clear();
    memvar_ = memvar;
    dev_ = seen ? st.st_dev : 0;
    ino_ = seen ? st.st_ino : 0;
    mtime_ = seen ? st.st_mtim : timespec{};
    ctime_ = seen ? st.st_ctim : timespec{};
    keep_ = seen;
  }
  const std::optional<std::string>& image(const char* name) {
    auto it = images_.find(name);
    if (it != images_.end()) return it->second;
    std::optional<std::string> picture;
    std::vector<platform::memfile::Variable> vars;
    std::string error;
    const std::string path = platform::os::mapPathForOpen(joinWin(memvar_, name) + ".mem");
    if (platform::memfile::read(path, vars, error))
      for (const auto& v : vars)
        if (v.name == "SLIKA") picture = v.value.text();
    if (!keep_) {
      last_ = std::move(picture);
      return last_;
    }
    return images_.emplace(name, std::move(picture)).first->second;
  }

 private:
  static bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
  std::string memvar_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  timespec mtime_{}, ctime_{};
  bool keep_ = false;  // the folder was seen: what is read stays for its state
  std::map<std::string, std::optional<std::string>, std::less<>> images_;
  std::optional<std::string> last_;
};

DigitImages& digitImages() {
  static DigitImages d;
  return d;
}

}  // namespace

void setPoleDisplayPort(platform::os::SerialPort* port) { g_port = port; }
platform::os::SerialPort* poleDisplayPort() { return g_port; }

std::string poleItemText(std::string_view name, double amount) {
  const bool velkora = outputRule(OutputRule::PoleNameAsWritten);
  const std::string shown = velkora ? std::string(name) : CRO_ZN(upper(name));
  // The price as a number through the picture: always nine characters.
  const std::string price = platform::expr::transform(Value::number(money::round2(amount), 9, 2), "999999.99");
  return first20(shown) + (velkora ? "IZNOS:  " : "CIJENA: ") + price + " kn";
}

std::string poleTotalText(std::string_view label, double amount) {
  const std::string text = trim(platform::numfmt::str(money::round2(amount), 20, 2));
  return first20(label) + std::string(8, ' ') + platform::expr::transform(Value::character(text), "999999999") + " kn";
}

void DISP_ISK() { send(setting("M_BRISI") + setting("M_PORUKA")); }

void PRIK_DISP(std::string_view name, double amount) { send(setting("M_BRISI") + poleItemText(name, amount)); }

void PRIK2_DISP(std::string_view label, double amount) { send(setting("M_BRISI") + poleTotalText(label, amount)); }

void VEL_BROJK(double amount, int row, int col) {
  con::Console& c = con::console();
  const std::string text = trim(platform::expr::transform(Value::number(amount, 8, 2), "99999.99"));
  c.screen().fill(row, col, row + 2, col + 41, ' ', c.standardAttr());
  // An amount past the picture would come out as stars, and only its point
  // has an image: it is written as plain digits on the middle row instead.
  if (text.find('*') != std::string::npos) {
    c.say(row + 1, col,
          trim(platform::expr::transform(Value::number(money::round2(amount), 18, 2), "999,999,999,999.99")),
          "W+/N");
    return;
  }
  DigitImages& images = digitImages();
  images.look(varText("MEMVAR"));
  for (char ch : text) {
    const BigDigit* d = bigDigit(ch);
    if (!d) continue;
    if (const std::optional<std::string>& picture = images.image(d->image))
      c.screen().restore(row, col, row + 2, col + d->width - 1, *picture);
    col += d->width + 1;
  }
}

}  // namespace zolt::core
