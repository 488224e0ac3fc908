// common.h - small helpers of the till routines: pictures, money rounding,
// table opens in the station folder.
#pragma once
#include <string>
#include <string_view>

#include "zolt/core/platform/tables/workarea.h"
#include "zolt/partners/lines/money.h"

namespace zolt::retail {

// TRANSFORM(value, picture).
std::string transform(double value, std::string_view picture);
// An amount in cents through a picture.
std::string money(partners::lines::Cents c, std::string_view picture);
// A text cut or padded to `width`.
std::string fit(std::string_view text, std::size_t width);
// ROUND(x, 2) in cents.
partners::lines::Cents round2c(double x);

// The work area of an alias (nullptr when not open).
platform::tables::WorkArea* area(std::string_view alias);

}  // namespace zolt::retail
