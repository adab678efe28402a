// Source commands: New Source, Load Source, Remove Source and Rename, as the
// workspace runs them on the current page.

#include <QTabWidget>

#include "ide/workspace/main_form.h"

namespace tesmo::ide {

void TForm1::NewSource1Click() { workspace_->newSource(); }

void TForm1::SpeedButton4Click() { workspace_->loadSource(); }

void TForm1::RemoveSource1Click() {
  workspace_->removeSource(CurrentPage());
  if (PageCount() == 0) PageControl1->setVisible(false);
}

void TForm1::RenameSource2Click() { workspace_->renameSource(CurrentPage()); }

}  // namespace tesmo::ide
