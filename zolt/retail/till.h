// till.h - the state of the back-office till: the settings the till menu
// loads once (SETUP, DIPS and the program-wide variables) and the receipt
// being entered, paid, saved and printed.
//
// One Receipt lives from the number prompt to the print; the payment screen
// fills its payment fields and hands it to saving (saving.h), which stores
// the header in MALO and the fiscal codes, then to the print (print.h).
// Amounts are whole cents (zolt/lines/money.h): the five payment parts
// always add up to the receipt total.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "zolt/core/platform/values/value.h"
#include "zolt/lines/money.h"

namespace zolt::retail {

using Cents = partners::lines::Cents;

// Payment kinds, as stored in MALO.NAC_PLAC.
inline constexpr char kCash = 'G';
inline constexpr char kCard = 'K';
inline constexpr char kCheque = 'C';
inline constexpr char kTransfer = 'T';
inline constexpr char kOther = 'O';

// Header amounts IZN_CASH, IZN_CEK, IZN_CARD, IZN_TRANS, IZN_OST.
struct PaymentParts {
  Cents cash = 0, cheque = 0, card = 0, transfer = 0, other = 0;
  Cents sum() const { return cash + cheque + card + transfer + other; }
  // The part of a kind letter (cash for an unknown letter).
  Cents& part(char kind);
};

// Till settings, loaded by MAL_UNOS (the till menu) and read by every till
// routine; the comment names the variable or setting each one stands for.
struct TillSettings {
  std::string stationFolder;   // DBF2VAR (Windows form)
  std::string companyFolder;   // DBFVAR
  std::string tillNumber;      // BR_NET, one character
  int entryForm = 1;           // MALUNO: 2 boxed, otherwise quick
  int layout = 1;              // MALISP, 1..8
  bool threeDecimals = false;  // TRI_DECIM
  bool paymentBasis = false;   // PONAPLATI ("R2" receipts)
  std::string company;         // FIRMA
  std::string licence;         // LICENCE
  std::string warehouse;       // MSKLAD, the retail warehouse's name

  std::string codePage;        // M_MAL_CP
  std::string printFile;       // M_PRN
  std::string bridgeSwitches;  // M_TISKOV2
  std::string rule = "-";      // M_CRTA
  std::string normal, condensed, wide, normal2;  // M_NORM, M_USK, M_SIR, M_NORM2
  std::string cut;             // M_REZI
  int feedRows = 0;            // POMAK
  std::string drawerCode;      // M_OTVORI
  std::string drawerPort;      // M_PORT
  bool stockBack = false;      // SKL_Y
  bool amountDiscount = false; // S_RAB_IZN
  bool discounts = false;      // M_RAB_MAL
  double discountCash = 0, discountCard = 0, discountCheque = 0;  // M_RAB_GOT, M_RAB_KRE, M_RAB_CEK
  bool askQuantity = false;    // M_MAL_KOLIC
  bool mergeLines = false;     // M_ZBRAJ_KOL
  std::string premises;        // M_FISK_PROST
  std::string separator = "/"; // M_FISK_CRTIC
  Cents openingBalance = 0;    // M_SALDO
  double serviceVat = 25;      // PRZ_USL
  std::string header[3];       // MALZAG1..3
  std::string footer[3];       // MALPOD1..3
  std::string fiscalFolder;    // FISK_PUT
  int fiscalWait = 15;         // FISK_CEK, seconds

  bool display = false;        // DIPS.IMA: a pole display is attached
  int displayPort = 1;         // DIPS.COM
};

// One receipt (the till's private variables of the receipt routines).
struct Receipt {
  std::string number;          // M_BR_MPR: till number + six digits
  std::string lineAlias;       // D_MPR: "M" + number, also the line table's name
  platform::DayNumber date = 0;  // M_DATUM
  std::string time;            // VRIJEME of saving ("hh:mm:ss")
  std::string salesperson;     // M_PROICA
  std::string salespersonOib;  // M_PROICAOIB
  std::string salespersonCode; // M_SPRO

  bool business = false;       // M_F6: receipt for a named business customer
  std::string partnerCode;     // M_SIFRA1
  std::string partnerName;     // M_PODUZ
  std::string customer;        // M_KUPAC, free customer text
  std::string paperNumber;     // M_PARAGON

  char paymentKind = ' ';      // M_NAC_PLAC
  PaymentParts paid;           // M_UK_CASH ... M_UK_OST
  PaymentParts shown;          // X_UK_CASH ... X_UK_OST (cash: the amount tendered)
  std::string cardKind;        // the card kind chosen with F9 (CARD.NAZIV), "" when none
  Cents cardAmount = 0;        // its amount; CARD_REP gets it when the receipt is saved paid by card
  std::vector<std::uint32_t> chequeRows;  // CEK rows recorded with F10 in this payment
  bool reopened = false;       // reopened with Alt+P: saving replaces its header in MALO
  Cents lineSum = 0;           // M_ZBROJ
  double quantity = 0;         // M_ZBR_KOL
  Cents total = 0;             // M_UK_IZNOS, after discounts
  Cents toPay = 0;             // M_IZNP
  Cents open = 0;              // M_RAZLIKA: remainder, or change after cash
  Cents amountDiscount = 0;    // M_RAB_IZN
  double amountDiscountPercent = 0;  // M_RAB_IZ_IZN
  double discountPercent = 0;  // M_RABAT_M
  std::string loyaltyCode;     // M_VJER_SIF
  std::string loyaltyName;     // M_VJER_IME
  double loyaltyDiscount = 0;  // M_RAB_VJER
  Cents previousTotal = 0;     // O_IZN
  bool endLoop = false;        // NASTAVAK false: the salesperson leaves the receipt loop

  // Stored with the header; a reprint takes them from MALO.
  std::string jir, zki, uuid;  // M_JIR, M_ZKI, M_UUID
  std::string fiscalPremises;  // FISK_PROST
  std::string fiscalTill;      // FISK_NAPL
};

// The time of day as "hh:mm:ss".
std::string clockTime();

// The printed fiscal receipt number: sequence without leading zeros,
// separator, premises, separator, till ("42/1/2").
std::string fiscalNumber(std::string_view receiptNumber, std::string_view premises, std::string_view till,
                         std::string_view separator);

}  // namespace zolt::retail
