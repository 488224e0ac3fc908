// editor.h - the document line editor: what a document's line routine holds
// while its lines are typed (Context), one line (Line), and the moves of
// stock that every new, changed, deleted or restored line makes.
//
// The caller prepares: its line table open exclusively under ctx.dBaza in
// DBFVAR with at least SIF_PRO1, NAZIV1, KOLICINA, CIJENA, RABAT, POREZ,
// AMBALAZA, IZNOS, SKLAD, KONTO, USLUGA (and SIF_PRO2 for orders; see
// lineFields); the active warehouse (SKL_AKT, SKL_NAZ, SKL_AKI1-4) open;
// the settings KNT_USL and PRZ_USL for lines outside the stock file. The
// warehouse register is opened by PROM_SKL, and the journal STATIST, NIVEL
// and TRGOVAC by the levelling, when the caller has not.
//
// The editor changes: the stock cards' SKL_KOL and DAT_IZL, each under its
// own record lock, read after the lock is held; the active warehouse
// through PROM_SKL; prices through the levelling the user accepts; the line
// table's rows; ctx.mZbroj, ctx.noviPr, ctx.mTezina and the line values.
// It leaves to the caller: packing the table, the totals (totals.h).
// The screen and its key loop are in key_loop.h.
//
// Stock moves only for lines of the stock file (SKLAD not "!!!!!") that are
// not services, with a price kind that moves stock ("A", "V", "M"); an
// incoming return (ctx.povr) moves the other way. A card lock given up with
// Esc, or a card that cannot hold its new quantity, stops the operation with
// nothing changed: what was moved already is moved back, the line stays as
// it was, and row 22 says why.
#pragma once
#include <functional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zolt/core/platform/forms/text_editor.h"
#include "zolt/core/platform/tables/workarea.h"
#include "zolt/core/platform/values/dates.h"
#include "zolt/document_kinds/kinds.h"
#include "zolt/lines/money.h"

namespace zolt::partners::lines {

inline constexpr std::string_view kOutsideStock = "!!!!!";

// One line (M_SIF_PRO1 ... M_STVK_OBR).
struct Line {
  std::string sifPro1, sifPro2, naziv1;
  double kolicina = 1, cijena = 0, rabat = 0, prz = 0, ambalaza = 0;
  Cents iznos = 0;
  std::string sklad, konto;
  bool usluga = false;
  std::uint32_t rbrStvk = 0;  // record number once written
  bool stvkObr = false;       // marked deleted

  bool outsideStock() const;
  // The line amount from quantity, price, discount and VAT.
  Cents amount() const { return lineAmount(kolicina, cijena, rabat, prz); }
};

// The editor's state, kept by the calling line routine.
struct Context {
  DocKind kind = DocKind::Other;
  std::string dBaza;                      // D_BAZA: alias of the line table
  int red = 5;                            // RED: screen row of the current line
  bool mDod = true;                       // M_DOD: append mode
  int ti = 0;                             // TI: the key just read
  Cents mZbroj = 0;                       // M_ZBROJ: total of the live lines
  bool noviPr = false;                    // NOVI_PR: the line is outside the stock file
  bool menuKon = true;                    // MENU_KON: false when the confirmation bar abandoned the line
  std::string poruka1, poruka2, poruka3;  // hint texts of row 22
  std::string vrCij = "V";                // VR_CIJ: price kind "A", "V", "M", "N", "PV", "PA", "PM"
  std::string vrskl = "V";                // VRSKL: kind of the active warehouse
  bool povr = false;                      // POVR: incoming return
  double mRabb = 0;                       // M_RABB: default line discount
  double mVr3 = 0;                        // M_VR3: above 0 for invoice kinds without VAT
  platform::DayNumber date = 0;           // the document's date (0: today)
  double mTezina = 0;                     // M_TEZINA: weight (offers)
  Line line;                              // the line variables; rbrStvk is also the number shown
  // The document's running total (M_ZBROJ with the line) checked against
  // the fields its posting writes it into: the message when too large, ""
  // when it fits (set by the document's kind; empty: no check).
  std::function<std::string(Cents total)> totalTooBig;
  // The lines are shown and walked, not changed (a document taken over into
  // an invoice, which now carries their movement).
  bool readOnly = false;

  // The price kind moves stock.
  bool movesStock() const { return vrCij == "A" || vrCij == "V" || vrCij == "M"; }
};

// The line would move stock under `ctx`.
bool movesStock(const Context& ctx, const Line& line);

// The fields the editor and the totals need in the line table of a kind
// (the callers' full layouts add their own): SIF_PRO2 is used by orders
// only, offers add TEZINA.
std::vector<platform::tables::FieldDef> lineFields(DocKind kind);

// DOK_IN1: the empty line (quantity 1, discount M_RABB).
Line DOK_IN1(const Context& ctx);
// DOK_REV1: the line of the line table's current row.
Line DOK_REV1(const Context& ctx);
// DOK_POH1: writes the line into the table: appended in append mode (its
// record number kept in rbrStvk), else over row rbrStvk. False when the
// write fails.
bool DOK_POH1(const Context& ctx, Line& line, bool append);
// A line with a number its field in the line table cannot hold (quantity,
// price, discount, VAT, packaging, the amount, also quantity × price on the
// way), or that makes the running total too large for the document
// (ctx.totalTooBig); the Croatian message, or "" when it fits.
std::string tooBigMessage(const Context& ctx, const Line& line);
// The discount against the line table's RABAT: the message, or "".
std::string discountMessage(const Context& ctx, double rabat);

// PROM_SKL: makes the warehouse of that register name the active one. False
// for "!!!!!" (no warehouse), an unknown name or a table that cannot be
// opened; the old warehouse then stays active (a message on row 24 but for
// "!!!!!").
bool PROM_SKL(std::string_view name);

// The active warehouse's area (nullptr when it is not open).
platform::tables::WorkArea* activeWarehouse();

// Changes the card `code` of the active warehouse by `delta` under its
// record lock (waiting with the message of row 24); DAT_IZL today.
// TooLarge: the card's quantity field cannot hold the result; nothing moved.
enum class Move { Done, NoCard, GivenUp, TooLarge };
Move moveCard(std::string_view code, double delta);
// Why card `code` of the active warehouse cannot take `delta` (after
// Move::TooLarge): "Količina na kartici 1001 je premala (najmanje
// -99,999,999.99) !" (CP852).
std::string cardTooLargeText(std::string_view code, double delta);

enum class Warning { None, Negative, BelowSignal };
// The stock warning for card `code` of the active warehouse (services and
// missing cards: none).
Warning stockWarning(std::string_view code);

// Positions the active warehouse on the typed code (order 1, exactly) or,
// failing that, on the EAN (order 4, then order 1 again). False when
// neither finds a card; the warehouse's order is 1 either way.
bool findProduct(std::string_view typed);
// A line's product values from the card `card` stands on (step 4 of a new
// line; also "-" and "+" of the confirmation bar, which take every value of
// the neighbouring card): codes, name, price by the price kind, service
// flag, account, packaging fee, VAT by the kind, the warehouse's name.
// The quantity, discount and number of `from` stay. Offers set ctx.mTezina.
Line lineFromCard(Context& ctx, platform::tables::WorkArea& card, const Line& from);

// The levelling offer after a line form: whether it is made and what the
// chosen answer passes to SKL_NVII / SKL_NVI3.
struct Levelling {
  bool offered = false;          // the question is asked
  bool call = false;             // "Da" / "Kol." call the levelling (not on a material warehouse)
  double price = 0;              // retail: ROUND(typed × (1 + VAT / 100), 2); wholesale: typed
  std::string kind;              // "M" or "V"
  platform::DayNumber date = 0;  // the document's date, today for another caller
};
// `change`: the offer of a changed line (made for every price kind but "N").
Levelling levellingFor(const Context& ctx, const Line& line, double cardPrice, double cardVat, bool change);

// MEM_FUN: the key hook of a document's free-text editor. Esc or F10 ask
// "Zaista želite prekinuti obradu teksta? ": "Da" gives 27 (leave without
// storing), "Ne" −9 (ignored by the editor, the cursor put back). F9 gives
// 23 (store and leave); any other key 0.
int MEM_FUN(const platform::forms::EditorEvent& e);

// The stock and total side of the three line operations, after the forms
// have been filled. False (nothing changed, a message on row 22) when a
// card lock was given up or the line does not fit.
bool storeNewLine(Context& ctx, Line& line);
bool storeChangedLine(Context& ctx, const Line& before, Line& after);
bool toggleDeleted(Context& ctx);  // the current row of the line table

}  // namespace zolt::partners::lines
