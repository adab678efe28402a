#pragma once
// The settings in force: what the compile command, the executer run and new
// editor pages go by. The main window holds one value; the Preferences
// dialog sets it from its controls when they are loaded, confirmed or put
// back, and the settings file keeps its stored copy (TIdeSettings).

#include <QString>

namespace tesmo::ide {

struct Settings {
  // The editor font: face name and size in points. Before anything is
  // loaded it is the font the font dialog starts with.
  QString fontName = QStringLiteral("Courier New");
  int fontSize = 10;
  // Minimize the main window while the executer runs (CheckBox5).
  bool minimizeWhileRunningTmx = false;
  // Save the project and every source before compiling, without asking (CheckBox6).
  bool autoSaveAll = false;
  // Compile with debug information, and pass it on to the executer (CheckBox1).
  bool compileForDebugger = false;
  // Skip the summary window after a clean compile (CheckBox2).
  bool closeCompileWindow = false;
  // Start the executer after a clean compile (CheckBox3).
  bool runExecuterAfterCompile = false;
  // Run the executer in sound-card simulation mode (CheckBox4).
  bool soundblasterSimulation = false;
  // Record with silence compression (CheckBox8).
  bool silenceCompression = false;
  // Pass the card interrupt number to the executer (CheckBox7).
  bool useCardInterrupt = false;
  // The card interrupt number: the stored one, not the spin edit's.
  int cardInterrupt = 0;

  bool operator==(const Settings&) const = default;
};

}  // namespace tesmo::ide
