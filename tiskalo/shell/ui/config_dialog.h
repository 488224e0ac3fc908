// config_dialog.h - the configuration dialog: input, output, printer, e-mail,
// and the pages Options, Page size and Watermark.
//
// Opens only while no other dialog of the bridge holds m_bDialogOpen. Save
// checks every number against its range, maps each control to its setting,
// writes the settings file and refreshes the tray's tooltip and icon; Cancel
// stores nothing (the national set chosen in the code-page list and an image's
// resolution stay in force, as those controls set them at once).
#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>
#include <string>

#include "tiskalo/engine/printing.h"
#include "tiskalo/shell/ui/qt_gui.h"
#include "tiskalo/shell/ui/resident.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace tiskalo::shell::ui {

class ConfigDialog;

// The page picture of the Page size and Watermark pages.
class PagePreview : public QWidget {
 public:
  PagePreview(ConfigDialog& dialog, bool watermark, QWidget* parent);
  QSize sizeHint() const override { return {220, 260}; }
  // The page's rectangle inside the widget (portrait or landscape).
  QRectF PageRect() const;
  // Moves the picture of the watermark page to a widget point.
  void PlaceAt(const QPointF& point);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;

 private:
  ConfigDialog& dialog_;
  bool watermark_;
};

class ConfigDialog : public QDialog {
 public:
  ConfigDialog(CPrinting& p, UiServices& services, ResidentTray* tray, QWidget* parent = nullptr);
  ~ConfigDialog() override;

  // Save: false (and a message) when a number is out of its range.
  bool Save();
  void done(int result) override;
  // Shows the controls of an output choice (999: everything enabled again).
  void ShowOutputControls(int choice);

  // The paper's size in inches, with the orientation of the page.
  QSizeF PageInches() const;
  double MarginLeftInches() const;
  double MarginTopInches() const;
  bool Landscape() const;
  QString FontFace() const;
  int WidthPercent() const;  // 0: automatic
  int Rows() const;          // 0: automatic
  QString WatermarkFile() const;
  int WatermarkX() const;
  int WatermarkY() const;
  int WatermarkDpi() const;
  void SetWatermarkPosition(int x, int y);
  // Files dropped on the dialog: the first one becomes the input.
  bool DropFiles(const QMimeData& mime);

  // Controls, for the tests.
  QLineEdit* input = nullptr;
  QPushButton* inputChooser = nullptr;
  QComboBox* output = nullptr;
  QComboBox* printer = nullptr;
  QLabel* printerLabel = nullptr;
  QLineEdit* addresses = nullptr;
  QLineEdit* subject = nullptr;
  QLabel* addressesLabel = nullptr;
  QLabel* subjectLabel = nullptr;
  QLabel* mailLabel = nullptr;
  QCheckBox* withUi = nullptr;
  QCheckBox* overSmtp = nullptr;
  QLabel* noteEmf = nullptr;
  QLabel* noteRtf = nullptr;
  QLabel* notePdf = nullptr;
  QTabWidget* tabs = nullptr;
  QPushButton* saveButton = nullptr;
  QPushButton* cancelButton = nullptr;
  // Options.
  QLineEdit* euro = nullptr;
  QCheckBox* deleteInput = nullptr;
  QCheckBox* graphics = nullptr;
  QCheckBox* printDialog = nullptr;
  QCheckBox* destinationDialog = nullptr;
  QCheckBox* keepFocus = nullptr;
  QCheckBox* silent = nullptr;
  QCheckBox* lines = nullptr;
  QComboBox* codePage = nullptr;
  QComboBox* font = nullptr;
  // Page size.
  QLineEdit* marginLeft = nullptr;
  QLineEdit* marginTop = nullptr;
  QLineEdit* width = nullptr;
  QCheckBox* widthAuto = nullptr;
  QLineEdit* rows = nullptr;
  QCheckBox* rowsAuto = nullptr;
  QCheckBox* landscape = nullptr;
  QComboBox* paper = nullptr;
  PagePreview* pagePreview = nullptr;
  // Watermark.
  QLineEdit* watermarkFile = nullptr;
  QPushButton* watermarkChooser = nullptr;
  QSpinBox* watermarkX = nullptr;
  QSpinBox* watermarkY = nullptr;
  QSpinBox* watermarkDpi = nullptr;
  PagePreview* watermarkPreview = nullptr;

  // The input file chooser and the picture chooser (tests replace them).
  std::function<QString()> chooseInput;
  std::function<QString()> chooseImage;

 protected:
  void dragEnterEvent(QDragEnterEvent*) override;
  void dropEvent(QDropEvent*) override;

 private:
  QWidget* BuildOptions();
  QWidget* BuildPageSize();
  QWidget* BuildWatermark();
  void FillFonts();
  void FillPapers(const std::string& printerName);
  void Repaint();
  void PickImage(const QString& file);
  std::string DefaultPrinter() const;

  CPrinting& p_;
  UiServices& services_;
  ResidentTray* tray_;
};

}  // namespace tiskalo::shell::ui
