/*
 * Opens the Preferences dialog centred over the main window, after filling its font label and its
 * line-numbers box from the settings in force.
 */
#include <QCheckBox>
#include <QLabel>

#include "ide/settings/preferences.h"
#include "ide/settings/user_settings.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"

namespace tesmo::ide {

void TForm1::Preferences1Click() {
  CentreOverMainWindow(Preferences, this);
  Preferences->Label1->setText(Preferences->FontText());
  Preferences->LineNumbersBox->setChecked(UserSettings->values.LineNumbers);
  Preferences->exec();
}

}  // namespace tesmo::ide
