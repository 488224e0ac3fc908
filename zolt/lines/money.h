// money.h - the line editor's amounts: the one money module under the names
// the line code uses.
#pragma once
#include "zolt/core/money.h"

namespace zolt::partners::lines {

using money::Cents;
using money::cents;
using money::gross;
using money::lineAmount;
using money::percentOf;
using money::scaled4;
using money::toNumber;

}  // namespace zolt::partners::lines
