#pragma once
// Changes some of the main window's settings in force and keeps the rest,
// as the Preferences dialog's OK does: what a test sets up before a command.

#include <functional>

#include "ide/settings/settings.h"
#include "ide/workspace/main_form.h"

namespace tesmo::ide {

inline void changeSettings(TForm1& form, const std::function<void(Settings&)>& change) {
  Settings settings = form.settings();
  change(settings);
  form.setSettings(settings);
}

}  // namespace tesmo::ide
