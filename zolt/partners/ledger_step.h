// ledger_step.h - the partners' share of a posting: the ledger row A_ANLT of
// a document and the running balance of the partner it names. No other code
// appends ledger rows or changes a balance in a posting.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zolt/core/posting_steps.h"

namespace zolt::partners {

const core::CompanyTable& ledgerTable();                       // A_ANLT
core::CompanyTable partnerTable(std::string_view partnerFile);  // "adr_<n>" and its four indexes

// The ledger row of a document (found again by DOK and BR_DOK in any
// partner file) and the balance field (`balanceField`: "KUPAC" on the
// buyer's side) of its partner. A removal takes each row's amount off the
// partner its own ADR and SIFRA1 name, so a partner changed since the first
// posting leaves both balances right. Without a partner code the step only
// removes.
class LedgerStep : public core::PostingStep {
 public:
  LedgerStep(std::string partnerFile, std::string partnerCode, core::RowFields row, std::string balanceField,
             double amount);
  std::string table() const override { return ledgerTable().name; }
  bool open() override;
  void remove(core::PostingJournal& j, const core::DocKey& key) override;
  void write(core::PostingJournal& j, const core::DocKey& key) override;
  // The ledger row, and the partner's balance with the amount added.
  core::AmountCheck checkAmounts() override;
  ~LedgerStep() override;
  // The sum of the balance field of the rows this step removed.
  double removed() const { return removed_; }
  // A document whose balance moved by other than its row's amount: a
  // removal takes this off the partner of its (one) row instead.
  void setBalanceTakenBack(double amount) { takenBack_ = amount; }
  // Of the ledger rows of a key, only those `owns` accepts are the step's
  // (two kinds sharing a journal kind and numbering apart).
  void narrow(std::function<bool(platform::tables::WorkArea&)> owns) { owns_ = std::move(owns); }

 private:
  platform::tables::WorkArea& partner(const std::string& file, const std::string& code, bool& found);
  std::string file_, code_;
  core::RowFields row_;
  std::string field_;
  double amount_;
  core::OpenedHere opened_;
  bool packed_ = false;
  bool cleared_ = false;  // the run removed the key's earlier rows first
  double removed_ = 0;
  std::optional<double> takenBack_;
  std::function<bool(platform::tables::WorkArea&)> owns_;
};

}  // namespace zolt::partners
