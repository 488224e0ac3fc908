// backoffice.h - the modules of the back office, registered in one call.
#pragma once

namespace zolt::modules {

// Registers the routines of every back-office module by name (modules.h):
// output, service, warehouse, partners, the line editor, invoices and their
// books and prints, the book of issued invoices and the retail. A program
// calls it once at start, then registers its own forms of shared routines.
void registerBackOfficeModules();

}  // namespace zolt::modules
