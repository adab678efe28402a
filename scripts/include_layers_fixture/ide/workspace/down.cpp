// Reaches down only.
#include "ide/settings/own.h"
#include "platform/base.h"
#include "ui_generated.h"
