// service.h - the service menu and what its items run: reorganisation,
// exchange rate, configuration screens, footer texts, header texts, product
// groups, document counters, countries, reprint of the last document,
// diskette backup and restore. Every routine leaves all tables closed.
#pragma once

namespace zolt::service {

// Registers SER_GL and the routines reached by name (modules.h).
void registerServiceRoutines();

// The service menu on "mas_ser1".
void SER_GL();

// Items of the service menu.
void SER_POD();       // footer texts
// Product groups and countries; false when the table cannot be opened
// exclusively, which ends the service menu.
bool SER_GRP();
bool SER_ZEM();
void SER_DOK();       // document number counters
void SER_ZAG();       // document header texts
void ISP_ZAD_DOK();   // the output menu on "0.dok"

}  // namespace zolt::service
