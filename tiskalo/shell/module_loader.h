// module_loader.h - parts of tiskal kept in modules beside the program and
// loaded only when a job needs them (the windows, the CUPS client), so that a
// one-shot job does not pay for libraries it never calls.
//
// A module resolves the engine and shell functions it calls against the
// program, which exports them, so that both share one state.
#pragma once

#include <string>

namespace tiskalo::shell {

// The file `name` in the program's folder.
std::string BesideProgram(const std::string& programPath, const char* name);

// Loads `path` and returns its `symbol`; null after a line on standard error
// saying that `what` is not available and why.
void* LoadModuleEntry(const std::string& path, const char* symbol, const char* what);

}  // namespace tiskalo::shell
