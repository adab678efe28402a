#pragma once
// Which commands are enabled, as one function of the workspace's state. The
// commands not named here (New Project, Open Project, Exit, Preferences,
// Help, About) are always enabled.

namespace tesmo::ide {

struct CommandInputs {
  bool projectExists = false;
  bool hasPages = false;
  // The current editor has a selection.
  bool selection = false;
  bool compileRunning = false;
  // Paste from the first Cut or Copy on; Find Next from the first Find
  // with a text on.
  bool pasteUnlocked = false;
  bool findNextUnlocked = false;
};

struct CommandStates {
  bool save = false;  // Save Project and Save Project As
  bool newSource = false;
  bool loadSource = false;
  bool compile = false;
  bool removeSource = false;
  bool renameSource = false;
  bool find = false;
  bool replace = false;
  bool findNext = false;
  bool cut = false;  // Cut and Copy
  bool paste = false;
  bool goToLine = false;

  bool operator==(const CommandStates&) const = default;
};

CommandStates commandStates(const CommandInputs& in);

}  // namespace tesmo::ide
