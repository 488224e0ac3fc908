// payment_forms.h - the range forms of the payments menu: "fak_upl2"
// (entry and correction) and "kal_iup1" (the two lists). F2 in a field is
// the range pick-list of its field; an upper bound below the lower one is
// refused with its message.
#pragma once
#include "zolt/receipts/payments.h"

namespace zolt::receipts {

// False on Esc.
bool paymentRangeForm(PaymentRanges& r);
bool listRangeForm(PaymentRanges& r, const char* caller);

}  // namespace zolt::receipts
