// sample_report.h - a print file as the back office's report routines write it.
//
// Code page 852 text with Croatian letters, a double-line box around the
// heading, a single-line table in condensed print, bold totals, underlined
// signatures, form feeds between pages; lines end in CR LF.
#pragma once

#include <string>

namespace tiskalo::test {

// Builds one page of the report. Every line ends in CR LF, and the page is closed by a form feed
// so that pages can be concatenated.
inline std::string SampleReportPage(int page, int rows) {
  const std::string esc = "\x1b";
  std::string s;
  auto line = [&s](const std::string& text) { s += text + "\r\n"; };
  // ESC @ is emitted only before the first page.
  if (page == 1) s += esc + "@";
  line(esc + "E" + "TRGOVINA \xA6" "ITO d.o.o." + esc + "F" + "        Zagreb, Ilica 12");
  line("OIB: 12345678901");
  line("");
  line("\xC9" + std::string(40, '\xCD') + "\xBB");
  line("\xBA" "  PREGLED PRODAJE PO ARTIKLIMA  " + std::string(8, ' ') + "\xBA");
  // Padding of 29 minus the digit count keeps the inner width at 40: 11 + d + (29 - d). The same
  // total of 40 holds for the title line above: 32 + 8.
  line("\xBA" "  Stranica " + std::to_string(page) + std::string(29 - std::to_string(page).size(), ' ') + "\xBA");
  line("\xC8" + std::string(40, '\xCD') + "\xBC");
  line("");
  s += "\x0f";  // condensed table
  // The border segments of 6, 40, 12 and 14 match the widths of the row fields below.
  line("\xDA" + std::string(6, '\xC4') + "\xC2" + std::string(40, '\xC4') + "\xC2" + std::string(12, '\xC4') +
       "\xC2" + std::string(14, '\xC4') + "\xBF");
  line("\xB3" " \xE6" "ifra\xB3" " Naziv artikla" + std::string(26, ' ') + "\xB3" "    Koli\x9F" "ina\xB3" +
       "        Iznos \xB3");
  line("\xC3" + std::string(6, '\xC4') + "\xC5" + std::string(40, '\xC4') + "\xC5" + std::string(12, '\xC4') +
       "\xC5" + std::string(14, '\xC4') + "\xB4");
  const char* names[] = {"\xAC" "okolada mlije\x9F" "na 100 g", "\xE6" "e\x86" "er kristal 1 kg",
                         "Sok od jabuke \x8F" "ire 1 l", "\xD1" "uve\x9F" " ajvar 350 g",
                         "Kava mljevena \x9F" "a\x9F" "kalica", "Kruh \xA7" "itni polubijeli"};
  for (int i = 0; i < rows; ++i) {
    char row[120];
    // The fields are "%5d " (6), " %-38s " (40), "%11d " (12) and "%13.2f " (14), 77 bytes in all,
    // which fits the 120-byte buffer. For page 1, row 2: number 102, quantity 3+2 = 5, amount
    // 5*12.5 = 62.50.
    std::snprintf(row, sizeof row, "\xB3%5d \xB3 %-38s \xB3%11d \xB3%13.2f \xB3", page * 100 + i,
                  names[i % 6], 3 + i % 7, (3 + i % 7) * 12.5);
    line(row);
  }
  line("\xC0" + std::string(6, '\xC4') + "\xC1" + std::string(40, '\xC4') + "\xC1" + std::string(12, '\xC4') +
       "\xC1" + std::string(14, '\xC4') + "\xD9");
  // Closes the condensed table that was opened before the top border.
  s += "\x12";
  line("");
  line(esc + "E" + "UKUPNO:" + std::string(50, ' ') + "1.234,50 kn" + esc + "F");
  line("");
  // ESC -1 and ESC -0 wrap 20 spaces, which gives the underlined signature blanks.
  line("Sastavio: " + esc + "-1" + std::string(20, ' ') + esc + "-0" + "     Odobrio: " + esc + "-1" +
       std::string(20, ' ') + esc + "-0");
  line(std::string(80, '-'));
  line("\x0e" "HVALA NA POVJERENJU" + std::string(1, '\x14'));
  s += "\f";
  return s;
}

// Concatenates pages 1 to `pages`. The six item names repeat every six rows.
inline std::string SampleReport(int pages, int rows = 24) {
  std::string s;
  for (int p = 1; p <= pages; ++p) s += SampleReportPage(p, rows);
  return s;
}

}  // namespace tiskalo::test
