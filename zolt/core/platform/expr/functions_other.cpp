// functions_other.cpp - built-in functions on dates and numbers, value tests
// (EMPTY, TYPE, VALTYPE) and the state of the current work area.
#include <cmath>
#include <string>

#include "zolt/core/platform/expr/fast_format_private.h"
#include "zolt/core/platform/expr/functions_private.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/core/platform/values/number_format.h"

namespace zolt::platform::expr {
namespace {

// Writes DTOS straight into dst and is also the fifth member of the DTOS table entry; a date the
// fast path refuses is formatted by dates::dtos instead.
bool appendDtos(CallArgs& a, std::string& dst) {
  if (!a.v[0].isDate()) return false;
  if (!appendFastDtos(a.v[0].day(), dst)) dst += dates::dtos(a.v[0].day());
  return true;
}
Value fnDtos(CallArgs& a) {
  std::string s;
  if (!appendDtos(a, s)) return a.argError();
  return Value::character(std::move(s));
}
Value fnDtoc(CallArgs& a) {
  if (!a.v[0].isDate()) return a.argError();
  return Value::character(dates::dtoc(a.v[0].day()));
}
Value fnCtod(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  // The date read from the text depends on runtimeSettings().epoch, so the same text can give
  // another date when that setting changes.
  return Value::date(dates::ctod(a.v[0].text(), runtimeSettings().epoch));
}
Value fnStod(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  return Value::date(dates::stod(a.v[0].text()));
}
Value fnDate(CallArgs&) { return Value::date(dates::today()); }

enum class Part { Year, Month, Day };
// YEAR, MONTH and DAY share one toYmd call and return the chosen part with 0 decimals.
Value datePart(CallArgs& a, Part part) {
  if (!a.v[0].isDate()) return a.argError();
  const dates::Ymd d = dates::toYmd(a.v[0].day());
  return number(part == Part::Year ? d.year : part == Part::Month ? d.month : d.day, 0);
}
Value fnYear(CallArgs& a) { return datePart(a, Part::Year); }
Value fnMonth(CallArgs& a) { return datePart(a, Part::Month); }
Value fnDay(CallArgs& a) { return datePart(a, Part::Day); }
Value fnDow(CallArgs& a) {
  if (!a.v[0].isDate()) return a.argError();
  // The empty date (day 0) gives 0, not a weekday.
  return number(a.v[0].day() == 0 ? 0 : dates::dayOfWeek(a.v[0].day()), 0);
}

Value fnRound(CallArgs& a) {
  long long decimals = 0;
  // intArg clamps the count to -15..15, so ROUND(x, 20) rounds to 15 places; a negative count is
  // passed on to numfmt::round and the result shows 0 decimals.
  if (!a.v[0].isNumber() || !intArg(a, 1, -15, 15, decimals)) return a.argError();
  const int d = static_cast<int>(decimals);
  return number(numfmt::round(a.v[0].num(), d), d < 0 ? 0 : d);
}
Value fnInt(CallArgs& a) {
  if (!a.v[0].isNumber()) return a.argError();
  return number(std::trunc(a.v[0].num()), 0);
}
Value fnAbs(CallArgs& a) {
  const Value& v = a.v[0];
  if (!v.isNumber()) return a.argError();
  // The result keeps the argument's width and decimals.
  return Value::number(std::fabs(v.num()), v.width(), v.decimals());
}
// MOD(a, b): the remainder takes the sign of b; MOD(a, 0) is 0.
Value fnMod(CallArgs& a) {
  if (!a.v[0].isNumber() || !a.v[1].isNumber()) return a.argError();
  const double x = a.v[0].num(), y = a.v[1].num();
  double r = y == 0 ? 0 : std::fmod(x, y);
  // fmod takes the sign of x, so it is shifted into b's sign: MOD(-7, 3) has fmod -1, whose sign
  // differs from 3, giving 2; MOD(7, -3) gives 1 - 3 = -2.
  if (r != 0 && ((r < 0) != (y < 0))) r += y;
  // The result shows the larger decimals of the two arguments.
  return number(r, std::max(decimalsOf(a.v[0]), decimalsOf(a.v[1])));
}

// MIN / MAX of two numbers, dates or texts; the chosen value as it is.
Value minMax(CallArgs& a, bool wantMax) {
  const Value& x = a.v[0];
  const Value& y = a.v[1];
  bool yBigger = false;
  // Mixed types are an argument error; texts compare bytewise. On a tie MIN returns the second
  // value and MAX the first, which matters only for their width and decimals.
  if (x.isNumber() && y.isNumber()) yBigger = y.num() > x.num();
  else if (x.isDate() && y.isDate()) yBigger = y.day() > x.day();
  else if (x.isText() && y.isText()) yBigger = y.text() > x.text();
  else return a.argError();
  return (yBigger == wantMax) ? y : x;
}
Value fnMin(CallArgs& a) { return minMax(a, false); }
Value fnMax(CallArgs& a) { return minMax(a, true); }
Value fnSqrt(CallArgs& a) {
  if (!a.v[0].isNumber()) return a.argError();
  const double v = a.v[0].num();
  // Zero and negative arguments give 0, and the decimals come from the runtime setting rather than
  // the argument.
  return number(v <= 0 ? 0 : std::sqrt(v), runtimeSettings().decimals);
}

// Both accept a value of any type, an error value included.
Value fnEmpty(CallArgs& a) { return Value::logical(a.v[0].empty()); }
Value fnValtype(CallArgs& a) { return Value::character(std::string(1, a.v[0].typeLetter())); }

// TYPE(text): the type letter of the expression in `text`; "U" when it names
// something that does not exist, "UE" when it does not compile or fails.
Value fnType(CallArgs& a) {
  if (!a.v[0].isText()) return a.argError();
  // The argument is compiled on every call and evaluated against the caller's resolver; a missing
  // name is told from other failures by the start of the error message.
  const Expression e = Expression::compile(a.v[0].text());
  if (!e.ok()) return Value::character("UE");
  const Value v = e.evaluate(a.cx.resolver);
  if (v.isError()) {
    const std::string& m = v.text();
    const bool missing = m.starts_with("Variable does not exist") || m.starts_with("Field does not exist");
    return Value::character(missing ? "U" : "UE");
  }
  return Value::character(std::string(1, v.typeLetter()));
}

// These ask the resolver, so against emptyResolver() RECNO() is 0 and the others are false.
Value fnRecno(CallArgs& a) { return number(a.cx.resolver.recno(), 0); }
Value fnDeleted(CallArgs& a) { return Value::logical(a.cx.resolver.deleted()); }
Value fnEof(CallArgs& a) { return Value::logical(a.cx.resolver.eof()); }
Value fnBof(CallArgs& a) { return Value::logical(a.cx.resolver.bof()); }
Value fnFound(CallArgs& a) { return Value::logical(a.cx.resolver.found()); }

// Each entry gives a name, two argument counts and the function; findBuiltin sorts all entries
// itself, so their order here is not required.
constexpr Builtin kOther[] = {
    {"ABS", 1, 1, fnAbs},        {"BOF", 0, 0, fnBof},         {"CTOD", 1, 1, fnCtod},
    {"DATE", 0, 0, fnDate},      {"DAY", 1, 1, fnDay},         {"DELETED", 0, 0, fnDeleted},
    {"DOW", 1, 1, fnDow},        {"DTOC", 1, 1, fnDtoc},       {"DTOS", 1, 1, fnDtos, appendDtos},
    {"EMPTY", 1, 1, fnEmpty},    {"EOF", 0, 0, fnEof},         {"FOUND", 0, 0, fnFound},
    {"INT", 1, 1, fnInt},        {"MAX", 2, 2, fnMax},         {"MIN", 2, 2, fnMin},
    {"MOD", 2, 2, fnMod},        {"MONTH", 1, 1, fnMonth},     {"RECNO", 0, 0, fnRecno},
    {"ROUND", 2, 2, fnRound},    {"SQRT", 1, 1, fnSqrt},       {"STOD", 1, 1, fnStod},
    {"TYPE", 1, 1, fnType},      {"VALTYPE", 1, 1, fnValtype}, {"YEAR", 1, 1, fnYear},
};

}  // namespace

// The span points into a static array and stays valid for the whole run.
std::span<const Builtin> otherBuiltins() { return kOther; }

}  // namespace zolt::platform::expr
