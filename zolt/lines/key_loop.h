// key_loop.h - the line screen and its key loop, the same for every document
// kind, and the routines the loop dispatches to.
//
// A document's line routine (FAK_UNPR ...) creates or opens its line table
// exclusively under ctx.dBaza, fills the Context (kind, price kind VR_CIJ,
// warehouse kind VRSKL, POVR, M_RABB, M_VR3, the document's date, M_ZBROJ of
// the lines already there), calls drawLineScreen and runKeyLoop, and packs
// the table when the loop returns.
//
// Screen: lines take two rows each (5/6 ... 17/18, and 19/20 while a new
// line scrolls the page); row 22 holds the hints and questions; row 24 the
// waits and warehouse messages. A document with lines starts on its first
// line; an empty one in append mode.
//
// Keys: Esc leaves; Up, Down, PgUp, PgDn, Home, End walk; Del marks or
// restores the current line; Enter changes it; Alt+S switches the active
// warehouse; F2, F3, F4, Ctrl+F2, Ctrl+F3 in append mode run a product
// pick-list and start a line with the chosen code; any other key starts a
// new line in append mode with that key as the code's first character.
#pragma once
#include <string_view>

#include "zolt/lines/editor.h"

namespace zolt::partners::lines {

// The line screen every document's line routine draws before the loop ("FAK_UN", title on row 0,
// "Ukupni iznos:", column heading, "Skladište:"). Sets the hint texts PORUKA1-PORUKA3 (the
// invoice's PORUKA3 "Upis proizvoda...") unless the caller set them.
void drawLineScreen(Context& ctx, std::string_view title);
// The key loop of every document's line routine; returns when the user leaves it with Esc.
void runKeyLoop(Context& ctx);

// UN_DOK: a key typed in append mode starts a new line with it.
void UN_DOK(Context& ctx);
// UN_DOK2: a new line: code (or "!"), confirmation bar, line form, the
// correctness question, the levelling offer, stock and total, written.
// ctx.line.sifPro1 may hold a code chosen from a pick-list.
void UN_DOK2(Context& ctx);
// PROM: changes the current line (Enter in walking mode).
void PROM(Context& ctx);
// BRIS: marks the current line deleted or restores it, moving its stock.
void BRIS(Context& ctx);
// DOK_MENU: the confirmation bar of a product; ctx.menuKon false when the
// line was abandoned.
void DOK_MENU(Context& ctx);
// DOK_GET: the line form (name, quantity, price, discount); the amount
// computed and shown. A line too big for the table's fields is refused
// with a message and the form runs again; Esc leaves it whatever a field
// holds (storing such a line is then refused). False when left with Esc.
bool DOK_GET(Context& ctx);
// DOK_PR_RED: ctx.line drawn at row ctx.red (highlighted with the arrow
// when `highlight`, with the name row when `withName`), and the active
// warehouse's name at row 1.
void DOK_PR_RED(Context& ctx, bool highlight, bool withName);
// DOK_STR: rows 5-20 cleared, up to seven lines drawn from the current row
// of the line table; the last drawn is the current one, highlighted.
void DOK_STR(Context& ctx);
// The walking keys.
void HOME(Context& ctx);
void NA_KRAJ(Context& ctx);
void PG_UP(Context& ctx);
void PG_DN(Context& ctx);
void S_GORE(Context& ctx);
void S_DOLE(Context& ctx);
// PR_KONTO: F9 during the line form; does nothing.
void PR_KONTO();
// PP_INFO: the card of the active warehouse's current record on the screen
// "sklad" until a key. Also called alone (the till's product card).
void PP_INFO();

// Registers PP_INFO under its name in the routine table.
void registerLineRoutines();

}  // namespace zolt::partners::lines
