// codes.h - the codes a shop's scales and shelf labels print, turned into
// the stock card's code and the line's quantity, by the company's rows of
// the till's company-name rules.
#pragma once
#include <string>
#include <string_view>

namespace zolt::kasaw {

// A scale's code without its leading zeros and its check digit (the last
// character); an all-zero code gives "".
std::string KONVSIF(std::string_view code);

// The code typed at the till as the code to look up and the quantity of the
// line (1 unless the code carries one), for the company `firma`:
// - "VELKORA": a code beginning "0000000" becomes KONVSIF of it;
// - "KALIMVERO": a code beginning "2" and longer than 11 characters carries
//   the product code at 2-7 and the quantity at 8-12 (three decimals);
// - "Trgovina Belvan": a code beginning "2700" and longer than 11
//   characters carries the product code at 5-7 and the quantity at 8-12.
// Other codes are looked up as typed.
void convertCode(std::string& code, double& quantity, std::string_view firma);

// Adds the program's rows to the till's company-name rules (once).
void registerCompanyRules();

}  // namespace zolt::kasaw
