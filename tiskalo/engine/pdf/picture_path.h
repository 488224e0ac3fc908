// picture_path.h - where a picture named inside a print file may come from.
//
// A print file names pictures in in-band blocks (ESC " logo.bmp,300 "). The
// name is taken relative to the input's folder, or to a configured picture
// folder; absolute names, drive letters, ".." and links leading out of the
// folder are refused, so a print file cannot make the bridge read arbitrary
// files into a PDF.
#pragma once

#include <optional>
#include <string>

namespace tiskalo::pdf {

// The existing file `name` resolves to, or nullopt when refused or missing.
// Backslashes count as folder separators.
std::optional<std::string> ResolvePicturePath(const std::string& name,
                                              const std::string& inputFolder,
                                              const std::string& pictureFolder);

}  // namespace tiskalo::pdf
