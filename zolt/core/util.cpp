// util.cpp - helpers shared by the foundation routines.
#include "zolt/core/util.h"

#include "zolt/core/platform/os/paths.h"
#include "zolt/core/platform/text/codepage.h"
#include "zolt/core/platform/values/variables.h"

namespace zolt::core {

using platform::Value;

std::string t852(std::string_view utf8) { return platform::cp::utf8ToCp852(utf8); }

// Strips trailing spaces and NUL bytes, so a padded field such as "AB \0\0" comes back as "AB";
// leading characters are untouched.
std::string rtrim(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return std::string(s);
}

// Only spaces are stripped from the front, and rtrim handles the end: "  x \0" gives "x", while a
// leading NUL stays.
std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return rtrim(s);
}

std::string upper(std::string_view s) { return platform::cp::upper852(s); }

Value var(std::string_view name) {
  const Value* v = platform::variables().find(name);
  return v ? *v : Value();
}

// The text is not trimmed here; a value that exists but is not text also yields "".
std::string varText(std::string_view name) {
  const Value* v = platform::variables().find(name);
  return v && v->isText() ? v->text() : std::string();
}

bool varFlag(std::string_view name) {
  const Value* v = platform::variables().find(name);
  return v && v->flag();
}

void setVar(std::string_view name, Value v) { platform::variables().assign(name, std::move(v)); }

void setVarText(std::string_view name, std::string_view text) { setVar(name, Value::character(std::string(text))); }

namespace {

// Only the last component, after the last backslash or slash, is searched for a dot, so a.b\x has
// no extension and x.dbf has one.
bool hasExtension(std::string_view p) {
  auto slash = p.find_last_of("\\/");
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return last.find('.') != std::string_view::npos;
}

}  // namespace

// A name without an extension gets ".dbf" before mapping (dbf\fakture becomes dbf\fakture.dbf); a
// name with any extension is mapped as given.
std::string tableFile(std::string_view winPath) {
  std::string p(winPath);
  if (!hasExtension(p)) p += ".dbf";
  return platform::os::mapPathForOpen(p);
}

std::string indexFile(std::string_view winPath) {
  std::string p(winPath);
  if (!hasExtension(p)) p += ".ntx";
  return platform::os::mapPathForOpen(p);
}

// The folder is trimmed but the name is not; a backslash is added only when the folder does not
// already end in a backslash, slash or colon, so "C:" and "x" give C:x.
std::string joinWin(std::string_view folder, std::string_view name) {
  std::string f = trim(folder);
  if (f.empty()) return std::string(name);
  if (f.back() != '\\' && f.back() != '/' && f.back() != ':') f += '\\';
  return f + std::string(name);
}

}  // namespace zolt::core
