// main.cpp - winlatch TITLE_OF_WINDOW OPERATION
#include <clocale>
#include <iostream>

#include "winlatch/latch.h"
#include "winlatch/x11_windows.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");  // WM_NAME in the compound-text form converts by locale
  winlatch::X11Windows x11;
  return winlatch::run(argc, argv, x11, std::cout, std::cerr);
}
