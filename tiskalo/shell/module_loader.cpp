// module_loader.cpp - dlopen of the program's modules.
#include "tiskalo/shell/module_loader.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

namespace tiskalo::shell {

std::string BesideProgram(const std::string& programPath, const char* name) {
  return (std::filesystem::path(programPath).parent_path() / name).string();
}

// Modules stay loaded to the end of the process: their libraries keep
// handlers and threads that outlive the objects made from them.
void* LoadModuleEntry(const std::string& path, const char* symbol, const char* what) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "tiskal: %s not available: %s\n", what, ::dlerror());
    return nullptr;
  }
  void* entry = ::dlsym(handle, symbol);
  if (!entry) std::fprintf(stderr, "tiskal: %s not available: %s has no %s\n", what, path.c_str(), symbol);
  return entry;
}

}  // namespace tiskalo::shell
