# Writes OUT: a C++ source holding every SRC_DIR/*.tbl text, for tabledefs.cpp.
# Run at build time (cmake -P) so a changed definition rebuilds the programs.
file(GLOB tbls "${SRC_DIR}/*.tbl")
list(SORT tbls)
set(body "")
set(count 0)
foreach(f IN LISTS tbls)
  file(READ "${f}" text)
  get_filename_component(n "${f}" NAME)
  string(REGEX REPLACE "\\.tbl$" "" n "${n}")
  string(APPEND body "    {\"${n}\", R\"zoltdef(${text})zoltdef\"},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE "${OUT}.tmp"
"// Generated from data/tables/*.tbl at build time; do not edit.
#include <cstddef>
namespace zolt::core::tabledefs {
struct EmbeddedSource {
  const char* name;
  const char* text;
};
extern const EmbeddedSource kEmbeddedSources[];
extern const std::size_t kEmbeddedSourceCount;
const EmbeddedSource kEmbeddedSources[] = {
${body}    {nullptr, nullptr}};
const std::size_t kEmbeddedSourceCount = ${count};
}  // namespace zolt::core::tabledefs
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
