#pragma once
// The compile window: TMC's progress while it runs, the summary after a
// clean compile, and the running notice while TMX runs.

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tesmo::ide {

// The compile window: TMC's progress and summary, and the notice shown
// while TMX runs.
class TForm6 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm6(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* Label5;
  QProgressBar* ProgressBar1;
  QLabel* Label6;
  QFrame* Panel2;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;

  // Shows the percentage n: "n %" and the bar at n (full above 100).
  void showProgress(int n);

  // Set when "Run TMX" closed the window. The close box ends a modal showing
  // with the same result 2, but only the button asks for the executer.
  bool RunTmxClicked = false;

  // True while the window shows TMC's progress. Closing it then (close box,
  // Escape) does not hide it but sets StopAsked, which the compile command
  // answers by asking whether to stop the compiler.
  bool Compiling = false;
  bool StopAsked = false;

 public:
  // The title bar's close box ends a modal showing with result 2.
  void reject() override;
};

}  // namespace tesmo::ide
