#pragma once
// The Preferences dialog: it edits the settings in force (Settings, held by
// the main window) through its controls. TIdeSettings is their stored copy.

#include <QDialog>
#include <QFont>
#include <QString>
#include <functional>

#include "ide/settings/settings.h"
#include "ide/settings/settings_record.h"
#include "platform/file_system.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tesmo::ide {

// The font dialog as the preferences hold it: a font that is the setting,
// and Execute(), which offers fixed-pitch fonts only and takes the user's
// choice when confirmed.
class TFontDialog : public QObject {
  Q_OBJECT
 public:
  explicit TFontDialog(QWidget* owner);
  QFont Font;
  bool Execute();

 private:
  QWidget* owner_;
};

class TPreferences : public QDialog {
  Q_OBJECT
 public:
  explicit TPreferences(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QLabel* Label1;
  QPushButton* Button2;
  QCheckBox* CheckBox5;
  QCheckBox* CheckBox6;
  QGroupBox* GroupBox2;
  QCheckBox* CheckBox1;
  QGroupBox* GroupBox3;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QGroupBox* GroupBox4;
  QCheckBox* CheckBox4;
  QCheckBox* CheckBox8;
  QCheckBox* CheckBox7;
  QSpinBox* SpinEdit1;
  QPushButton* BitBtn1;
  QPushButton* BitBtn3;
  TFontDialog* FontDialog1;
  // Kept in the per-user settings, not in the settings file: the main
  // window sets it before the dialog opens and takes it on Ok.
  QCheckBox* LineNumbersBox;

  // The stored copy, all zero bytes at program start.
  TIdeSettings Record;
  // The settings in force that the dialog edits: its own value until the
  // main window binds its value with bindSettings.
  Settings* InForce = &ownSettings_;
  // Makes `target` the settings in force, taking over the current value.
  void bindSettings(Settings* target);
  // IdeDirectory + "TesmoIDE.pfs".
  QString SettingsFileName;
  // Where the settings file is read and written.
  FileSystem* Files = &realFileSystem();
  // Gives every open source editor the font (set by the main window).
  std::function<void(const QFont&)> applyFontToEditors;
  // Stores and applies the per-user settings (set by the main window).
  std::function<void()> acceptUserSettings;

  // Reads the settings file into the controls, creating it with the
  // defaults when there is none (a directory in its place counts as none,
  // and the write then fails). A file that is there but cannot be read is
  // kept as it is. Raises IoError.
  void LoadSettings();
  // Record to controls, and on to the settings in force.
  void ApplySettings();
  // Controls to record to file, and on to the settings in force. Raises IoError.
  void WriteSettings();

  // "Font : <name>, size <points>"
  QString FontText() const;

  void FormShow();
  void CheckBox4Click();
  void CheckBox7Click();
  void Button2Click();  // "Select Font": the font dialog
  void BitBtn1Click();  // Ok: writes and applies the settings
  void BitBtn3Click();  // Cancel: puts the stored settings back

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void setDefaultControls();
  // The controls (and the stored interrupt number) become the settings in force.
  void takeControls();
  Settings ownSettings_;
};

// The editor font for a face name and a size in points; an uninstalled face
// falls back to a fixed-pitch one.
QFont editorFont(const QString& family, int pointSize);

}  // namespace tesmo::ide
