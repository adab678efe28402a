// Commands whose implementation is on its way. Each one says so when used.
#include "ide/workspace/main_form.h"
#include "platform/io_error.h"

namespace tesmo::ide {
namespace {
[[noreturn]] void notYet(const char* what) { throw AppError(std::string(what) + " is not available yet"); }
}  // namespace

void TForm1::New1Click() { notYet("New Project"); }
void TForm1::NewProject() { notYet("New Project"); }
void TForm1::SpeedButton1Click() { notYet("Open Project"); }
void TForm1::Save1Click() { notYet("Save Project"); }
void TForm1::SaveAs1Click() { notYet("Save Project As"); }
int TForm1::QuerySaveChanges() { return 0; }
int TForm1::AskSaveChanges(const QString&) { notYet("Save changes"); }
void TForm1::SaveSource(int) { notYet("Save source"); }
void TForm1::WriteProjectFile() { notYet("Write project"); }
void TForm1::NewSource1Click() { notYet("New Source"); }
void TForm1::SpeedButton4Click() { notYet("Load Source"); }
void TForm1::RemoveSource1Click() { notYet("Remove Source"); }
void TForm1::RenameSource2Click() { notYet("Rename"); }
void TForm1::Find1Click() { notYet("Find"); }
void TForm1::FindNext1Click() { notYet("Find Next"); }
void TForm1::Replace1Click() { notYet("Replace"); }
void TForm1::HelpSummary1Click() { notYet("Help"); }
void TForm1::HelpTopics1Click() { notYet("Help"); }

}  // namespace tesmo::ide
