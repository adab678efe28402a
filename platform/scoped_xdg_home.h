#pragma once
// Tests only: a temporary home for everything the desktop layers write.
// Points HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and TESMO_REGISTRY_FILE into a
// fresh directory and restores them (and removes the directory) at the end.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tesmo {

class ScopedXdgHome {
 public:
  ScopedXdgHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "tesmo-xdg-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    root = templ;
    set("HOME", root + "/home");
    set("XDG_DATA_HOME", root + "/home/.local/share");
    set("XDG_CONFIG_HOME", root + "/home/.config");
    set("TESMO_REGISTRY_FILE", root + "/home/.config/tesmo/registry.reg");
    std::filesystem::create_directories(root + "/home");
  }
  ~ScopedXdgHome() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  ScopedXdgHome(const ScopedXdgHome&) = delete;
  ScopedXdgHome& operator=(const ScopedXdgHome&) = delete;

  std::string dataHome() const { return root + "/home/.local/share"; }
  std::string configHome() const { return root + "/home/.config"; }

  // Sets a variable for the lifetime of this object.
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::string root;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tesmo
