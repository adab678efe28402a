#pragma once
// Freedesktop conventions shared by the program manager layer and the
// installer's file-class publication: base directories, desktop entry
// quoting and file names made from the installer's texts.

#include <string>
#include <vector>

namespace tesmo {

// $XDG_DATA_HOME and $XDG_CONFIG_HOME, or their defaults under $HOME when
// unset or relative (the XDG base directory rules ignore relative ones).
struct XdgDirs {
  std::string dataHome;    // ~/.local/share
  std::string configHome;  // ~/.config
  static XdgDirs fromEnvironment();
};

// One argument of a desktop entry's Exec key: unchanged when it holds no
// reserved character, else enclosed in double quotes with " ` $ \ escaped;
// a percent sign is always doubled so it is never taken for a field code.
// The result still goes through desktopEntryValue when written.
std::string desktopExecArg(const std::string& arg);

// Arguments joined with blanks, each quoted by desktopExecArg.
std::string desktopExec(const std::vector<std::string>& args);

// A string value of a desktop entry key: \ newline tab CR escaped, a leading
// blank written as \s.
std::string desktopEntryValue(const std::string& value);

// A name from the installer as part of a file name: letters and digits stay,
// every other byte becomes "_" and two hex digits. The result holds no
// separator, no dot and no dash, and different names give different stems.
std::string fileStem(const std::string& name);

// True when `path` holds only letters, digits and / . _ - : the shell
// scripts of xdg-utils split and evaluate paths, so they are given no other.
bool safeForXdgScripts(const std::string& path);

}  // namespace tesmo
