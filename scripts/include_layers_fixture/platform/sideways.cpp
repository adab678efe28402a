#include <vector>
  #  include "tools/tmc/tool.h"
