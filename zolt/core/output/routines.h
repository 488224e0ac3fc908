// routines.h - the routines of this library that menus and hot keys call by
// name (modules.h): the calculator on F7.
#pragma once

namespace zolt::core {

// Registers "CALC" (and the other named routines of report output).
void registerOutputRoutines();

}  // namespace zolt::core
