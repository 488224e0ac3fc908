// picture_path.cpp - resolving picture names of print files inside allowed folders.
#include "tiskalo/engine/pdf/picture_path.h"

#include <filesystem>

namespace tiskalo::pdf {

std::optional<std::string> ResolvePicturePath(const std::string& name,
                                              const std::string& inputFolder,
                                              const std::string& pictureFolder) {
  // An empty name is refused here, before rel[0] below is read.
  if (name.empty()) return std::nullopt;
  std::string rel = name;
  for (char& c : rel)
    if (c == '\\') c = '/';
  // After the backslash swap, "\logo.bmp" and "C:\logo.bmp" become "/logo.bmp" and "C:/logo.bmp",
  // so one check refuses both absolute names and drive letters.
  if (rel[0] == '/' || (rel.size() > 1 && rel[1] == ':')) return std::nullopt;
  std::size_t start = 0;
  // Visits each '/'-separated segment, the last one too because of the <=. Only a whole ".."
  // segment is refused, so "sub/../in.bmp" fails at its second segment, while "..x" passes.
  while (start <= rel.size()) {
    std::size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    if (rel.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  // The input folder is tried before the picture folder; the first existing file that stays inside
  // its folder wins.
  for (const std::string& folder : {inputFolder, pictureFolder}) {
    if (folder.empty()) continue;
    std::filesystem::path p = std::filesystem::path(folder) / rel;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) continue;
    // A symbolic link must not lead out of the folder either.
    const std::string inside = std::filesystem::canonical(folder, ec).string() + "/";
    const std::string real = std::filesystem::canonical(p, ec).string();
    // The joined path is returned, not its canonical form.
    if (!ec && real.compare(0, inside.size(), inside) == 0) return p.string();
  }
  return std::nullopt;
}

}  // namespace tiskalo::pdf
