// config_dialog.cpp - the configuration dialog and its page pictures.
#include "tiskalo/shell/ui/config_dialog.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "tiskalo/engine/fonts.h"
#include "tiskalo/engine/images.h"
#include "tiskalo/shell/settings.h"
#include "tiskalo/shell/ui/config_model.h"
#include "tiskalo/shell/ui/qt_paper.h"
#include "tiskalo/shell/ui/qt_text.h"
#include "tiskalo/shell/ui/qt_tray.h"

namespace tiskalo::shell::ui {

namespace {

// Margins are stored in thousandths of an inch, so 65535 becomes 65.535 inches.
constexpr double kMaxMargin = 65.535;  // inches: the packed field holds 65535 thousandths

// The colour is packed as 0xRRGGBB, so 0x336699 gives red 51, green 102 and blue 153.
QColor Rgb(std::uint32_t v) { return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }

// 1250 thousandths are shown as "1.25".
QString Margin(int thousandths) { return QString::asprintf("%.2f", thousandths / 1000.0); }

// A margin field: nullopt when out of range; not a number reads as 0.
std::optional<int> MarginValue(const QString& text) {
  bool ok = false;
  double v = text.trimmed().toDouble(&ok);
  // Text that is not a number, or that is infinite, counts as a margin of 0 instead of an error.
  if (!ok || !std::isfinite(v)) return 0;
  // A minus sign is dropped, so "-0.5" gives 500.
  v = std::fabs(v);
  if (v > kMaxMargin) return std::nullopt;
  // The small addition stops a value like 1.005 from turning into 1004 through floating-point
  // error.
  return static_cast<int>(v * 1000.0 + 1e-6);
}

// A margin field for the pictures: 0 while it is out of range.
double MarginInches(const QLineEdit* field) {
  return field ? MarginValue(field->text()).value_or(0) / 1000.0 : 0;
}

// A page's fields on the left, its picture with a caption on the right.
void PlaceBesidePicture(QWidget* page, QLayout* fields, const QString& caption, QWidget* picture) {
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(fields);
  auto* column = new QVBoxLayout;
  column->addWidget(new QLabel(caption, page));
  // The stretch factor of 1 lets the picture take the height the caption leaves.
  column->addWidget(picture, 1);
  layout->addLayout(column);
}

}  // namespace

// ---------------------------------------------------------------- picture

PagePreview::PagePreview(ConfigDialog& dialog, bool watermark, QWidget* parent)
    : QWidget(parent), dialog_(dialog), watermark_(watermark) {
  setMinimumSize(180, 220);
}

QRectF PagePreview::PageRect() const {
  QSizeF in = dialog_.PageInches();
  // With no known paper size, the picture falls back to A4 in inches.
  if (in.width() <= 0 || in.height() <= 0) in = QSizeF(8.27, 11.69);
  // The page fits inside the widget with 6 pixels on each side and keeps its proportions. For a
  // 192 by 232 widget and A4, the scale is min(180/8.27, 220/11.69), about 18.8 pixels per inch,
  // and the rectangle is centred.
  double scale = std::min((width() - 12) / in.width(), (height() - 12) / in.height());
  QSizeF size(in.width() * scale, in.height() * scale);
  return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void PagePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QRectF page = PageRect();
  QSizeF in = dialog_.PageInches();
  // Pixels per inch, used to turn every measurement in inches or thousandths into screen
  // positions.
  double ppi = in.width() > 0 ? page.width() / in.width() : 1.0;
  painter.fillRect(page, isEnabled() ? Qt::white : palette().color(QPalette::Button));
  painter.setPen(QPen(palette().color(QPalette::Dark), 1));
  painter.drawRect(page);
  QPointF origin = page.topLeft() + QPointF(dialog_.MarginLeftInches() * ppi,
                                            dialog_.MarginTopInches() * ppi);
  // Nothing drawn below may spill past the paper's edge.
  painter.setClipRect(page);
  if (watermark_) {
    QImage image;
    if (!dialog_.WatermarkFile().isEmpty()) image.load(dialog_.WatermarkFile());
    int dpi = std::max(1, dialog_.WatermarkDpi());
    if (!image.isNull()) {
      // The picture's position is measured on the portrait page.
      QPointF at(dialog_.WatermarkX() / 1000.0 * ppi, dialog_.WatermarkY() / 1000.0 * ppi);
      // The image's pixel count divided by its dpi gives inches, which are then scaled by ppi. At
      // 200 dpi and ppi 20, a 400-pixel-wide image is drawn 40 pixels wide.
      QSizeF size(image.width() * ppi / dpi, image.height() * ppi / dpi);
      if (dialog_.Landscape()) {
        painter.save();
        // After the move to the top-right corner and a 90-degree clockwise turn, the portrait x
        // runs down the landscape page and the portrait y runs leftward. PlaceAt undoes exactly
        // this mapping.
        painter.translate(page.topRight());
        painter.rotate(90);
        painter.drawImage(QRectF(at, size), image);
        painter.restore();
      } else {
        painter.drawImage(QRectF(page.topLeft() + at, size), image);
      }
    }
  } else {
    QFont face(dialog_.FontFace());
    int rows = dialog_.Rows();
    // Without a fixed row count, the sample assumes six lines per inch.
    double step = rows > 0 ? page.height() / rows : ppi / 6.0;
    int percent = dialog_.WidthPercent();
    // The text width is taken as a percentage of 8 inches, and 80 characters share that width.
    double textWidth = (percent > 0 ? percent / 100.0 : 1.0) * 8.0 * ppi;
    face.setPixelSize(std::max(2, static_cast<int>(step * 0.9)));
    painter.setFont(face);
    painter.setPen(QColor(60, 60, 60));
    double charWidth = textWidth / 80.0;
    for (int line = 0; line < 26; ++line) {
      QString text(19, QChar('A' + line));
      double y = origin.y() + step * (line + 1);
      if (y > page.bottom()) break;
      for (int i = 0; i < text.size(); ++i)
        painter.drawText(QPointF(origin.x() + i * charWidth, y), QString(text[i]));
    }
  }
  painter.setClipping(false);
  QPen dotted(QColor(140, 140, 140), 1, Qt::DotLine);
  painter.setPen(dotted);
  // The dotted frame starts at the margins and marks where the printing begins.
  painter.drawRect(QRectF(origin, page.bottomRight()));
}

void PagePreview::PlaceAt(const QPointF& point) {
  // Only the watermark picture places anything, and only while its controls are enabled.
  if (!watermark_ || !isEnabled()) return;
  QRectF page = PageRect();
  QSizeF in = dialog_.PageInches();
  double ppi = in.width() > 0 ? page.width() / in.width() : 1.0;
  double x, y;
  if (dialog_.Landscape()) {
    // This is the inverse of the rotation in paintEvent. The vertical distance from the page top
    // becomes the portrait x, and the distance from the right edge becomes the portrait y.
    x = (point.y() - page.top()) / ppi;
    y = (page.right() - point.x()) / ppi;
  } else {
    x = (point.x() - page.left()) / ppi;
    y = (point.y() - page.top()) / ppi;
  }
  // Inches become thousandths: in portrait with ppi 20, a click 40 pixels right of the page edge
  // gives x = 2000. SetWatermarkPosition clamps the values to the spin box ranges.
  dialog_.SetWatermarkPosition(static_cast<int>(std::lround(x * 1000)),
                               static_cast<int>(std::lround(y * 1000)));
}

void PagePreview::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) PlaceAt(e->position());
}

void PagePreview::mouseMoveEvent(QMouseEvent* e) {
  // buttons() reports the buttons held during the move, so dragging keeps placing the picture.
  if (e->buttons() & Qt::LeftButton) PlaceAt(e->position());
}

// ---------------------------------------------------------------- dialog

ConfigDialog::ConfigDialog(CPrinting& p, UiServices& services, ResidentTray* tray,
                           QWidget* parent)
    : QDialog(parent), p_(p), services_(services), tray_(tray) {
  // The flag stays set while the dialog lives. It is cleared both in done() and in the destructor.
  p_.m_bDialogOpen = 1;
  setWindowTitle(Caption(p, 45, "Tiskalo Configuration"));
  setWindowIcon(TrayIconImage(kIconIdle));
  setAcceptDrops(true);

  input = new QLineEdit(Q(p.m_szInput), this);
  input->setMaxLength(259);
  inputChooser = new QPushButton("...", this);
  inputChooser->setFixedWidth(32);
  // The file dialog is kept in a member function object, and the "..." button goes through it.
  chooseInput = [this] {
    QStringList filters{"Text (*.txt *.TXT)", "Report (*.rpt *.RPT)", "Prn (*.prn *.PRN)", "All (*)"};
    return QFileDialog::getOpenFileName(this, Text(p_, 40, "Select a file"), input->text(),
                                        filters.join(";;"), nullptr,
                                        QFileDialog::DontUseNativeDialog);
  };
  connect(inputChooser, &QPushButton::clicked, this, [this] {
    QString f = chooseInput();
    if (!f.isEmpty()) input->setText(f);
  });

  output = new QComboBox(this);
  output->addItem(Caption(p, 1111, "Printer"));
  static const char* const kOutputs[] = {
      "Email  (EMF format)", "Email  (RTF format)", "Email  (PDF format)",
      "File   (EMF format)", "File   (RTF format)", "File   (PDF format)",
      "MS Word",             "PDF (Acrobat Reader)", "Directly to printer (RAW data)"};
  // Item 0 is the printer. The nine other outputs follow in this fixed order, with text numbers 31
  // through 39.
  for (int i = 0; i < 9; ++i) output->addItem(Text(p, 31 + i, kOutputs[i]));

  printer = new QComboBox(this);
  printerLabel = new QLabel(Caption(p, 1129, "Printer:"), this);
  std::string chosen = p.m_szPrinter.empty() ? DefaultPrinter() : p.m_szPrinter;
  if (services_.printers) {
    auto list = services_.printers->Printers();
    std::string fallback = DefaultPrinter();
    // Printers are added in reverse order. The item data is 1 for the default printer, whether the
    // service says so or its name equals the default's, and 0 otherwise.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      bool isDefault = it->isDefault || it->name == fallback;
      printer->addItem(Q(it->name), isDefault ? 1 : 0);
    }
  }
  for (int i = 0; i < printer->count(); ++i)
    if (printer->itemText(i).startsWith(Q(chosen), Qt::CaseInsensitive)) {
      printer->setCurrentIndex(i);
      break;
    }

  auto [addr, subj] = SplitEmail(p.m_szEmail);
  addresses = new QLineEdit(Q(addr), this);
  subject = new QLineEdit(Q(subj), this);
  addressesLabel = new QLabel(Caption(p, 1047, "Addresses:"), this);
  subjectLabel = new QLabel(Caption(p, 1048, "Subject:"), this);
  withUi = new QCheckBox(Caption(p, 1068, "With UI:"), this);
  overSmtp = new QCheckBox(Caption(p, 1069, "Over SMTP:"), this);
  // Mode 2 sets only "With UI", mode 3 only "Over SMTP", and mode 4 both.
  withUi->setChecked(p.m_nMailMode == 2 || p.m_nMailMode == 4);
  overSmtp->setChecked(p.m_nMailMode == 3 || p.m_nMailMode == 4);
  noteEmf = new QLabel(
      Caption(p, 1054, "Output filename = Input filename + page number + EMF extension"), this);
  noteRtf = new QLabel(Caption(p, 1057, "Output filename = Input filename + RTF extension"), this);
  notePdf = new QLabel(Caption(p, 1058, "Output filename = Input filename + PDF extension"), this);

  tabs = new QTabWidget(this);
  tabs->addTab(BuildOptions(), Text(p, 28, "Options"));
  tabs->addTab(BuildPageSize(), Text(p, 29, "Page size"));
  tabs->addTab(BuildWatermark(), Text(p, 30, "Watermark"));

  // Without a language, the buttons have fixed English captions. With one, the translation is
  // used, and a missing translation shows "---".
  saveButton = new QPushButton(p.m_szLanguage.empty() ? QString("Save") : Text(p, 43, "---"), this);
  cancelButton =
      new QPushButton(p.m_szLanguage.empty() ? QString("Cancel") : Text(p, 44, "---"), this);
  saveButton->setDefault(true);
  connect(saveButton, &QPushButton::clicked, this, [this] {
    if (Save()) accept();
  });
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  auto* inputRow = new QHBoxLayout;
  inputRow->addWidget(input);
  inputRow->addWidget(inputChooser);
  grid->addWidget(new QLabel(Caption(p, 1126, "Input file:"), this), 0, 0);
  grid->addLayout(inputRow, 0, 1);
  grid->addWidget(new QLabel(Caption(p, 1127, "Output:"), this), 1, 0);
  grid->addWidget(output, 1, 1);
  grid->addWidget(printerLabel, 2, 0);
  grid->addWidget(printer, 2, 1);
  grid->addWidget(addressesLabel, 3, 0);
  grid->addWidget(addresses, 3, 1);
  grid->addWidget(subjectLabel, 4, 0);
  grid->addWidget(subject, 4, 1);
  auto* mailBoxes = new QHBoxLayout;
  mailLabel = new QLabel(Caption(p, 1046, "Email:"), this);
  mailBoxes->addWidget(mailLabel);
  mailBoxes->addWidget(withUi);
  mailBoxes->addWidget(overSmtp);
  mailBoxes->addStretch();
  grid->addLayout(mailBoxes, 5, 1);
  grid->addWidget(noteEmf, 6, 1);
  grid->addWidget(noteRtf, 7, 1);
  grid->addWidget(notePdf, 8, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(saveButton);
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(tabs);
  layout->addLayout(buttons);

  // This runs after all three pages are built, because ShowOutputControls touches their widgets.
  // It also runs before the signal is connected, so the first setting does not refill the papers.
  output->setCurrentIndex(OutputChoiceOf(p));
  ShowOutputControls(output->currentIndex());
  connect(output, &QComboBox::currentIndexChanged, this, [this](int choice) {
    // Everything a raw choice may have disabled is enabled first, and only then does the new
    // choice decide.
    ShowOutputControls(kOutEnableAll);
    ShowOutputControls(choice);
    // For outputs other than the printer, the paper list comes from the saved printer and not from
    // the combo.
    if (choice != kOutPrinter) FillPapers(p_.m_szPrinter);
    Repaint();
  });
  connect(printer, &QComboBox::currentIndexChanged, this,
          [this] { FillPapers(S(printer->currentText())); });
}

ConfigDialog::~ConfigDialog() { p_.m_bDialogOpen = 0; }

std::string ConfigDialog::DefaultPrinter() const {
  if (!services_.printers) return {};
  // Without a printer service, or without a default, the name is empty.
  return services_.printers->DefaultPrinter().value_or("");
}

QWidget* ConfigDialog::BuildOptions() {
  auto* page = new QWidget;
  // A euro code of 0 shows as an empty field.
  euro = new QLineEdit(p_.m_nEuroCode ? QString::number(p_.m_nEuroCode) : QString(), page);
  euro->setMaxLength(3);
  auto box = [&](int key, const char* text, int on) {
    auto* b = new QCheckBox(Caption(p_, key, text), page);
    b->setChecked(on != 0);
    return b;
  };
  deleteInput = box(1015, "Delete input file after printing", p_.m_bDeleteInput);
  graphics = box(1016, "Graphics characters (lines)", p_.m_nGraphicsChars != 0);
  printDialog = box(1018, "Show the print dialog", p_.m_bSelectPrinter);
  destinationDialog = box(1022, "Show the destination dialog", p_.m_bSelectDestination);
  keepFocus = box(1019, "Keep the focus on the calling window", p_.m_bRestoreFocus);
  silent = box(1036, "Silent mode (don't show errors)", p_.m_bSilent);
  lines = box(1052, "Draw lines instead of minuses", p_.m_bLines);

  codePage = new QComboBox(page);
  for (const auto& item : CodePageItems()) {
    QString text = QString::fromLatin1(item.text);
    // Each "%d" in a code-page item is replaced with the code page for charset 255.
    text.replace("%d", QString::number(CharsetToCodePage(255)));
    codePage->addItem(text);
  }
  codePage->setCurrentIndex(CodePageItemOf(p_));
  font = new QComboBox(page);
  font->view()->setMinimumWidth(200);
  // This must come after codePage exists, because FillFonts reads its current index.
  FillFonts();
  connect(codePage, &QComboBox::currentIndexChanged, this, [this] { FillFonts(); });
  connect(font, &QComboBox::currentIndexChanged, this, [this] { Repaint(); });

  auto* form = new QFormLayout(page);
  form->addRow(Caption(p_, 1108, "Euro code:"), euro);
  for (auto* b : {deleteInput, graphics, printDialog, destinationDialog, keepFocus, silent, lines})
    form->addRow(b);
  form->addRow(Caption(p_, 1109, "Code page:"), codePage);
  form->addRow(Caption(p_, 1110, "Font:"), font);
  return page;
}

void ConfigDialog::FillFonts() {
  // On the first fill the combo is empty, so the saved font is used. After that, the user's
  // current choice survives the refill.
  QString current = font->count() ? font->currentText() : Q(p_.m_szFont);
  // The code-page list sets the national set at once.
  std::uint8_t charset = CodePageToCharset(codePage->currentIndex(), p_);
  // Signals are blocked so that clearing and refilling do not trigger a repaint for every item.
  font->blockSignals(true);
  font->clear();
  if (services_.fonts) {
    for (const auto& face : services_.fonts->faces(1)) {
      FaceColours colours = FaceColoursOf(*services_.fonts, face, charset);
      font->addItem(Q(face));
      int i = font->count() - 1;
      font->setItemData(i, Rgb(colours.background), Qt::BackgroundRole);
      font->setItemData(i, Rgb(colours.text), Qt::ForegroundRole);
      QFont own(Q(face));
      own.setPixelSize(16);
      font->setItemData(i, own, Qt::FontRole);
    }
  }
  // MatchFixedString compares without case. A face the service does not list is appended, so the
  // saved font is never lost from the choice.
  int at = font->findText(current, Qt::MatchFixedString);
  if (at < 0) {
    font->addItem(current);
    at = font->count() - 1;
  }
  font->setCurrentIndex(at);
  font->blockSignals(false);
}

QWidget* ConfigDialog::BuildPageSize() {
  auto* page = new QWidget;
  marginLeft = new QLineEdit(Margin(p_.m_nLeftMargin), page);
  marginTop = new QLineEdit(Margin(p_.m_nTopMargin), page);
  // A number with its "automatic" box (0: automatic), side by side.
  auto automatic = [&](QLineEdit*& field, QCheckBox*& box, int key, int value) {
    field = new QLineEdit(value ? QString::number(value) : QString(), page);
    box = new QCheckBox(Caption(p_, key, "automatic"), page);
    box->setChecked(value == 0);
    field->setEnabled(value != 0);
    connect(box, &QCheckBox::toggled, this, [this, f = field](bool on) {
      f->setEnabled(!on);
      Repaint();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(field);
    row->addWidget(box);
    return row;
  };
  auto* widthRow = automatic(width, widthAuto, 1067, p_.m_nFitPercent);
  auto* rowsRow = automatic(rows, rowsAuto, 1070, p_.m_nLinesPerPage);
  landscape = new QCheckBox(Caption(p_, 1020, "Landscape"), page);
  landscape->setChecked(p_.m_bLandscape != 0);
  paper = new QComboBox(page);
  pagePreview = new PagePreview(*this, false, page);
  // This runs after pagePreview is created, because FillPapers ends with a repaint.
  FillPapers(p_.m_szPrinter);

  for (auto* field : {marginLeft, marginTop, width, rows})
    connect(field, &QLineEdit::textChanged, this, [this] { Repaint(); });
  connect(landscape, &QCheckBox::toggled, this, [this] { Repaint(); });
  connect(paper, &QComboBox::currentIndexChanged, this, [this] { Repaint(); });

  auto* form = new QFormLayout;
  form->addRow(Caption(p_, 1113, "Left margin (inches):"), marginLeft);
  form->addRow(Caption(p_, 1114, "Top margin (inches):"), marginTop);
  form->addRow(Caption(p_, 1115, "Text width (%):"), widthRow);
  form->addRow(Caption(p_, 1116, "Rows per page:"), rowsRow);
  form->addRow(landscape);
  form->addRow(Caption(p_, 1117, "Paper:"), paper);
  PlaceBesidePicture(page, form, Caption(p_, 1107, "Page"), pagePreview);
  return page;
}

void ConfigDialog::FillPapers(const std::string& printerName) {
  if (!services_.papers) return;
  // On the first fill the saved paper code is kept. Later, the code of the selected paper is kept
  // across a change of printer.
  short code = paper->count() && paper->currentIndex() >= 0
                   ? static_cast<short>(paper->currentData().toInt())
                   : p_.m_page.m_nPaper;
  paper->blockSignals(true);
  ComboPaperList list(paper);
  // The first argument is a do-nothing callback.
  CPageSize::FillPaperCombo([](int) {}, list, *services_.papers, printerName, code);
  paper->blockSignals(false);
  Repaint();
}

QWidget* ConfigDialog::BuildWatermark() {
  auto* page = new QWidget;
  watermarkFile = new QLineEdit(Q(p_.m_szWatermark), page);
  watermarkFile->setMaxLength(259);
  watermarkChooser = new QPushButton("...", page);
  watermarkChooser->setFixedWidth(32);
  auto spin = [&](int low, int high, int value) {
    auto* s = new QSpinBox(page);
    s->setRange(low, high);
    // Saved values outside the range are clamped into it. X runs 0 to 10000 and Y 0 to 12000
    // thousandths of an inch, and dpi runs 1 to 1000.
    s->setValue(std::clamp(value, low, high));
    connect(s, &QSpinBox::valueChanged, this, [this] { Repaint(); });
    return s;
  };
  watermarkX = spin(0, 10000, p_.m_nWatermarkX);
  watermarkY = spin(0, 12000, p_.m_nWatermarkY);
  watermarkDpi = spin(1, 1000, p_.m_nWatermarkDpi);
  watermarkPreview = new PagePreview(*this, true, page);
  chooseImage = [this] {
    QString filter = Text(p_, 25, "Image files") + " (*.bmp *.jpg *.jpeg *.png);;" +
                     Text(p_, 26, "All files") + " (*)";
    return QFileDialog::getOpenFileName(this, Text(p_, 27, "Select image file"),
                                        watermarkFile->text(), filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
  };
  connect(watermarkChooser, &QPushButton::clicked, this, [this] {
    QString f = chooseImage();
    if (!f.isEmpty()) PickImage(f);
  });
  connect(watermarkFile, &QLineEdit::textChanged, this, [this] { Repaint(); });

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(watermarkFile);
  fileRow->addWidget(watermarkChooser);
  auto* form = new QFormLayout;
  form->addRow(Caption(p_, 1119, "Image file:"), fileRow);
  form->addRow(Caption(p_, 1120, "From left (1/1000 inch):"), watermarkX);
  form->addRow(Caption(p_, 1121, "From top (1/1000 inch):"), watermarkY);
  form->addRow(Caption(p_, 1122, "Resolution (dpi):"), watermarkDpi);
  auto* hint = new QLabel(Caption(p_, 1123, "Drag the picture on the page to place it."), page);
  hint->setWordWrap(true);
  form->addRow(hint);
  PlaceBesidePicture(page, form, Caption(p_, 1124, "Page"), watermarkPreview);
  return page;
}

void ConfigDialog::PickImage(const QString& file) {
  // Setting the text also repaints both pictures through the textChanged signal.
  watermarkFile->setText(file);
  ImageInfo info;
  GetImageInfo(info, S(file));
  // Only a resolution above 1 read from the image is used. It is capped at 1000 and written both
  // to the job and to the spin box at once, before Save.
  if (info.dpi > 1) {
    p_.m_nWatermarkDpi = std::min(info.dpi, 1000);
    watermarkDpi->setValue(p_.m_nWatermarkDpi);
  }
}

void ConfigDialog::ShowOutputControls(int choice) {
  QWidget* mail[] = {addresses, subject, addressesLabel, subjectLabel, mailLabel, withUi, overSmtp};
  QWidget* rendering[] = {graphics,   lines,      euro,      destinationDialog, codePage,
                          font,       marginLeft, marginTop, widthAuto,         rowsAuto,
                          width,      rows,       landscape, pagePreview,       paper,
                          watermarkFile, watermarkChooser, watermarkX, watermarkY,
                          watermarkDpi, watermarkPreview};
  // kOutEnableAll only enables controls, except the width and rows fields, which stay disabled
  // while their automatic box is checked. Visibility is left alone.
  if (choice == kOutEnableAll) {
    for (auto* w : rendering) w->setEnabled(true);
    width->setEnabled(!widthAuto->isChecked());
    rows->setEnabled(!rowsAuto->isChecked());
    return;
  }
  // The printer row is shown both for printing and for raw data.
  const bool toPrinter = choice == kOutPrinter || choice == kOutRaw;
  printer->setVisible(toPrinter);
  printerLabel->setVisible(toPrinter);
  const bool toMail = choice == kOutMailEmf || choice == kOutMailRtf || choice == kOutMailPdf;
  for (auto* w : mail) w->setVisible(toMail);
  noteEmf->setVisible(choice == kOutFileEmf);
  noteRtf->setVisible(choice == kOutFileRtf);
  notePdf->setVisible(choice == kOutFilePdf);
  // Raw data goes to the printer as it is: nothing of the page applies.
  if (choice == kOutRaw)
    for (auto* w : rendering) w->setEnabled(false);
}

bool ConfigDialog::Save() {
  // Both margins are checked before anything is written, so a rejected save leaves the job
  // unchanged.
  auto left = MarginValue(marginLeft->text());
  auto top = MarginValue(marginTop->text());
  if (!left || !top) {
    QLineEdit* bad = !left ? marginLeft : marginTop;
    // Tab 1 is the page-size tab, where both margin fields are. The bad field is selected so the
    // user can type over it.
    tabs->setCurrentIndex(1);
    bad->setFocus();
    bad->selectAll();
    QMessageBox::warning(this, windowTitle(),
                         QString("The margin must be between 0 and %1 inches.").arg(kMaxMargin));
    return false;
  }
  // The input and watermark paths are cut to 259 bytes and the font name to 31, matching the
  // maximum lengths set on the fields.
  p_.m_szInput = S(input->text()).substr(0, 259);
  p_.m_nEuroCode = NumberOrZero(S(euro->text()), 255);
  p_.m_nFitPercent = WidthPercent();
  p_.m_nLinesPerPage = Rows();
  p_.m_bDeleteInput = deleteInput->isChecked();
  p_.m_nGraphicsChars = graphics->isChecked() ? 1 : 0;
  p_.m_bSelectPrinter = printDialog->isChecked();
  p_.m_bSelectDestination = destinationDialog->isChecked();
  p_.m_bRestoreFocus = keepFocus->isChecked();
  p_.m_bLandscape = landscape->isChecked();
  p_.m_bSilent = silent->isChecked();
  p_.m_bLines = lines->isChecked();
  OutputFields fields;
  fields.addresses = S(addresses->text());
  fields.subject = S(subject->text());
  fields.withUi = withUi->isChecked();
  fields.overSmtp = overSmtp->isChecked();
  fields.printer = S(printer->currentText());
  fields.defaultPrinter = DefaultPrinter();
  // ApplyOutputChoice turns the output choice, the mail fields and the printer names into the
  // job's settings.
  ApplyOutputChoice(p_, output->currentIndex(), fields);
  p_.m_nLeftMargin = *left;
  p_.m_nTopMargin = *top;
  // The national set is cleared just before CodePageToCharset receives the job, so that call
  // starts from 0.
  p_.m_nNationalSet = 0;
  p_.m_nCharset = CodePageToCharset(codePage->currentIndex(), p_);
  p_.m_nCharsetUsed = p_.m_nCharset;
  p_.m_szFont = S(font->currentText()).substr(0, 31);
  // When no paper is selected, the saved paper code stays as it was.
  if (paper->currentIndex() >= 0) p_.m_page.m_nPaper = static_cast<short>(paper->currentData().toInt());
  p_.m_szWatermark = S(watermarkFile->text()).substr(0, 259);
  p_.m_nWatermarkX = watermarkX->value();
  p_.m_nWatermarkY = watermarkY->value();
  p_.m_nWatermarkDpi = watermarkDpi->value();

  if (tray_) {
    tray_->UpdateTip(4);
    if (p_.m_bTray) tray_->SetState(p_.m_bEnabled ? 0 : 1);
  }
  // A failed write shows a message box, but the dialog still closes as saved.
  if (!SaveSettings(p_, services_.settingsPath)) ShowPlainMessageBox(p_.m_pszTitle, "put reg err");
  return true;
}

void ConfigDialog::done(int result) {
  // accept() and reject() both end here, so the open flag drops as soon as the dialog closes.
  p_.m_bDialogOpen = 0;
  QDialog::done(result);
}

void ConfigDialog::Repaint() {
  if (pagePreview) pagePreview->update();
  if (watermarkPreview) watermarkPreview->update();
}

QSizeF ConfigDialog::PageInches() const {
  // While the paper combo is missing or has no selection, the saved paper code is used.
  short code = paper && paper->currentIndex() >= 0 ? static_cast<short>(paper->currentData().toInt())
                                                    : p_.m_page.m_nPaper;
  // The fallback is A4 in tenths of a millimetre. Dividing by 254 below gives inches, so 2100
  // becomes 8.27.
  std::pair<int, int> tenths{2100, 2970};
  if (services_.papers) {
    // The chosen printer's papers are used only when the output is the printer. Otherwise the
    // saved printer's are.
    std::string name = output && output->currentIndex() == kOutPrinter && printer
                           ? S(printer->currentText())
                           : p_.m_szPrinter;
    auto size = p_.m_page.GetPaperDimensions(*services_.papers, name, code);
    if (size.first > 0 && size.second > 0) tenths = size;
  }
  QSizeF in(tenths.first / 254.0, tenths.second / 254.0);
  // In landscape, width and height swap.
  return Landscape() ? in.transposed() : in;
}

double ConfigDialog::MarginLeftInches() const { return MarginInches(marginLeft); }
double ConfigDialog::MarginTopInches() const { return MarginInches(marginTop); }

bool ConfigDialog::Landscape() const { return landscape && landscape->isChecked(); }
QString ConfigDialog::FontFace() const { return font ? font->currentText() : Q(p_.m_szFont); }
int ConfigDialog::WidthPercent() const {
  // When automatic is checked, or the boxes do not exist yet, the result is 0.
  return !widthAuto || widthAuto->isChecked() ? 0 : NumberOrZero(S(width->text()), 250);
}
int ConfigDialog::Rows() const {
  return !rowsAuto || rowsAuto->isChecked() ? 0 : NumberOrZero(S(rows->text()), 130);
}
QString ConfigDialog::WatermarkFile() const { return watermarkFile ? watermarkFile->text() : QString(); }
int ConfigDialog::WatermarkX() const { return watermarkX ? watermarkX->value() : 0; }
int ConfigDialog::WatermarkY() const { return watermarkY ? watermarkY->value() : 0; }
// Until the watermark page exists, the resolution used is 200 dpi.
int ConfigDialog::WatermarkDpi() const { return watermarkDpi ? watermarkDpi->value() : 200; }

void ConfigDialog::SetWatermarkPosition(int x, int y) {
  // The same ranges as the spin boxes.
  watermarkX->setValue(std::clamp(x, 0, 10000));
  watermarkY->setValue(std::clamp(y, 0, 12000));
}

void ConfigDialog::dragEnterEvent(QDragEnterEvent* e) {
  // Any drag carrying URLs is accepted here. Whether it is a local file is checked only on drop.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void ConfigDialog::dropEvent(QDropEvent* e) {
  if (DropFiles(*e->mimeData())) e->acceptProposedAction();
}

bool ConfigDialog::DropFiles(const QMimeData& mime) {
  const auto urls = mime.urls();
  // Only the first URL is looked at, and it must be a local file. Otherwise the drop is refused
  // and the input field is not changed.
  if (urls.isEmpty() || !urls.front().isLocalFile()) return false;
  input->setText(urls.front().toLocalFile());
  return true;
}

}  // namespace tiskalo::shell::ui
