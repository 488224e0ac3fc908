// tally.h - how many seeds of a power run held: a run by hand over hundreds
// of seeds goes on past a failing seed, and ends with one line per run
// ("OTP retail, save again: 297 of 300 seeds held (288 cut), failed: 5 17 40").
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>

namespace zolt::power {

class Tally {
 public:
  explicit Tally(std::string run) : run_(std::move(run)) {}
  ~Tally() {
    std::cout << run_ << ": " << held_ << " of " << seeds_ << " seeds held (" << cut_ << " cut)"
              << (failed_.empty() ? "" : ", failed:" + failed_) << std::endl;
  }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  // One seed: it held when no assertion failed while it ran.
  class Seed {
   public:
    Seed(Tally& t, std::uint64_t seed) : t_(t), seed_(seed), before_(failures()) {}
    ~Seed() {
      ++t_.seeds_;
      if (failures() == before_)
        ++t_.held_;
      else
        t_.failed_ += " " + std::to_string(seed_);
    }
    Seed(const Seed&) = delete;
    Seed& operator=(const Seed&) = delete;
    void cut(bool cut) { t_.cut_ += cut ? 1 : 0; }

   private:
    static int failures() {
      const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
      return info ? info->result()->total_part_count() : 0;
    }
    Tally& t_;
    std::uint64_t seed_;
    int before_;
  };

 private:
  std::string run_;
  int seeds_ = 0, held_ = 0, cut_ = 0;
  std::string failed_;
};

}  // namespace zolt::power
