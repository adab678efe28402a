#pragma once
// The registry as the installer and the installer's gradient use it: keys
// and string values under three roots, in a store of our own.
//
// The store is one REGEDIT4-style text file per user, replaced atomically on
// every change: $TESMO_REGISTRY_FILE when set (tests), else
// $XDG_CONFIG_HOME/tesmo/registry.reg (~/.config/tesmo/registry.reg).
// Key paths are relative to a root, separated by backslashes, and compared
// without regard to case; value names likewise ("" is a key's default value).
//
// TRegistry mirrors the operations the programs use: choose a root, open a
// key (creating it and its parents when asked), read, write and delete
// values, close the key, delete a key.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/io_error.h"

namespace tesmo {

enum class RootKey { HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER };

// The raising form of a registry failure (a value that cannot be written):
// "Failed to set data for '<name>'".
class RegistryError : public AppError {
 public:
  explicit RegistryError(const std::string& name) : AppError("Failed to set data for '" + name + "'") {}
};

// "HKEY_LOCAL_MACHINE", ...; nullopt for any other text (compared without
// regard to case).
const char* rootKeyName(RootKey root);
std::optional<RootKey> rootKeyFromName(const std::string& name);

// The whole store in memory. Loading a missing file gives an empty store; a
// damaged line is skipped, never fatal.
//
// Every change first reads the file again (so that two programs writing in
// turn do not lose each other's changes), applies itself and saves; when the
// save fails the store keeps what the file holds. A file that exists but
// cannot be read, or is larger than kMaxFileBytes, is never overwritten:
// the store then refuses every change.
//
// Key names hold no backslash and no control character; value names and
// data may hold any byte (control characters are written as \xHH).
class RegistryStore {
 public:
  // The bound of the store's file, on reading and on writing.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  // The store's file: see above.
  static std::string defaultPath();

  // Loads `path` from `fs`, which keeps it from then on.
  explicit RegistryStore(std::string path = defaultPath(), FileSystem& fs = realFileSystem());

  const std::string& path() const { return path_; }

  bool keyExists(RootKey root, const std::string& key) const;
  // Creates the key and its missing parents. Returns false when the change
  // cannot be saved.
  bool createKey(RootKey root, const std::string& key);
  std::optional<std::string> readString(RootKey root, const std::string& key, const std::string& name) const;
  // Raises RegistryError when the key does not exist or the change cannot be saved.
  void writeString(RootKey root, const std::string& key, const std::string& name, const std::string& value);
  // Deletes the key with its subkeys and values. False when it does not
  // exist or the change cannot be saved.
  bool deleteKey(RootKey root, const std::string& key);
  // Every key below `key` (one level), in stored order.
  std::vector<std::string> subKeys(RootKey root, const std::string& key) const;

  // Writes the store to its file atomically, creating its directory.
  // Raises IoError (101 "Disk full" when the text would pass kMaxFileBytes;
  // 5 "File access denied" when the file could not be loaded).
  void save() const;
  // Reads the file again.
  void reload();

  // The store as file text, and a store read from text (tests, fuzzing).
  std::string serialize() const;
  void parse(const std::string& text);

  struct Key;

 private:
  template <class F>
  bool change(F&& f);

  std::string path_;
  FileSystem* fs_;
  bool writable_ = true;
  std::shared_ptr<Key> roots_[3];
};

// The registry object of the programs, over one store.
class TRegistry {
 public:
  explicit TRegistry(RegistryStore& store) : store_(store) {}

  // The root that key paths are relative to; HKEY_CURRENT_USER at first.
  void setRootKey(RootKey root) { root_ = root; }
  RootKey rootKey() const { return root_; }

  // Opens `key` relative to the root (never relative to the key open
  // before); with `canCreate` creates it and its missing parents. Returns
  // whether the key is now open.
  bool OpenKey(const std::string& key, bool canCreate);
  // Opens an existing key for reading only.
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  // The open key's value, "" for a missing one.
  std::string ReadString(const std::string& name) const;
  bool ValueExists(const std::string& name) const;
  // Raises RegistryError when no key is open or the change cannot be saved.
  void WriteString(const std::string& name, const std::string& value);
  // Deletes `key` (relative to the root) with everything below it; false
  // when it does not exist or the change cannot be saved.
  bool DeleteKey(const std::string& key);
  const std::string& CurrentPath() const { return current_; }

 private:
  RegistryStore& store_;
  RootKey root_ = RootKey::HKEY_CURRENT_USER;
  std::string current_;
  bool open_ = false;
  bool readOnly_ = false;
};

}  // namespace tesmo
