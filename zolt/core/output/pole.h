// pole.h - the customer pole display (two lines of 20 characters on a
// serial port) and amounts drawn in big digits on the till screen.
//
// The till opens the port of M_COM and hands it over with
// setPoleDisplayPort; the display is write-only, so a missing or closed port
// swallows the text. M_BRISI and M_PORUKA are expression texts giving the
// clear sequence and the idle message. A display text is 40 characters: 20
// for the upper line and 20 for the lower.
#pragma once

#include <string>
#include <string_view>

namespace zolt::platform::os {
class SerialPort;
}

namespace zolt::core {

void setPoleDisplayPort(platform::os::SerialPort* port);
platform::os::SerialPort* poleDisplayPort();

// Idle: the clear sequence, then the idle message.
void DISP_ISK();
// An item: the name (upper case, plain letters) in 20 characters, then
// "CIJENA: ", the price in 9 and " kn". A company whose name begins with
// "VELKORA" shows the name as it is and "IZNOS:  ".
void PRIK_DISP(std::string_view name, double amount);
// A total: the label in 20 characters, eight blanks, the amount and " kn".
void PRIK2_DISP(std::string_view label, double amount);

// The texts the two routines send after the clear sequence.
std::string poleItemText(std::string_view name, double amount);
std::string poleTotalText(std::string_view label, double amount);

// The amount ("99999.99", trimmed) in big digits from (row, col), from the
// screen images JEDAN ... NULA, MINUS and TOCKA in MEMVAR.
void VEL_BROJK(double amount, int row, int col);

}  // namespace zolt::core
