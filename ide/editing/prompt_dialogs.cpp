#include "ide/editing/prompt_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace tesmo::ide {

int centredOrigin(int mainOrigin, int mainExtent, int ownExtent) {
  // C++ integer division truncates toward zero, as the rule asks.
  return mainOrigin + mainExtent / 2 - ownExtent / 2;
}

namespace {

// Places the children of a widget by its layout, and theirs in turn, at
// once: a hidden window's nested layouts would wait for its showing.
void placeChildren(QWidget* widget) {
  if (QLayout* layout = widget->layout()) layout->setGeometry(widget->rect());
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow()) placeChildren(child);
}

// Sets a window's size, also one of fixed size.
void setSize(QWidget* window, const QSize& size) {
  if (window->minimumSize() == window->maximumSize()) window->setFixedSize(size);
  else window->resize(size);
}

// Gives a hidden window the size it will show with: its layout's, once
// polished; and when it holds word-wrapped labels (the prompt windows,
// reused with texts of every length), its designed size made wide enough
// for the longest word of each label (a name of 63 characters is one word)
// and high enough for the lines the labels then wrap into, within the screen;
// a one-line edit there is made wide enough for its text.
void settleSize(QWidget* window) {
  window->ensurePolished();
  QLayout* layout = window->layout();
  if (!layout) return;
  QList<QLabel*> wrapped;
  for (QLabel* label : window->findChildren<QLabel*>())
    if (label->wordWrap() && label->isVisibleTo(window)) wrapped.append(label);
  if (!wrapped.isEmpty()) {
    const char* designed = "tesmoDesignedSize";
    if (!window->property(designed).isValid()) window->setProperty(designed, window->size());
    setSize(window, window->property(designed).toSize());
  }
  // The children are placed at once, also in a hidden window, so that
  // their sizes below are this text's and this size's.
  layout->activate();
  placeChildren(window);
  const QRect screen = window->screen() ? window->screen()->availableGeometry() : QRect(0, 0, 4096, 4096);
  int extra = 0;
  for (QLabel* label : wrapped) {
    const QFontMetrics fm(label->font());
    int longest = 0;
    for (const QString& word : label->text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      longest = std::max(longest, fm.horizontalAdvance(word));
    const int room = label->contentsRect().width() - 2 * label->margin() - 2 * std::max(0, label->indent());
    extra = std::max(extra, longest + 2 - room);
  }
  // A one-line edit shows the whole of the text it is given (a name of 63
  // characters), with room for the caret.
  if (!wrapped.isEmpty()) {
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
      if (!edit->isVisibleTo(window)) continue;
      const int needed = edit->fontMetrics().horizontalAdvance(edit->text() + "  ");
      const int room = edit->width() - (edit->minimumSizeHint().width() - edit->fontMetrics().horizontalAdvance('x'));
      extra = std::max(extra, needed - room);
    }
  }
  if (extra > 0) setSize(window, QSize(std::min(window->width() + extra, screen.width()), window->height()));
  layout->activate();
  if (!wrapped.isEmpty() && layout->hasHeightForWidth()) {
    const int height = layout->totalHeightForWidth(window->width());
    if (height > window->height()) setSize(window, QSize(window->width(), std::min(height, screen.height())));
  }
}

}  // namespace

void CentreOverMainWindow(QWidget* window, QWidget* main) {
  if (!window->testAttribute(Qt::WA_WState_Created)) window->winId();
  if (!window->isVisible()) settleSize(window);
  QRect m = main->frameGeometry();
  QRect w = window->frameGeometry();
  QPoint shift;
  if (!window->isVisible()) {
    // A hidden window's frame geometry may still hold its last showing's
    // size: the frame its corner tells (the left border, and the title bar
    // over the top border; right and bottom taken as wide as the left) is
    // added to its size as it is now.
    const QPoint corner = window->geometry().topLeft() - w.topLeft();
    QSize frame(2 * corner.x(), corner.y() + corner.x());
    if (frame.isNull()) {
      // Before its first showing the window's frame is not known yet: take
      // the main window's. The window manager then places the window by its
      // client area, so that goes where the frame's inside will be.
      frame = main->frameGeometry().size() - main->geometry().size();
      shift = main->geometry().topLeft() - main->frameGeometry().topLeft();
    }
    w.setSize(window->size() + frame);
  }
  window->move(centredOrigin(m.left(), m.width(), w.width()) + shift.x(),
               centredOrigin(m.top(), m.height(), w.height()) + shift.y());
}

namespace {
Qt::WindowFlags systemMenuOnly() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint;
}
}  // namespace

TInputForm::TInputForm(QWidget* parent) : QDialog(parent, systemMenuOnly()) {
  setObjectName("InputForm");
  setWindowTitle("Input");
  setModal(true);
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Label1 = new QLabel(Bevel1);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Label1->setMinimumHeight(2 * Label1->fontMetrics().lineSpacing());
  Edit1 = new QLineEdit(Bevel1);
  Edit1->setObjectName("Edit1");
  Edit1->installEventFilter(this);
  CheckBox1 = new QCheckBox("Delete from disk too", Bevel1);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setVisible(false);
  auto* inner = new QVBoxLayout(Bevel1);
  inner->addWidget(Label1);
  inner->addWidget(Edit1);
  inner->addWidget(CheckBox1);
  BitBtn1 = new QPushButton("&Ok", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn3 = new QPushButton("&Cancel", this);
  BitBtn3->setObjectName("BitBtn3");
  // Neither button is a default or cancel button: Enter is served by the
  // edit's key handler, and Escape does nothing.
  BitBtn1->setAutoDefault(false);
  BitBtn3->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn3);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Bevel1);
  outer->addLayout(buttons);
  resize(340, 150);
  connect(BitBtn1, &QPushButton::clicked, this, &TInputForm::BitBtn1Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TInputForm::BitBtn3Click);
}

void TInputForm::FormShow() {
  if (Edit1->isVisibleTo(this)) {
    Edit1->setFocus();
  } else {
    BitBtn1->setFocus();
  }
}

void TInputForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TInputForm::BitBtn1Click() {
  InputAccepted = true;
  closingByButton_ = true;
  done(mrOk);
  closingByButton_ = false;
}

void TInputForm::BitBtn3Click() {
  InputAccepted = false;
  closingByButton_ = true;
  done(mrCancel);
  closingByButton_ = false;
}

bool TInputForm::eventFilter(QObject* watched, QEvent* e) {
  // Edit1KeyPress: Enter (character 13) accepts like Ok; every other key is
  // the edit's.
  if (watched == Edit1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      BitBtn1Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TInputForm::keyPressEvent(QKeyEvent* e) {
  // Escape has no binding here (QDialog would reject); Enter on a focused
  // button presses that button, which the button handles itself.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() == BitBtn1) {
    BitBtn1Click();
    return;
  }
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() == BitBtn3) {
    BitBtn3Click();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TInputForm::closeEvent(QCloseEvent* e) {
  // Closing through the frame counts as Cancel, also after an earlier Ok.
  if (!closingByButton_) InputAccepted = false;
  QDialog::closeEvent(e);
}

TForm2::TForm2(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("Form2");
  setWindowTitle("Request");
  setModal(true);
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Image1 = new QLabel(Bevel1);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  Label1 = new QLabel(Bevel1);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Label1->setMinimumHeight(2 * Label1->fontMetrics().lineSpacing());
  auto* inner = new QHBoxLayout(Bevel1);
  inner->addWidget(Image1);
  inner->addWidget(Label1, 1);
  BitBtn1 = new QPushButton("&Yes", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn2 = new QPushButton("&No", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn3 = new QPushButton("&Cancel", this);
  BitBtn3->setObjectName("BitBtn3");
  // Yes has the focus when the window opens; Enter presses whichever button
  // has the focus, so Tab to No or Cancel and Enter answers that.
  BitBtn1->setDefault(true);
  for (QPushButton* b : {BitBtn1, BitBtn2, BitBtn3}) b->setAutoDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn3);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Bevel1);
  outer->addLayout(buttons);
  setFixedSize(320, 140);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrNo); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { done(mrCancel); });
  setFocusProxy(BitBtn1);
}

void TForm2::showEvent(QShowEvent* e) {
  // Every question starts on its first button (Yes), whichever button
  // answered the last one.
  QDialog::showEvent(e);
  (FirstFocus == mrNo ? BitBtn2 : FirstFocus == mrCancel ? BitBtn3 : BitBtn1)->setFocus();
}

void TForm2::keyPressEvent(QKeyEvent* e) {
  // Escape goes to the first of the No and Cancel buttons: No.
  if (e->key() == Qt::Key_Escape) {
    done(mrNo);
    return;
  }
  QDialog::keyPressEvent(e);
}

void TForm2::reject() {
  // The close box (the only path here to reject) answers Cancel.
  done(mrCancel);
}

TForm7::TForm7(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("Form7");
  setWindowTitle("TMX error report:");
  setModal(true);
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameShape(QFrame::StyledPanel);
  Label1 = new QLabel(Panel1);
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setMinimumWidth(Label1->fontMetrics().averageCharWidth() * 40);
  auto* inner = new QVBoxLayout(Panel1);
  inner->addWidget(Label1);
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(Panel1);
  outer->addWidget(BitBtn1, 0, Qt::AlignHCenter);
  resize(272, 118);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
}

void TForm7::keyPressEvent(QKeyEvent* e) {
  // No button answers Escape.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace tesmo::ide
