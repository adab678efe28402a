#pragma once
// The three small prompt windows of the IDE. They are created once and
// reused; whatever a caller does not set again (the edit's text, the tick)
// is what the previous use left.

#include <QDialog>

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QFrame;

namespace tesmo::ide {

// Modal results as the IDE's callers compare them.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrAll = 8 };

// Places `window` over `main`: top = main.Top + main.Height div 2 -
// window.Height div 2, left likewise, on outer (frame) geometry, with
// division truncating toward zero.
void CentreOverMainWindow(QWidget* window, QWidget* main);
// The same rule on plain numbers.
int centredOrigin(int mainOrigin, int mainExtent, int ownExtent);

// One-line input dialog. Its answer is InputAccepted plus Edit1's text and
// CheckBox1's tick.
class TInputForm : public QDialog {
  Q_OBJECT
 public:
  explicit TInputForm(QWidget* parent = nullptr);

  QLabel* Label1;
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn3;
  QFrame* Bevel1;

  bool InputAccepted = false;

  void FormShow();
  void BitBtn1Click();  // Ok
  void BitBtn3Click();  // Cancel

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool closingByButton_ = false;
};

// Yes/No/Cancel request: 6 Yes, 7 No (also Escape), 2 Cancel (also the close
// box). The button of FirstFocus (Yes unless set otherwise) has the focus at
// first; Enter presses the focused button.
class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);

  int FirstFocus = mrYes;

  QLabel* Label1;
  QLabel* Image1;
  QFrame* Bevel1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 public:
  void reject() override;
};

// One-line message window, always on top; OK (1, Enter) or the close box.
class TForm7 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm7(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* Label1;
  QPushButton* BitBtn1;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

}  // namespace tesmo::ide
