// build_variant.h - which form of a routine this program runs.
//
// The second build of the back office (zolt24w) runs a handful of routines in
// a form that differs from the shared one only in bytes or in one step. This
// is the one table of them: each routine asks it where it differs. The
// program fixes the choice at start (zolt23w none, zolt24w all); tests set it.
// Routines whose second form is a whole routine of its own are registered
// over the shared one through the typed seam of modules.h instead.
#pragma once

#include <string_view>
#include <vector>

namespace zolt::core {

enum class Build { First, Second };  // zolt23w, zolt24w

// The routines with a second-build form, by name.
const std::vector<std::string_view>& secondBuildRoutines();

// Selects the build whose forms every listed routine runs.
void selectBuild(Build build);
Build selectedBuild();

// True when `routine` (one of the listed names) runs its second-build form.
bool secondBuildForm(std::string_view routine);

// Sets the build for a test's scope and puts the earlier one back.
class ScopedBuild {
 public:
  explicit ScopedBuild(Build build) : previous_(selectedBuild()) { selectBuild(build); }
  ~ScopedBuild() { selectBuild(previous_); }
  ScopedBuild(const ScopedBuild&) = delete;
  ScopedBuild& operator=(const ScopedBuild&) = delete;

 private:
  Build previous_;
};

}  // namespace zolt::core
