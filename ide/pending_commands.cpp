// Commands whose implementation is on its way. Each one says so when used.
#include "ide/workspace/main_form.h"
#include "platform/io_error.h"

namespace tesmo::ide {
namespace {
[[noreturn]] void notYet(const char* what) { throw AppError(std::string(what) + " is not available yet"); }
}  // namespace

void TForm1::HelpSummary1Click() { notYet("Help"); }
void TForm1::HelpTopics1Click() { notYet("Help"); }

}  // namespace tesmo::ide
