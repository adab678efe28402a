/*
 * Builds the modal preferences dialog and moves settings between three places: the file at
 * SettingsFileName, the binary record Record, and the Settings object InForce points at.
 * LoadSettings reads the file into Record, or writes defaults when there is no file, and
 * ApplySettings puts Record into the controls. takeControls copies the controls into the in-force
 * settings. Ok stores the controls in Record and the file, Cancel puts Record back into the
 * controls, and the finished signal brings whatever the controls hold at closing into force.
 */
#include "ide/settings/preferences.h"

#include <QCheckBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/code_page.h"
#include "platform/command_guard.h"
#include "platform/io_error.h"

namespace tesmo::ide {

// The TypeWriter hint and fixed pitch make Qt fall back to a monospaced font when the family is
// not installed; a size of 0 or less keeps QFont's default size.
QFont editorFont(const QString& family, int pointSize) {
  QFont f(family);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  if (pointSize > 0) f.setPointSize(pointSize);
  return f;
}

TFontDialog::TFontDialog(QWidget* owner) : QObject(owner), owner_(owner) {
  setObjectName("FontDialog1");
  Font = editorFont("Courier New", 10);
}

// Only monospaced fonts are listed; on acceptance the family and size are rebuilt through
// editorFont so the fixed-pitch hints stay, and on cancel Font is left as it was.
bool TFontDialog::Execute() {
  QFontDialog dlg(Font, owner_);
  dlg.setObjectName("FontDialog1");
  dlg.setOption(QFontDialog::MonospacedFonts, true);
  if (dlg.exec() != QDialog::Accepted) return false;
  QFont chosen = dlg.selectedFont();
  Font = editorFont(chosen.family(), chosen.pointSize());
  return true;
}

namespace {
QCheckBox* checkBox(const char* name, const char* caption, QWidget* parent) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  return c;
}
// The first style rule makes the title bold; the second sets everything inside back to normal,
// since a group box's style sheet also reaches its children.
QGroupBox* groupBox(const char* name, const char* caption, QWidget* parent, bool bold) {
  auto* g = new QGroupBox(caption, parent);
  g->setObjectName(name);
  if (bold) g->setStyleSheet("QGroupBox { font-weight: bold; } QGroupBox * { font-weight: normal; }");
  return g;
}
}  // namespace

// CustomizeWindowHint replaces the default decorations with only the listed ones: title, system
// menu and close button, so there is no minimize or maximize button.
TPreferences::TPreferences(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("Preferences");
  setWindowTitle("Preferences");
  setModal(true);

  GroupBox1 = groupBox("GroupBox1", "Tesmo IDE", this, true);
  Label1 = new QLabel(GroupBox1);
  Label1->setObjectName("Label1");
  Button2 = new QPushButton("Select Font", GroupBox1);
  Button2->setObjectName("Button2");
  // Enter on a focused button presses it.
  Button2->setAutoDefault(true);
  CheckBox5 = checkBox("CheckBox5", "Minimize window while running TMX", GroupBox1);
  CheckBox6 = checkBox("CheckBox6", "Auto-save all before compiling", GroupBox1);
  LineNumbersBox = checkBox("LineNumbersBox", "Show line numbers", GroupBox1);
  auto* g1 = new QVBoxLayout(GroupBox1);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(Label1, 1);
  fontRow->addWidget(Button2);
  g1->addLayout(fontRow);
  g1->addWidget(CheckBox5);
  g1->addWidget(CheckBox6);
  g1->addWidget(LineNumbersBox);

  GroupBox2 = groupBox("GroupBox2", "Compiler - TMC", this, true);
  CheckBox1 = checkBox("CheckBox1", "Compile for debugger ( -d option )", GroupBox2);
  GroupBox3 = groupBox("GroupBox3", "On success do :", GroupBox2, false);
  CheckBox2 = checkBox("CheckBox2", "Close compile window automatically", GroupBox3);
  CheckBox3 = checkBox("CheckBox3", "Run Tesmo Executer automatically", GroupBox3);
  auto* g3 = new QVBoxLayout(GroupBox3);
  g3->addWidget(CheckBox2);
  g3->addWidget(CheckBox3);
  auto* g2 = new QVBoxLayout(GroupBox2);
  g2->addWidget(CheckBox1);
  g2->addWidget(GroupBox3);

  GroupBox4 = groupBox("GroupBox4", "Executer - TMX", this, true);
  CheckBox4 = checkBox("CheckBox4", "Soundblaster simulation mode ( -w option )", GroupBox4);
  CheckBox8 = checkBox("CheckBox8", "Record with silence compression ( -s option )", GroupBox4);
  CheckBox7 = checkBox("CheckBox7", "Set card interrupt ( -i option ):", GroupBox4);
  SpinEdit1 = new QSpinBox(GroupBox4);
  SpinEdit1->setObjectName("SpinEdit1");
  // Values outside 2..15 are clamped to the nearer end; 5 shows until settings are applied.
  SpinEdit1->setRange(2, 15);
  SpinEdit1->setValue(5);
  if (auto* text = SpinEdit1->findChild<QLineEdit*>()) text->setReadOnly(true);  // arrows only
  auto* g4 = new QVBoxLayout(GroupBox4);
  g4->addWidget(CheckBox4);
  g4->addWidget(CheckBox8);
  auto* irqRow = new QHBoxLayout;
  irqRow->addWidget(CheckBox7);
  irqRow->addWidget(SpinEdit1);
  irqRow->addStretch();
  g4->addLayout(irqRow);

  BitBtn1 = new QPushButton("&Ok", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn3 = new QPushButton("&Cancel", this);
  BitBtn3->setObjectName("BitBtn3");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn3);

  auto* l = new QVBoxLayout(this);
  l->addWidget(GroupBox1);
  l->addWidget(GroupBox2);
  l->addWidget(GroupBox4);
  l->addStretch();
  l->addLayout(buttons);
  resize(271, 407);

  FontDialog1 = new TFontDialog(this);

  // A check box's handler runs whenever its state changes, also when the
  // state is set by ApplySettings.
  connect(CheckBox4, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
  connect(CheckBox7, &QCheckBox::toggled, this, [this] { CheckBox7Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { runGuarded([this] { Button2Click(); }); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { runGuarded([this] { BitBtn1Click(); }); });
  // However the dialog closes (also by its title bar), the controls as
  // they are then stay in force.
  connect(this, &QDialog::finished, this, [this] { takeControls(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { runGuarded([this] { BitBtn3Click(); }); });
}

// For example "Font : Courier New, size 10" for the constructor's font.
QString TPreferences::FontText() const {
  return "Font : " + FontDialog1->Font.family() + ", size " + QString::number(FontDialog1->Font.pointSize());
}

// Only the controls take the defaults; Record stays as it was until WriteSettings copies the
// controls into it.
void TPreferences::setDefaultControls() {
  TIdeSettings d = defaultSettings();
  FontDialog1->Font = editorFont(textFromAnsi(d.fontName()), d.FontSize);
  CheckBox1->setChecked(d.CompileForDebugger);
  CheckBox2->setChecked(d.CloseCompileWindow);
  CheckBox3->setChecked(d.RunExecuterOnSuccess);
  CheckBox4->setChecked(d.SimulationMode);
  CheckBox5->setChecked(d.MinimizeWhileRunning);
  CheckBox6->setChecked(d.AutoSaveAll);
  CheckBox7->setChecked(d.SetCardInterrupt);
  CheckBox8->setChecked(d.SilenceCompression);
  SpinEdit1->setValue(d.CardInterrupt);
}

// A missing settings file, or a directory of that name, gets the defaults written out as a new
// file; otherwise a block of TIdeSettings::kSize bytes is read and decoded into Record.
void TPreferences::LoadSettings() {
  const Path path = SettingsFileName.toStdString();
  const FileStatus st = Files->status(path);
  if (!st.exists() || st.isDirectory()) {
    setDefaultControls();
    WriteSettings();
  } else {
    std::vector<uint8_t> bytes;
    try {
      Files->readBlock(path, TIdeSettings::kSize, bytes);
    } catch (...) {
      // A short file: the bytes that were read stand in the record, as the
      // project file's do, so that Cancel in the dialog brings them back.
      Record.decodeFrom(bytes);
      // Of the partly read record, only the card interrupt reaches the in-force settings here;
      // rethrowing skips ApplySettings, so the controls and the other in-force values stay as they
      // were.
      InForce->cardInterrupt = Record.CardInterrupt;
      throw;
    }
    Record.decodeFrom(bytes);
  }
  ApplySettings();
}

// Each check box that changes state runs its toggled handler: CheckBox4 may disable CheckBox8
// before CheckBox8 gets its stored state, which it still takes while disabled; FormShow unchecks
// it when the dialog is shown.
void TPreferences::ApplySettings() {
  FontDialog1->Font = editorFont(textFromAnsi(Record.fontName()), Record.FontSize);
  CheckBox1->setChecked(Record.CompileForDebugger);
  CheckBox2->setChecked(Record.CloseCompileWindow);
  CheckBox3->setChecked(Record.RunExecuterOnSuccess);
  CheckBox4->setChecked(Record.SimulationMode);
  CheckBox5->setChecked(Record.MinimizeWhileRunning);
  CheckBox6->setChecked(Record.AutoSaveAll);
  CheckBox7->setChecked(Record.SetCardInterrupt);
  CheckBox8->setChecked(Record.SilenceCompression);
  // The spin edit brings the stored number into 2..15; the record keeps it.
  SpinEdit1->setValue(Record.CardInterrupt);
  takeControls();
}

void TPreferences::WriteSettings() {
  // The family is stored in the code page through ansiString, and only here does the spin edit's
  // number replace the record's card interrupt; takeControls at the end brings the stored values
  // into force.
  Record.setFontName(ansiString(FontDialog1->Font.family()));
  Record.FontSize = FontDialog1->Font.pointSize();
  Record.CompileForDebugger = CheckBox1->isChecked();
  Record.CloseCompileWindow = CheckBox2->isChecked();
  Record.RunExecuterOnSuccess = CheckBox3->isChecked();
  Record.SimulationMode = CheckBox4->isChecked();
  Record.MinimizeWhileRunning = CheckBox5->isChecked();
  Record.AutoSaveAll = CheckBox6->isChecked();
  Record.SetCardInterrupt = CheckBox7->isChecked();
  Record.SilenceCompression = CheckBox8->isChecked();
  Record.CardInterrupt = SpinEdit1->value();
  auto bytes = Record.encode();
  Files->writeAtomic(SettingsFileName.toStdString(), bytes.data(), bytes.size());
  takeControls();
}

// Copies the values in force so far into the caller's object before pointing InForce at it, so
// later takeControls calls update that object; InForce must already point at a Settings.
void TPreferences::bindSettings(Settings* target) {
  *target = *InForce;
  InForce = target;
}

void TPreferences::takeControls() {
  Settings& s = *InForce;
  s.fontName = FontDialog1->Font.family();
  s.fontSize = FontDialog1->Font.pointSize();
  s.compileForDebugger = CheckBox1->isChecked();
  s.closeCompileWindow = CheckBox2->isChecked();
  s.runExecuterAfterCompile = CheckBox3->isChecked();
  s.soundblasterSimulation = CheckBox4->isChecked();
  s.minimizeWhileRunningTmx = CheckBox5->isChecked();
  s.autoSaveAll = CheckBox6->isChecked();
  s.useCardInterrupt = CheckBox7->isChecked();
  s.silenceCompression = CheckBox8->isChecked();
  // The card interrupt comes from Record, not from the spin edit: a stored 20 shows as 15 in the
  // spin edit, yet 20 stays in force until Ok writes the spin edit's value into the record.
  s.cardInterrupt = Record.CardInterrupt;
}

// toggled fires only on a change of state, so the spin edit's and CheckBox8's dependence on their
// check boxes is set again each time the dialog is shown.
void TPreferences::FormShow() {
  SpinEdit1->setEnabled(CheckBox7->isChecked());
  CheckBox8->setEnabled(!CheckBox4->isChecked());
  if (!CheckBox8->isEnabled()) CheckBox8->setChecked(false);
}

void TPreferences::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
  BitBtn1->setFocus();
}

void TPreferences::keyPressEvent(QKeyEvent* e) {
  // Only Ok and Cancel close the dialog: Escape, which would close it
  // without putting the stored settings back, does nothing.
  if (e->key() == Qt::Key_Escape && (e->modifiers() & ~Qt::KeypadModifier) == 0) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TPreferences::CheckBox7Click() { SpinEdit1->setEnabled(CheckBox7->isChecked()); }

void TPreferences::CheckBox4Click() {
  CheckBox8->setEnabled(!CheckBox4->isChecked());
  if (!CheckBox8->isEnabled()) CheckBox8->setChecked(false);
}

// The label changes only when a font was chosen in the font dialog.
void TPreferences::Button2Click() {
  if (FontDialog1->Execute()) Label1->setText(FontText());
}

// The settings are written before the dialog closes; accept emits finished, which runs
// takeControls again, and only then do the optional callbacks get the new font and settings.
void TPreferences::BitBtn1Click() {
  WriteSettings();
  accept();
  if (applyFontToEditors) applyFontToEditors(FontDialog1->Font);
  if (acceptUserSettings) acceptUserSettings();
}

// reject emits finished first, so takeControls briefly puts the edited controls into force;
// ApplySettings then restores the record's values to the controls and, through its own
// takeControls, to the in-force settings.
void TPreferences::BitBtn3Click() {
  reject();
  ApplySettings();
}

}  // namespace tesmo::ide
