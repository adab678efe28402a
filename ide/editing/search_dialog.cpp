#include "ide/editing/search_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ide/editing/prompt_dialogs.h"

namespace tesmo::ide {

TRadioGroup::TRadioGroup(const QString& objectName, const QString& caption, const QStringList& items,
                         QWidget* parent)
    : QWidget(parent) {
  setObjectName(objectName);
  auto* box = new QGroupBox(caption, this);
  box->setObjectName(objectName + "Box");
  auto* l = new QVBoxLayout(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], box);
    b->setObjectName(objectName + "Item" + QString::number(i));
    items_.append(b);
    l->addWidget(b);
  }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(box);
}

int TRadioGroup::ItemIndex() const {
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i]->isChecked()) return i;
  return -1;
}

void TRadioGroup::setItemIndex(int i) { items_.at(i)->setChecked(true); }

namespace {
QComboBox* historyBox(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);  // the commands keep the history themselves
  c->setMinimumWidth(220);
  return c;
}
// The layout both dialogs share: their fields on top, the two scope groups
// side by side, then the buttons; the buttons end the dialog with Ok and
// Cancel.
void layOutScopeDialog(QDialog* dialog, std::initializer_list<QWidget*> fields, TRadioGroup* where,
                       TRadioGroup* from, QPushButton* ok, QPushButton* cancel) {
  auto* groups = new QHBoxLayout;
  groups->addWidget(where);
  groups->addWidget(from);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* l = new QVBoxLayout(dialog);
  for (QWidget* w : fields) l->addWidget(w);
  l->addLayout(groups);
  l->addLayout(buttons);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(mrCancel); });
}
}  // namespace

TSearch::TSearch(QWidget* parent) : QDialog(parent) {
  setObjectName("Search");
  setWindowTitle("Search");
  setModal(true);
  Label1 = new QLabel("Text to find:", this);
  Label1->setObjectName("Label1");
  ComboBox1 = historyBox(this, "ComboBox1");
  RadioGroup1 = new TRadioGroup("RadioGroup1", "Search where ?", {"This source", "All sources"}, this);
  RadioGroup1->setItemIndex(0);
  RadioGroup2 = new TRadioGroup("RadioGroup2", "Search from ?", {"Begin", "Cursor position"}, this);
  RadioGroup2->setItemIndex(1);
  BitBtn1 = new QPushButton("OK", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setDefault(true);
  BitBtn3 = new QPushButton("Cancel", this);
  BitBtn3->setObjectName("BitBtn3");
  // Enter in the text presses OK; on a focused button it presses that one.
  BitBtn3->setAutoDefault(true);
  layOutScopeDialog(this, {Label1, ComboBox1}, RadioGroup1, RadioGroup2, BitBtn1, BitBtn3);
}

void TSearch::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  BitBtn1->setFocus();
}

// Escape and the close box give the Cancel button's result.
void TSearch::reject() { done(mrCancel); }

void TSearch::addToHistory(const QString& text) {
  for (int i = 0; i < ComboBox1->count(); ++i)
    if (ComboBox1->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return;
  // Sorted: insert before the first entry that sorts after the text. The
  // edit's text is kept as it is.
  QString current = ComboBox1->currentText();
  int at = 0;
  // Alphabetical without regard to case, as the list's sorting compares.
  while (at < ComboBox1->count() && ComboBox1->itemText(at).compare(text, Qt::CaseInsensitive) <= 0) ++at;
  ComboBox1->insertItem(at, text);
  ComboBox1->setEditText(current);
}

TReplace::TReplace(QWidget* parent) : QDialog(parent) {
  setObjectName("Replace");
  setWindowTitle("Replace");
  setModal(true);
  Label1 = new QLabel("Search for:", this);
  Label1->setObjectName("Label1");
  ComboBox1 = historyBox(this, "ComboBox1");
  Label2 = new QLabel("Replace with:", this);
  Label2->setObjectName("Label2");
  ComboBox2 = historyBox(this, "ComboBox2");
  RadioGroup1 = new TRadioGroup("RadioGroup1", "Replace where ?", {"This source", "All sources"}, this);
  RadioGroup1->setItemIndex(0);
  RadioGroup2 = new TRadioGroup("RadioGroup2", "Replace from ?", {"Begin", "Cursor position"}, this);
  RadioGroup2->setItemIndex(1);
  BitBtn1 = new QPushButton("&Ok", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn3 = new QPushButton("&Cancel", this);
  BitBtn3->setObjectName("BitBtn3");
  // Neither button is a default or cancel button.
  BitBtn1->setAutoDefault(false);
  BitBtn3->setAutoDefault(false);
  layOutScopeDialog(this, {Label1, ComboBox1, Label2, ComboBox2}, RadioGroup1, RadioGroup2, BitBtn1, BitBtn3);
}

void TReplace::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  BitBtn1->setFocus();
}

void TReplace::keyPressEvent(QKeyEvent* e) {
  // Enter and Escape do not close this dialog; Enter on a focused button
  // presses it.
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (auto* b = qobject_cast<QPushButton*>(focusWidget())) b->click();
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TReplace::reject() { done(mrCancel); }

void TReplace::appendToHistory(QComboBox* box, const QString& text) {
  for (int i = 0; i < box->count(); ++i)
    if (box->itemText(i).compare(text, Qt::CaseInsensitive) == 0) return;
  QString current = box->currentText();
  box->addItem(text);
  box->setEditText(current);
}

}  // namespace tesmo::ide
