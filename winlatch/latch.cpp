// latch.cpp - the command line and the property changes of winlatch.
#include "winlatch/latch.h"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace winlatch {

namespace {

// The saved copy holds, for each of the two properties, a presence word and,
// when present, the type atom, the format, the item count and the items.
constexpr const char* kSavedNames[] = {kMotifHints, kAllowedActions};

Property encodeSaved(WindowSystem& ws, WindowId w) {
  Property saved{.type = "CARDINAL", .format = 32, .items = {}};
  for (const char* name : kSavedNames) {
    auto p = ws.property(w, name);
    saved.items.push_back(p ? 1 : 0);
    if (!p) continue;
    saved.items.push_back(ws.atom(p->type));
    saved.items.push_back(static_cast<std::uint32_t>(p->format));
    saved.items.push_back(static_cast<std::uint32_t>(p->items.size()));
    saved.items.insert(saved.items.end(), p->items.begin(), p->items.end());
  }
  return saved;
}

struct SavedProperty {
  std::string name;
  std::optional<std::uint32_t> typeAtom;  // absent: the property was absent
  Property value;
};

// Reads a saved copy back; nullopt when it is not one the tool wrote.
std::optional<std::vector<SavedProperty>> decodeSaved(const Property& saved) {
  std::vector<SavedProperty> out;
  std::size_t i = 0;
  const auto& v = saved.items;
  for (const char* name : kSavedNames) {
    if (i >= v.size()) return std::nullopt;
    SavedProperty s{.name = name, .typeAtom = std::nullopt, .value = {}};
    if (v[i++] == 1) {
      if (i + 3 > v.size()) return std::nullopt;
      s.typeAtom = v[i];
      s.value.format = static_cast<int>(v[i + 1]);
      std::size_t n = v[i + 2];
      i += 3;
      if (n > v.size() - i) return std::nullopt;
      s.value.items.assign(v.begin() + static_cast<std::ptrdiff_t>(i), v.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
    }
    out.push_back(std::move(s));
  }
  return out;
}

// Motif hints always have five words; a shorter property is widened.
std::vector<std::uint32_t> motifWords(const Property& p) {
  std::vector<std::uint32_t> words = p.items;
  words.resize(std::max<std::size_t>(words.size(), 5), 0);
  return words;
}

}  // namespace

void disableClose(WindowSystem& ws, WindowId w) {
  if (!ws.property(w, kSavedCopy)) {
    if (!ws.setProperty(w, kSavedCopy, encodeSaved(ws, w))) return;
  }
  auto hints = ws.property(w, kMotifHints);
  Property motif{.type = kMotifHints, .format = 32, .items = {}};
  if (hints) motif = *hints;
  auto words = motifWords(motif);
  if (!(words[0] & kMwmHintsFunctions)) {
    // No function list yet means all functions: all but close now.
    words[0] |= kMwmHintsFunctions;
    words[1] = kMwmFuncAll | kMwmFuncClose;
  } else if (words[1] & kMwmFuncAll) {
    words[1] |= kMwmFuncClose;  // with "all", the listed ones are excluded
  } else {
    words[1] &= ~kMwmFuncClose;
  }
  motif.items = words;
  motif.format = 32;
  if (!ws.setProperty(w, kMotifHints, motif)) return;

  if (auto actions = ws.property(w, kAllowedActions)) {
    std::uint32_t close = ws.atom(kActionClose);
    auto& items = actions->items;
    items.erase(std::remove(items.begin(), items.end(), close), items.end());
    ws.setProperty(w, kAllowedActions, *actions);
  }
}

void enableClose(WindowSystem& ws, WindowId w) {
  if (auto saved = ws.property(w, kSavedCopy)) {
    if (auto originals = decodeSaved(*saved)) {
      for (const auto& s : *originals) {
        if (!s.typeAtom) {
          ws.removeProperty(w, s.name);
          continue;
        }
        Property p = s.value;
        p.type = ws.atomName(*s.typeAtom);
        ws.setProperty(w, s.name, p);
      }
      ws.removeProperty(w, kSavedCopy);
      return;
    }
    ws.removeProperty(w, kSavedCopy);  // not ours: fall through to allowing close
  }
  if (auto hints = ws.property(w, kMotifHints)) {
    auto words = motifWords(*hints);
    if (words[0] & kMwmHintsFunctions) {
      std::uint32_t before = words[1];
      if (words[1] & kMwmFuncAll)
        words[1] &= ~kMwmFuncClose;
      else
        words[1] |= kMwmFuncClose;
      if (words[1] != before) {
        hints->items = words;
        ws.setProperty(w, kMotifHints, *hints);
      }
    }
  }
  if (auto actions = ws.property(w, kAllowedActions)) {
    std::uint32_t close = ws.atom(kActionClose);
    if (std::find(actions->items.begin(), actions->items.end(), close) == actions->items.end()) {
      actions->items.push_back(close);
      ws.setProperty(w, kAllowedActions, *actions);
    }
  }
}

int run(int argc, const char* const* argv, WindowSystem& ws, std::ostream& out, std::ostream& err) {
  if (argc < 3) {
    out << "Usage: winlatch TITLE_OF_WINDOW OPERATION\n"
        << "       OPERATION 0 = DISABLE\n"
        << "       OPERATION 1 = ENABLE\n"
        << "Example: winlatch Notepad 0\n"
        << "Example: winlatch 'My Window' 1\n";
    return 1;
  }
  std::string title = argv[1];
  std::optional<WindowId> w;
  if (!ws.connected())
    err << "winlatch: " << ws.whyNot() << "\n";
  else
    w = ws.findWindow(title);
  if (!w) {
    out << "Window " << title << " not found";
    return 0;
  }
  if (std::string_view(argv[2]) == "0")
    disableClose(ws, *w);
  else
    enableClose(ws, *w);
  out << "Found " << title;
  return 0;
}

}  // namespace winlatch
