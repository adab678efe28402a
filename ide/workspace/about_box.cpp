/*
 * Builds the About dialog in code: a sunken dark-blue panel with the application's window icon,
 * the product name, a Version label and a credits line, above a centred OK button that is the
 * default. The dialog is modal and fixed at 265 by 213 pixels, and clicking OK accepts it. The
 * Version label is given no text here, only room for two lines.
 */
#include "ide/workspace/about_box.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tesmo::ide {

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("AboutBox");
  setWindowTitle("About");
  setModal(true);
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setAutoFillBackground(true);
  // The Window colour only fills the frame because autoFillBackground is on; the labels' style
  // sheets set their text colours against this dark blue.
  QPalette pal = Panel1->palette();
  pal.setColor(QPalette::Window, QColor(0, 0, 128));
  Panel1->setPalette(pal);
  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
  ProductName = new QLabel("Tesmo IDE", Panel1);
  ProductName->setObjectName("ProductName");
  ProductName->setStyleSheet("color: red; font-weight: bold; font-size: 14pt;");
  Version = new QLabel(Panel1);
  Version->setObjectName("Version");
  Version->setStyleSheet("color: yellow; font-weight: bold;");
  // Two line heights are reserved so that a two-line version text fits without the layout growing.
  Version->setMinimumHeight(2 * Version->fontMetrics().lineSpacing());
  auto* credits = new QLabel("Voice systems in the Tesmo language", Panel1);
  credits->setObjectName("Comments");
  credits->setStyleSheet("color: white;");
  credits->setWordWrap(true);
  auto* p = new QVBoxLayout(Panel1);
  auto* top = new QHBoxLayout;
  top->addWidget(ProgramIcon);
  // Stretch factor 1 gives the product name all the width the icon does not take.
  top->addWidget(ProductName, 1);
  p->addLayout(top);
  p->addWidget(Version);
  p->addWidget(credits);
  p->addStretch();
  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  auto* l = new QVBoxLayout(this);
  // The panel takes all extra height, and the button keeps its own size, centred below it.
  l->addWidget(Panel1, 1);
  l->addWidget(OKButton, 0, Qt::AlignHCenter);
  setFixedSize(265, 213);
  connect(OKButton, &QPushButton::clicked, this, &TAboutBox::OKButtonClick);
}

void TAboutBox::OKButtonClick() { accept(); }

}  // namespace tesmo::ide
