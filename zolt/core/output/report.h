// report.h - numbered print files and their road: the output menu, the
// viewer, the editor and the hand-off to the print bridge.
//
// A report: PRIPREMA (counter taken, printer output into "<n>.dok") -> the
// report writes with positioned and line output -> POZOR2 / POZOR3 (file
// closed, screen output back) -> output menu until Esc. The counter NAZ_DOK
// ("&DBF2VAR\naz_dok", field NAZ) only grows; numbers are never reused.
//
// Settings variables set: NAZIV, NAZIV852, PRNT_NAZIV, M_TISKOV9. Read:
// DBF2VAR, M_TISKOV1, POZ_BR, EJECT_KR, EDITA, INT_LIST.
//
// Command texts ("tiskal.exe &M_TISKOV9 &PRNT_NAZIV>nul") are substituted,
// split into words and started without a shell (output discarded, waited
// for); a program that cannot be started or ends with an error is shown on
// row 24 with a tone. The print bridge's status 2 (its dialog cancelled) is
// "nothing printed": no message. Copying and deleting for ">PDF" and ">e-mail" are done
// natively, into the "PDF" folder of the working folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zolt::core {

// Starts a report: takes the next number and sends printer output into the
// new file NAZIV. False (after a message) when the number cannot be taken or
// the file cannot be created; the caller then writes nothing and returns.
bool PRIPREMA();
// Takes the next number into NAZIV and NAZIV852 without redirecting output.
bool PRIPREMA2();

// End of a report: closes the print file and runs the output menu until Esc.
void POZOR();
// The first half of POZOR: the print file closed (ejected when EJECT_KR
// says so) and output back on the screen, without the output menu.
// `formFeed` false: never ejected (a reprint's end).
void closeReport(bool formFeed = true);
void POZOR2();
void POZOR3();

// The output menu's routes.
void EKRAN();    // "Prikaz"
void PISAC();    // ">Pisač"
void IZMJENA();  // the editor of the setting EDIT on NAZIV

// True when `name` (blanks already removed) may name a file in the PDF
// folder: letters, digits, "-", "_" and at most one "."; not empty, not ".".
bool validDocumentName(std::string_view name);

// The report printer's raw route (labels and other prints that go straight
// to the printer): closes the print file PRIPREMA started and hands it to
// the print bridge as one raw job, as ">Pisač" does in print mode "8", on
// the report printer PPRINTER. False (told on row 24 with a tone) when the
// file could not be written or the bridge failed.
bool printDirect();
// The same raw route for a file already written (a print file's twin).
bool printRaw(std::string_view file);
// Whether a printer name is a port ("LPT1", "COM2", "PRN"): the bridge's own
// switches and settings then choose the printer.
bool isPortName(std::string_view printer);
// The bridge's switch that chooses printer `printer`: "/SEL'<queue>' " for a
// queue, "" for a port name, a blank name or one the switch cannot carry.
std::string printerSwitch(std::string_view printer);

// Substitutes and runs a command text; false (after the row-24 message)
// when it could not be started or did not end with status 0 (the print
// bridge's cancelled dialog: false without a message).
bool runOutputCommand(std::string_view commandText);
// Runs a program with an argument vector as it stands (output discarded),
// `input` on its standard input when given; failures as runOutputCommand.
bool runOutputProgram(const std::vector<std::string>& words, const std::optional<std::string>& input = std::nullopt);

}  // namespace zolt::core
