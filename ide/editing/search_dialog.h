#pragma once
// The search and replace dialogs. Created once; their texts, histories and
// choices carry over from one use to the next.

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace tesmo::ide {

// A radio group with its items, each a radio button named <group>Item<i>.
class TRadioGroup : public QWidget {
  Q_OBJECT
 public:
  TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items, QWidget* parent);
  int ItemIndex() const;
  void setItemIndex(int i);
  QRadioButton* item(int i) const { return items_.at(i); }

 private:
  QList<QRadioButton*> items_;
};

class TSearch : public QDialog {
  Q_OBJECT
 public:
  explicit TSearch(QWidget* parent = nullptr);

  QLabel* Label1;
  QComboBox* ComboBox1;  // the search text; its list is the sorted history
  TRadioGroup* RadioGroup1;  // "Search where ?": "This source", "All sources"
  TRadioGroup* RadioGroup2;  // "Search from ?": "Begin", "Cursor position"
  QPushButton* BitBtn1;
  QPushButton* BitBtn3;

  // Adds `text` to the history unless an entry equal to it ignoring case is
  // there; the list stays sorted.
  void addToHistory(const QString& text);

  void reject() override;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TReplace : public QDialog {
  Q_OBJECT
 public:
  explicit TReplace(QWidget* parent = nullptr);

  QLabel* Label1;
  QComboBox* ComboBox1;  // the text to replace; history in order of entry
  QLabel* Label2;
  QComboBox* ComboBox2;  // the replacement; history in order of entry
  TRadioGroup* RadioGroup1;  // "Replace where ?"
  TRadioGroup* RadioGroup2;  // "Replace from ?"
  QPushButton* BitBtn1;
  QPushButton* BitBtn3;

  // Appends `text` to `box`'s history unless an entry equal to it ignoring
  // case is there.
  static void appendToHistory(QComboBox* box, const QString& text);

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 public:
  void reject() override;
};

}  // namespace tesmo::ide
