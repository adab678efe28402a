/*
 * Builds the compile window's widgets in code: a progress panel (caption, bar and percentage
 * label), a four-line summary panel, and the OK and Run TMX buttons. The window size is fixed at
 * 300 by 188. The buttons end the window with mrOk or mrCancel, and Run TMX also sets
 * RunTmxClicked. reject turns a close attempt during compiling into a StopAsked request.
 */
#include "ide/toolchain/compile_form.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ide/editing/prompt_dialogs.h"

namespace tesmo::ide {

TForm6::TForm6(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("Form6");
  setWindowTitle("Tesmo Compiler");
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Label5 = new QLabel(Panel1);
  Label5->setObjectName("Label5");
  Label5->setAlignment(Qt::AlignHCenter);
  ProgressBar1 = new QProgressBar(Panel1);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  Label6 = new QLabel(Panel1);
  Label6->setObjectName("Label6");
  // The label is sized for "100 %" plus a margin, so the bar's width does not change as the number
  // grows.
  Label6->setMinimumWidth(Label6->fontMetrics().horizontalAdvance("100 %") + 4);
  auto* p1 = new QVBoxLayout(Panel1);
  p1->addWidget(Label5);
  auto* bar = new QHBoxLayout;
  bar->addWidget(ProgressBar1, 1);
  bar->addWidget(Label6);
  p1->addLayout(bar);
  Panel2 = new QFrame(this);
  Panel2->setObjectName("Panel2");
  Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* p2 = new QVBoxLayout(Panel2);
  p2->setSpacing(0);
  // Pointers to the members let one loop create Label1 to Label4 and give them matching object
  // names.
  QLabel** labels[] = {&Label1, &Label2, &Label3, &Label4};
  for (int i = 0; i < 4; ++i) {
    *labels[i] = new QLabel(Panel2);
    (*labels[i])->setObjectName(QString("Label%1").arg(i + 1));
    p2->addWidget(*labels[i]);
  }
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton("Run TMX", this);
  BitBtn2->setObjectName("BitBtn2");
  // Enter presses the focused button, OK when neither has the focus.
  BitBtn2->setAutoDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  buttons->addStretch();
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Panel1);
  outer->addWidget(Panel2);
  outer->addLayout(buttons);
  setFixedSize(300, 188);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] {
    RunTmxClicked = true;
    // This is the same result as the close box gives, so callers use RunTmxClicked to tell the two
    // apart.
    done(mrCancel);
  });
}

void TForm6::showProgress(int n) {
  Label6->setText(QString::number(n) + " %");
  // The label shows n as given, but the bar is clamped: 130 shows "130 %" with a full bar, and -5
  // shows an empty bar.
  ProgressBar1->setValue(std::clamp(n, 0, 100));
}

void TForm6::reject() {
  // While TMC runs, Escape or the close box only sets StopAsked, and the window stays open.
  if (Compiling) {
    StopAsked = true;
    return;
  }
  done(mrCancel);
}

}  // namespace tesmo::ide
