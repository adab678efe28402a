// Feeds arbitrary bytes to the parser of the IDE's per-user settings file:
// what it accepts holds at most the allowed number of recent projects and
// writes back to a text that parses to the same values.
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "ide/settings/user_settings.h"

using tesmo::ide::UserSettingValues;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  QString why;
  const std::optional<UserSettingValues> v = tesmo::ide::parseUserSettings(text, &why);
  if (!v) {
    if (why.isEmpty()) std::abort();  // a refusal always says why
    return 0;
  }
  if (v->RecentProjects.size() > tesmo::ide::kMaxRecentProjects) std::abort();
  const std::optional<UserSettingValues> again = tesmo::ide::parseUserSettings(tesmo::ide::formatUserSettings(*v), &why);
  if (!again || *again != *v) std::abort();
  return 0;
}
