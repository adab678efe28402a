#pragma once
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

namespace tesmo::ide {

// The About box: product name, version label and OK.
class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1;
  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QPushButton* OKButton;

  void OKButtonClick();
};

}  // namespace tesmo::ide
