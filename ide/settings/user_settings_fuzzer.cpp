// Feeds arbitrary bytes to the IDE's per-user settings file, in a file
// system in memory: what it accepts holds at most the allowed number of
// recent projects and writes back to a text that parses to the same values;
// what it refuses says why and leaves the defaults in force.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "ide/settings/user_settings.h"
#include "platform/memory_file_system.h"

using tesmo::ide::UserSettingValues;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One file system for every input: each input replaces the file.
  static tesmo::MemoryFileSystem fs;
  static const QString path = "/home/u/.config/tesmo/tesmoide.conf";
  static const tesmo::Path file = path.toStdString();
  fs.addFile(file, std::string_view(reinterpret_cast<const char*>(data), size));

  tesmo::ide::UserSettingsFile settings(path, fs);
  if (!settings.load().isEmpty()) {
    if (settings.values != UserSettingValues{}) std::abort();  // the defaults are in force
    return 0;
  }
  const UserSettingValues& v = settings.values;
  if (v.RecentProjects.size() > tesmo::ide::kMaxRecentProjects) std::abort();
  QString why;
  const std::optional<UserSettingValues> again = tesmo::ide::parseUserSettings(tesmo::ide::formatUserSettings(v), &why);
  if (!again || *again != v) std::abort();
  return 0;
}
