// invoice_print.h - the invoice in print: the three layouts, the letterhead,
// the heads and the footer, written into a numbered print file and handed to
// the output menu.
//
// The layouts work on the open invoice record of FAKTURE (alias "FAKTURE"),
// the open line table named by D_BAZA and the session's settings; they take
// every figure from the header record and the lines, so a reprint gives the
// same text. They are written in the document kit's print frame with the
// invoice kind's print settings (kind "FAK"): the position tables
// "fak_koor", "fak_kor2", "fak_kor3" of the station's folder (the "W" twins
// "fak_Wkor", "fak_Wkr2", "fak_Wkr3" in print mode "W"), the letterhead
// FAKZAG1-8 with its header codes "zagx"; when one of them cannot be opened
// the print is not started (message on row 24). At the end the line table
// and "zagx" are closed, the output menu runs and the printed text is
// stored in the header's IZGLED.
//
// Head items (letterhead, partner block, number, date, tax number, delivery
// and order) are written in row order whatever the position table says, so a
// head item never makes the printer eject a page.
#pragma once
#include <optional>
#include <string>

namespace zolt::invoices::print {

// The layouts (VR_FAK "1", "2", "3"); each opens the print file, prints,
// closes the line table and "zagx", runs the output menu and stores IZGLED.
void FAK_ISP1();
void FAK_ISP2();
void FAK_ISP3();
// The layout the setting VR_FAK names ("2", "3", anything else 1).
void printByLayoutSetting();

// Writes the invoice of the open FAKTURE record in layout `layout` into the
// print file already opened by PRIPREMA; false when a position or header-code
// table cannot be opened (a message was shown, nothing was written).
// The building block of the three layouts, also used by the demo generator
// and the benchmark.
bool writeInvoice(int layout);

// The layout of VR_FAK into a new numbered print file, closed without the
// output menu, its text stored in IZGLED ("FAK_ISP_TIHO": prints made where
// nobody is at the screen, as the demo company's invoices). False when
// nothing was printed.
bool printWithoutMenu();

// Stores the text of the print file NAZIV in the current FAKTURE record's
// IZGLED under a record lock, byte for byte. A text the memo cannot hold, or
// a record that cannot be locked, is reported on row 24 and nothing is stored.
bool storePrintedText();

// Opens FAKTURE and the line table of invoice `number` (D_BAZA set), the
// active partner table, and positions FAKTURE on the invoice; false (after a
// message) when one of them cannot be had. For reprints, tests and the demo.
bool openInvoice(double number);

// The fiscal suffix FISK_CRTIC + FISK_PROST + FISK_CRTIC + FISK_VNAP of the
// station's settings record (empty when SETUP cannot be read); sets FISK_DOD.
std::string fiscalSuffix();

// Registers FAK_ISP1, FAK_ISP2, FAK_ISP3, FAK_ISP (the layout of VR_FAK)
// and FAK_ISP_TIHO (printWithoutMenu).
void registerInvoicePrintRoutines();

}  // namespace zolt::invoices::print
