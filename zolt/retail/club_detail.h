// club_detail.h - what the club's register and reports share: the tables,
// a member read from VJER_CL, group names and the group pick-list, and a
// hot key bound for a scope.
#pragma once
#include <optional>
#include <string>

#include "zolt/core/company_tables.h"
#include "zolt/core/platform/console/keyboard.h"
#include "zolt/retail/club.h"

namespace zolt::retail::club {

const core::CompanyTable& membersTable();  // VJER_CL
const core::CompanyTable& groupsTable();   // VJER_GR

Member readMember(const platform::tables::WorkArea& a);
// The name of group `code` in VJER_GR (open under that alias); "" when none.
std::string groupName(const std::string& code);
// The group chosen from VJER_GR in a box; nullopt on Esc.
std::optional<std::string> chooseGroup(int top, int left, int bottom, int right);

// The turnover of one member's archive lines by a scan of MALOPROD (open
// under that alias), no index needed.
Turnover scanTurnover(const std::string& code, platform::DayNumber from, platform::DayNumber to);

// A hot key bound while the object lives; the earlier handler comes back.
class KeyBinding {
 public:
  KeyBinding(int key, platform::console::HotKeyHandler h);
  ~KeyBinding();
  KeyBinding(const KeyBinding&) = delete;
  KeyBinding& operator=(const KeyBinding&) = delete;

 private:
  int key_;
  platform::console::HotKeyHandler saved_;
};

}  // namespace zolt::retail::club
