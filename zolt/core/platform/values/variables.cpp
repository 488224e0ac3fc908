// variables.cpp - public/private variable stacks per name, arrays, masks.
#include "zolt/core/platform/values/variables.h"

#include <algorithm>
#include <cassert>

#include "zolt/core/platform/text/wildcard.h"

namespace zolt::platform {

namespace {

// Only the first 10 characters of a name count, so "TOTALAMOUNT1" and "TOTALAMOUNT2" both become
// the key "TOTALAMOUN" and share one variable.
constexpr std::size_t kSignificant = 10;

// Upper-cases only ASCII a-z; every other byte, including code page 852 letters, stays as it is,
// so those letters remain case-sensitive in keys.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool maskMatch(std::string_view name, std::string_view mask) { return text::wildcardMatch(name, mask); }

}  // namespace

std::string variableKey(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  // Trimming comes before the cut, so leading blanks do not use up the 10 significant characters;
  // a name of blanks only gives an empty key, which the declare and assign methods ignore.
  std::string key(name.substr(0, kSignificant));
  for (char& c : key) c = upper(c);
  return key;
}

bool matchesMask(std::string_view name, std::string_view mask) {
  return mask.empty() || maskMatch(name, mask);
}

const Variables::Slot* Variables::visible(std::string_view name) const {
  const auto it = slots_.find(variableKey(name));
  // The stack is sorted by ascending level, so back() is the innermost declaration and the one a
  // name resolves to.
  return it == slots_.end() || it->second.empty() ? nullptr : &it->second.back();
}

Variables::Slot* Variables::visible(std::string_view name) {
  return const_cast<Slot*>(static_cast<const Variables*>(this)->visible(name));
}

Variables::Slot& Variables::declareAt(const std::string& key, int level) {
  Stack& stack = slots_[key];
  // Keep the stack ordered by level; a public goes under every private.
  auto pos = std::find_if(stack.begin(), stack.end(), [level](const Slot& s) { return s.level >= level; });
  if (pos != stack.end() && pos->level == level) {
    *pos = Slot();
    pos->level = level;
    return *pos;
  }
  pos = stack.insert(pos, Slot());
  pos->level = level;
  // Needs levelNames_ to be longer than `level`; pushLevel grows it for every depth it reaches.
  // The insert can move slots, so earlier pointers from find() are no longer valid.
  if (level > 0) levelNames_[static_cast<std::size_t>(level)].push_back(key);
  return *pos;
}

bool Variables::declarePublic(std::string_view name, Value initial) {
  const std::string key = variableKey(name);
  if (key.empty()) return false;
  Stack& stack = slots_[key];
  // An existing public keeps its value, and the call reports that nothing was created.
  if (!stack.empty() && stack.front().level == 0) return false;
  declareAt(key, 0).value = std::move(initial);
  return true;
}

void Variables::declarePrivate(std::string_view name, Value initial) {
  const std::string key = variableKey(name);
  if (key.empty()) return;
  declareAt(key, depth_).value = std::move(initial);
}

void Variables::declareArray(std::string_view name, std::size_t size, Scope scope) {
  const std::string key = variableKey(name);
  if (key.empty()) return;
  Slot& slot = declareAt(key, scope == Scope::Public ? 0 : depth_);
  slot.isArray = true;
  slot.elements.assign(size, Value());
}

void Variables::assign(std::string_view name, Value value) {
  // Overwrites the visible slot whatever its level, so assigning inside a routine can change an
  // outer private or a public variable.
  if (Slot* slot = visible(name)) {
    slot->isArray = false;
    slot->elements.clear();
    slot->value = std::move(value);
    return;
  }
  const std::string key = variableKey(name);
  if (key.empty()) return;
  // No visible variable: a new one is created at the current depth, which is a public at depth 0.
  declareAt(key, depth_).value = std::move(value);
}

bool Variables::assignElement(std::string_view name, int index, Value value) {
  Slot* slot = visible(name);
  // Elements are 1-based, so index 0 or any index above the size is refused.
  if (!slot || !slot->isArray || index < 1 || static_cast<std::size_t>(index) > slot->elements.size()) return false;
  slot->elements[static_cast<std::size_t>(index) - 1] = std::move(value);
  return true;
}

const Value* Variables::find(std::string_view name) const {
  const Slot* slot = visible(name);
  return slot && !slot->isArray ? &slot->value : nullptr;
}

bool Variables::exists(std::string_view name) const { return visible(name) != nullptr; }

bool Variables::isArray(std::string_view name) const {
  const Slot* slot = visible(name);
  return slot && slot->isArray;
}

std::size_t Variables::arraySize(std::string_view name) const {
  const Slot* slot = visible(name);
  return slot && slot->isArray ? slot->elements.size() : 0;
}

bool Variables::element(std::string_view name, int index, Value& out) const {
  const Slot* slot = visible(name);
  if (!slot || !slot->isArray || index < 1 || static_cast<std::size_t>(index) > slot->elements.size()) return false;
  out = slot->elements[static_cast<std::size_t>(index) - 1];
  return true;
}

bool Variables::isPublic(std::string_view name) const {
  const Slot* slot = visible(name);
  return slot && slot->level == 0;
}

bool Variables::release(std::string_view name) {
  const auto it = slots_.find(variableKey(name));
  if (it == slots_.end() || it->second.empty()) return false;
  // Drops the innermost declaration even when it is the public one.
  it->second.pop_back();
  if (it->second.empty()) slots_.erase(it);
  return true;
}

void Variables::releasePrivates(std::string_view mask) {
  if (depth_ == 0) return;
  for (const std::string& key : levelNames_[static_cast<std::size_t>(depth_)]) {
    if (!matchesMask(key, mask)) continue;
    const auto it = slots_.find(key);
    // The back must be at this level: the name may have been released already, or listed twice
    // after a release and a redeclaration at the same level.
    if (it == slots_.end() || it->second.empty() || it->second.back().level != depth_) continue;
    it->second.pop_back();
    if (it->second.empty()) slots_.erase(it);
  }
}

void Variables::clear() {
  slots_.clear();
  // depth_ is left as it is; only the declarations go.
  for (auto& names : levelNames_) names.clear();
}

std::vector<std::string> Variables::names(std::string_view prefix) const {
  // The prefix is normalised like a name, so "zag" finds "ZAGLAV"; an empty prefix lists every
  // name.
  const std::string keyPrefix = variableKey(prefix);
  std::vector<std::string> out;
  for (const auto& [key, stack] : slots_)
    if (!stack.empty() && key.compare(0, keyPrefix.size(), keyPrefix) == 0) out.push_back(key);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> Variables::namesLike(std::string_view mask) const {
  std::vector<std::string> out;
  for (const auto& [key, stack] : slots_)
    if (!stack.empty() && matchesMask(key, mask)) out.push_back(key);
  std::sort(out.begin(), out.end());
  return out;
}

void Variables::pushLevel() {
  ++depth_;
  // levelNames_ only grows; a level left by popLevel keeps its now-empty entry.
  if (levelNames_.size() <= static_cast<std::size_t>(depth_)) levelNames_.resize(static_cast<std::size_t>(depth_) + 1);
}

void Variables::popLevel() {
  assert(depth_ > 0);
  if (depth_ == 0) return;
  // The empty mask releases every private declared at this level, and clearing the list lets the
  // next routine at the same depth start fresh.
  releasePrivates();
  levelNames_[static_cast<std::size_t>(depth_)].clear();
  --depth_;
}

// Ties a routine's private level to a scope, so an early return or an exception still pops it.
Variables::PrivateScope::PrivateScope(Variables& vars) : vars_(vars) { vars_.pushLevel(); }

Variables::PrivateScope::~PrivateScope() { vars_.popLevel(); }

Variables& variables() {
  static Variables registry;
  return registry;
}

}  // namespace zolt::platform
