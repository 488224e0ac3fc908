// club.h - the loyalty club: its menu (VJERNOSN), the member register
// (VJER_AZ with its parts), the turnover lists (VJER_LIS1, VJER_LIS2), the
// address labels (VJER_NALJ) and the group look-ups.
//
// Members live in VJER_CL (shared while the register is used; packed on
// leaving only when the table can be had exclusively, else the deleted
// members stay marked "OBRISANO" for a later exit). A member's discount is
// changed, and a member deleted or restored, only after the club password:
// the installation setting VJER_HASH, a salted hash; without it both are
// refused. The reports read the sales archive MALOPROD shared, through a
// temporary index "MAL_VJER" on the member code in the station's folder, so
// the tills' day-end is never locked out; the two dates of the turnover
// lists limit the lines summed.
#pragma once
#include <string>
#include <vector>

#include "zolt/core/money.h"
#include "zolt/core/platform/values/value.h"

namespace zolt::retail {

// One member as entered (VJER_CL).
struct Member {
  std::string code, name, street, postcode, place, phone, mobile1, mobile2, email;
  std::string groups[3];
  double discount = 0;
  bool deleted = false;
};

// True when `typed` is the club password (rings the bell otherwise; refused
// with a row-24 message when the installation has none).
bool clubPassword(std::string_view typed);

// The turnover of a member's archive lines dated from..to (MALOPROD open
// under that alias); quantity and amount.
struct Turnover {
  std::string code, name;
  double discount = 0;
  double quantity = 0;
  money::Cents amount = 0;
  std::string groups[3];
};
Turnover memberTurnover(const std::string& code, platform::DayNumber from, platform::DayNumber to);

// The members of a group ("SVE" any case: all) with codes in from..to
// (blank "to": no upper bound), by code; VJER_CL open under that alias.
std::vector<Member> groupMembers(const std::string& group, const std::string& from = {}, const std::string& to = {});

// The turnover of those members, by descending amount (VJER_POM filled and
// ordered by its index on the negated amount). MALOPROD must be open with
// the "MAL_VJER" order current.
std::vector<Turnover> clubTurnover(const std::vector<Member>& members, platform::DayNumber from,
                                   platform::DayNumber to, bool withGroups);

// Prints into the open print file.
void writeTurnoverList(const std::string& group, const std::vector<Turnover>& rows);
void writeDetailedList(const std::string& group, const std::vector<Turnover>& rows, platform::DayNumber from,
                       platform::DayNumber to);
void writeLabels(const std::vector<Member>& members);

void VJERNOSN();
void VJER_AZ();
void VJER_LIS1();
void VJER_LIS2();
void VJER_NALJ();
// The field validations of the report screens (always true).
bool M_CL_TRAZ2();
bool M_CL_TRAZI();
bool PRIK_VGRUP();
void F2_VJER_GRU();
void F2_LIS_GR();

void registerClubRoutines();

}  // namespace zolt::retail
