#include "ide/workspace/command_states.h"

namespace tesmo::ide {

CommandStates commandStates(const CommandInputs& in) {
  CommandStates s;
  // A project takes sources and can be saved.
  s.save = s.newSource = s.loadSource = in.projectExists;
  // A page can be compiled (one compile at a time), removed, renamed and
  // searched.
  s.compile = in.hasPages && !in.compileRunning;
  s.removeSource = s.renameSource = s.find = s.replace = s.goToLine = in.hasPages;
  s.cut = in.selection;
  s.paste = in.hasPages && in.pasteUnlocked;
  s.findNext = in.hasPages && in.findNextUnlocked;
  return s;
}

}  // namespace tesmo::ide
