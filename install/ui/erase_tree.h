#pragma once
// The erase mode's removal of an installed directory with everything in it,
// done without a shell and without a question.
//
// The removal runs in a helper process of its own (the program started with
// kEraseTreeArgument and the directory), detached from the window that
// asked for it: the window shows its closing message and ends at once, and
// the removal still finishes.

#include <string>

namespace tesmo::install {

// The private first argument that makes the program the removal helper.
inline constexpr const char* kEraseTreeArgument = "--erase-tree";

// Why `dir` must not be erased, or "" when it may. Refused: an empty or
// relative path, anything that is not a directory (a symbolic link
// included), the file system's root, and `home` or any directory that holds
// it.
std::string eraseRefusal(const std::string& dir, const std::string& home);

// Removes `dir` and everything below it. Symbolic links are removed, never
// followed. Returns false when something could not be removed.
bool eraseTree(const std::string& dir);

// The helper's main: checks the directory again and removes it. Returns the
// process's exit status.
int runEraseTreeHelper(const std::string& dir, const std::string& home);

}  // namespace tesmo::install
