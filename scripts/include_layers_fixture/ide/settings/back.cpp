// Reaches up to the workspace: an arrow back.
#include "ide/workspace/main_form.h"
#include "ide/settings/own.h"
