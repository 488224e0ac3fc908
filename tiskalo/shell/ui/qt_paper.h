// qt_paper.h - a combo box as the paper list of CPageSize::FillPaperCombo.
#pragma once

#include <QComboBox>

#include "tiskalo/engine/page_size.h"

namespace tiskalo::shell::ui {

// Adapts a QComboBox, which it does not own, to PaperList. AddString returns the new row, the
// index that SetItemData then tags with the paper code as item data.
class ComboPaperList : public PaperList {
 public:
  explicit ComboPaperList(QComboBox* combo) : combo_(combo) {}
  void ResetContent() override { combo_->clear(); }
  int AddString(const std::string& name) override {
    combo_->addItem(QString::fromStdString(name));
    return combo_->count() - 1;
  }
  void SetItemData(int index, short code) override { combo_->setItemData(index, code); }
  void SetCurSel(int index) override { combo_->setCurrentIndex(index); }

 private:
  QComboBox* combo_;
};

}  // namespace tiskalo::shell::ui
