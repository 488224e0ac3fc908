// ntx_testutil.h - helpers of the NTX index tests: a minimal DBF reader for the
// reference table, temporary folders, and reading an index in visiting order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "zolt/core/platform/tables/ntx.h"

namespace zolt::platform::tables::ntxtest {

inline std::string fixtureDir() { return std::string(ZOLT_SHARED_DIR) + "/fixtures/xbase/"; }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Record numbers of a fixture's .order file.
inline std::vector<std::uint32_t> readOrder(const std::string& name) {
  std::vector<std::uint32_t> out;
  std::ifstream in(fixtureDir() + name + ".order");
  std::uint32_t n = 0;
  while (in >> n) out.push_back(n);
  return out;
}

// The reference table's fields as raw text, by name, for each record (1-based).
struct MiniDbf {
  std::vector<std::map<std::string, std::string>> records;

  static MiniDbf load(const std::string& path) {
    MiniDbf t;
    std::string d = readFile(path);
    auto u16 = [&](std::size_t o) { return std::uint32_t(std::uint8_t(d[o])) | (std::uint32_t(std::uint8_t(d[o + 1])) << 8); };
    std::uint32_t count = u16(4) | (u16(6) << 16), hlen = u16(8), rlen = u16(10);
    struct Field {
      std::string name;
      std::size_t off, len;
    };
    std::vector<Field> fields;
    std::size_t at = 1;
    for (std::size_t o = 32; o + 32 <= hlen && d[o] != '\x0d'; o += 32) {
      std::string name(d.data() + o, 11);
      name.resize(name.find('\0'));
      std::size_t len = std::uint8_t(d[o + 16]);
      fields.push_back({name, at, len});
      at += len;
    }
    for (std::uint32_t r = 0; r < count; ++r) {
      std::map<std::string, std::string> rec;
      for (const Field& f : fields) rec[f.name] = d.substr(hlen + std::size_t(r) * rlen + f.off, f.len);
      t.records.push_back(std::move(rec));
    }
    return t;
  }
};

// A fresh empty folder under the system temp folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ntx-test-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // A writable copy of a reference fixture.
  std::string copyFixture(const std::string& name) const {
    std::filesystem::copy_file(fixtureDir() + name, file(name), std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(file(name), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return file(name);
  }

 private:
  std::string path_;
};

// Every entry of an index in visiting order, by walking the cursor forward.
inline std::vector<NtxEntry> walkForward(NtxIndex& ix) {
  std::vector<NtxEntry> out;
  Status s = ix.first();
  while (s.isOk() && !ix.eof()) {
    out.push_back({std::string(ix.key()), ix.recno()});
    s = ix.next();
  }
  EXPECT_TRUE(s.isOk()) << s.message();
  return out;
}

inline std::vector<std::uint32_t> recnos(const std::vector<NtxEntry>& entries) {
  std::vector<std::uint32_t> out;
  for (const NtxEntry& e : entries) out.push_back(e.recno);
  return out;
}

}  // namespace zolt::platform::tables::ntxtest

namespace zolt::platform::tables::ntxtest {

// What an index must hold: entries in visiting order, equal keys in insertion order.
class NtxModel {
 public:
  explicit NtxModel(bool descending = false, bool unique = false) : desc_(descending), unique_(unique) {}
  explicit NtxModel(std::vector<NtxEntry> entries, bool descending = false, bool unique = false)
      : desc_(descending), unique_(unique), entries_(std::move(entries)) {}

  bool before(const std::string& a, const std::string& b) const { return desc_ ? b < a : a < b; }

  bool insert(const std::string& key, std::uint32_t recno) {
    auto it = std::upper_bound(entries_.begin(), entries_.end(), key,
                               [&](const std::string& k, const NtxEntry& e) { return before(k, e.key); });
    if (unique_ && it != entries_.begin() && std::prev(it)->key == key) return false;
    entries_.insert(it, {key, recno});
    return true;
  }
  bool remove(const std::string& key, std::uint32_t recno) {
    auto from = std::lower_bound(entries_.begin(), entries_.end(), key,
                                 [&](const NtxEntry& e, const std::string& k) { return before(e.key, k); });
    for (auto it = from; it != entries_.end() && it->key == key; ++it)
      if (it->recno == recno) {
        entries_.erase(it);
        return true;
      }
    return false;
  }
  const std::vector<NtxEntry>& entries() const { return entries_; }

 private:
  bool desc_, unique_;
  std::vector<NtxEntry> entries_;
};

}  // namespace zolt::platform::tables::ntxtest

namespace zolt::platform::tables {
inline std::ostream& operator<<(std::ostream& os, const NtxEntry& e) { return os << "'" << e.key << "'#" << e.recno; }
}  // namespace zolt::platform::tables
