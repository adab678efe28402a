/*
 * Keeps keys and string values under three roots, in memory as trees of Key nodes and on disk as
 * REGEDIT4-style text. parse builds the trees from text, skipping damaged lines, and serialize
 * writes them back through writeKey, with appendQuoted and readQuoted as the matching escape and
 * unescape. Each change goes through change(): reload the file, edit the trees, save atomically,
 * and reload again if the save fails; reads use the trees as last loaded. TRegistry keeps an open
 * key path and a read-only flag over one RegistryStore.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/ascii.h"

namespace tesmo {

// Child and value names are unique ignoring case and keep the spelling first written; both lists
// keep insertion order.
struct RegistryStore::Key {
  std::string name;  // as first written
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::shared_ptr<Key>> children;
};

namespace {

using Key = RegistryStore::Key;

// Indexed by int(RootKey), so this order must match the enum's.
constexpr const char* kRootNames[3] = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER"};

bool sameName(std::string_view a, std::string_view b) { return equalsIgnoringAsciiCase(a, b); }

// Bytes 0x80 and up are not controls, so UTF-8 names pass.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Hands each component of a key path relative to a root to `each`, in
// order, as a view into `path`. Backslashes at either end are dropped, so
// "\a\b\" and "a\b" name the same key; "" is the root itself, with no
// component. Returns false, having handed over nothing, for a path with an
// empty component or a control character.
template <class Each>
bool forEachComponent(std::string_view path, Each&& each) {
  const size_t b = path.find_first_not_of('\\');
  if (b == std::string_view::npos) return true;
  // For "\a\b\" the first kept index is 1 and the last 3, leaving "a\b"; an empty or all-backslash
  // path has already returned true with no component.
  path = path.substr(b, path.find_last_not_of('\\') + 1 - b);
  // Validity is checked over the whole path before any component is handed over.
  for (size_t i = 0; i < path.size(); ++i) {
    if (isControl(static_cast<unsigned char>(path[i]))) return false;
    if (path[i] == '\\' && i > 0 && path[i - 1] == '\\') return false;
  }
  for (size_t begin = 0;;) {
    const size_t end = path.find('\\', begin);
    each(path.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) return true;
    begin = end + 1;
  }
}

// The components of a key path (see forEachComponent); nullopt for a path
// that names no key.
std::optional<std::vector<std::string_view>> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!forEachComponent(path, [&](std::string_view part) { parts.push_back(part); })) return std::nullopt;
  return parts;
}

Key* child(const Key& k, std::string_view name) {
  for (const auto& c : k.children)
    if (sameName(c->name, name)) return c.get();
  return nullptr;
}

Key* find(const std::shared_ptr<Key>& root, const std::string& path) {
  auto parts = splitPath(path);
  if (!parts) return nullptr;
  Key* k = root.get();
  for (const auto& p : *parts) {
    k = child(*k, p);
    if (k == nullptr) return nullptr;
  }
  return k;
}

// An existing child is found ignoring case, so "Foo" then "FOO" make one key spelled "Foo".
Key* findOrCreateChild(Key* k, std::string_view name) {
  Key* c = child(*k, name);
  if (c == nullptr) {
    k->children.push_back(std::make_shared<Key>());
    c = k->children.back().get();
    c->name = name;
  }
  return c;
}

Key* findOrCreate(Key* k, const std::vector<std::string_view>& parts) {
  for (const auto& p : parts) k = findOrCreateChild(k, p);
  return k;
}

// A name matching ignoring case replaces the value but keeps the stored spelling.
void setValue(Key& k, std::string name, std::string value) {
  for (auto& v : k.values) {
    if (sameName(v.first, name)) {
      v.second = std::move(value);
      return;
    }
  }
  k.values.emplace_back(std::move(name), std::move(value));
}

const char kHex[] = "0123456789abcdef";

// Control bytes become lowercase \xHH: a newline is written \x0a, keeping each value on one line,
// as parse needs.
void appendQuoted(std::string& out, const std::string& s) {
  out += '"';
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (ch == '\\' || ch == '"') {
      out += '\\';
      out += ch;
    } else if (isControl(c)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  out += '"';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = asciiLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted string starting at line[at] == '"'; advances `at` past the
// closing quote. nullopt for a missing quote or an unknown escape.
std::optional<std::string> readQuoted(std::string_view line, size_t& at) {
  // An unterminated string gives nullopt and leaves `at` unchanged; \x needs two hex digits, of
  // either case.
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  std::string out;
  for (size_t i = at + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      at = i + 1;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= line.size()) return std::nullopt;
    const char e = line[i];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'x' && i + 2 < line.size() && hexDigit(line[i + 1]) >= 0 && hexDigit(line[i + 2]) >= 0) {
      out += char(hexDigit(line[i + 1]) * 16 + hexDigit(line[i + 2]));
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// `path` is the key's full name; it grows by each child's name in turn and
// is given back as it came.
void writeKey(std::string& out, const Key& k, std::string& path, bool isRoot) {
  // A root without values gets no header, its children printing their full paths; every other key
  // gets one even when empty, since a header alone makes a key on parse. The empty name is written
  // as @.
  if (!isRoot || !k.values.empty()) {
    out += "\n[";
    out += path;
    out += "]\n";
    for (const auto& [name, value] : k.values) {
      if (name.empty()) {
        out += '@';
      } else {
        appendQuoted(out, name);
      }
      out += '=';
      appendQuoted(out, value);
      out += '\n';
    }
  }
  // Each child's full name, such as "HKEY_CURRENT_USER\a\b", is built in `path` and cut back
  // afterwards.
  for (const auto& c : k.children) {
    const size_t length = path.size();
    path += '\\';
    path += c->name;
    writeKey(out, *c, path, false);
    path.resize(length);
  }
}

}  // namespace

const char* rootKeyName(RootKey root) { return kRootNames[int(root)]; }

namespace {
std::optional<RootKey> rootKeyNamed(std::string_view name) {
  for (int i = 0; i < 3; ++i)
    if (sameName(name, kRootNames[i])) return RootKey(i);
  return std::nullopt;
}
}  // namespace

std::optional<RootKey> rootKeyFromName(const std::string& name) { return rootKeyNamed(name); }

std::string RegistryStore::defaultPath() {
  // A set but empty TESMO_REGISTRY_FILE is passed over; with HOME unset the path starts at
  // "/.config".
  if (const char* p = std::getenv("TESMO_REGISTRY_FILE"); p != nullptr && *p != '\0') return p;
  // By the XDG base directory rules a relative $XDG_CONFIG_HOME is invalid.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && x[0] == '/')
    return std::string(x) + "/tesmo/registry.reg";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/tesmo/registry.reg";
}

RegistryStore::RegistryStore(std::string path, FileSystem& fs) : path_(std::move(path)), fs_(&fs) { reload(); }

void RegistryStore::reload() {
  writable_ = true;
  std::vector<uint8_t> bytes;
  try {
    // Asking for one byte past the bound is how an oversized file shows. writable_ was reset
    // above, so a file that is readable again permits changes.
    fs_->readBlock(Path(path_), kMaxFileBytes + 1, bytes);
  } catch (const IoError& e) {
    // A missing file is an empty, writable store; kReadBeyondEnd is not a failure, and the bytes
    // are kept and parsed.
    if (e.code() == kFileNotFound) {
      bytes.clear();
    } else if (e.code() != kReadBeyondEnd) {
      // Unreadable: keep the file as it is rather than replace it blindly.
      writable_ = false;
      bytes.clear();
    }
  }
  // An oversized file is parsed only up to the bound and then never saved over.
  if (bytes.size() > kMaxFileBytes) {
    writable_ = false;
    bytes.resize(kMaxFileBytes);
  }
  parse(std::string(bytes.begin(), bytes.end()));
}

void RegistryStore::parse(const std::string& text) {
  // Fresh roots first, so nothing from an earlier load survives.
  for (auto& r : roots_) r = std::make_shared<Key>();
  Key* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line = std::string_view(text).substr(pos, nl - pos);
    pos = nl + 1;
    // Drops a carriage return, so CRLF files parse alike.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line == "REGEDIT4" || line[0] == ';') continue;

    if (line[0] == '[') {
      // Reset first: values after a damaged header are skipped until the next good one, not put
      // into the previous key.
      current = nullptr;
      if (line.back() != ']') continue;
      const std::string_view full = line.substr(1, line.size() - 2);
      const size_t slash = full.find('\\');
      auto root = rootKeyNamed(full.substr(0, slash));
      if (!root) continue;
      // The key and its parents are made only for a path that names a key.
      const std::string_view path = slash == std::string_view::npos ? std::string_view() : full.substr(slash + 1);
      // Without this check an invalid path would leave current at the root, and its values would
      // land there.
      if (!forEachComponent(path, [](std::string_view) {})) continue;
      current = roots_[int(*root)].get();
      forEachComponent(path, [&](std::string_view part) { current = findOrCreateChild(current, part); });
      continue;
    }

    if (current == nullptr) continue;
    std::string name;
    size_t at = 0;
    // A value line is @ or a non-empty quoted name, then = right after, then a quoted value that
    // must end the line; a later duplicate name replaces the earlier value.
    if (line[0] == '@') {
      at = 1;
    } else {
      auto n = readQuoted(line, at);
      if (!n || n->empty()) continue;
      name = std::move(*n);
    }
    if (at >= line.size() || line[at] != '=') continue;
    ++at;
    auto value = readQuoted(line, at);
    if (!value || at != line.size()) continue;
    setValue(*current, std::move(name), std::move(*value));
  }
}

std::string RegistryStore::serialize() const {
  std::string out = "REGEDIT4\n";
  std::string path;
  for (int i = 0; i < 3; ++i) {
    path = kRootNames[i];
    writeKey(out, *roots_[i], path, true);
  }
  return out;
}

void RegistryStore::save() const {
  if (!writable_) throw IoError(kFileAccessDenied);
  const std::string text = serialize();
  // Checked before any write, so an oversized text leaves the file as it was.
  if (text.size() > kMaxFileBytes) throw IoError(kDiskFull);
  // A name without a slash has no directory to make.
  if (path_.find('/') != std::string::npos) fs_->makeDirectories(Path(path_).parent());
  fs_->writeAtomic(Path(path_), text.data(), text.size());
}

// Reads the file again, applies `f` (which returns whether it changed
// anything it was asked to) and saves. On a failed save the store is read
// back, so memory never holds what the file does not.
template <class F>
bool RegistryStore::change(F&& f) {
  // Reloading first merges changes saved by another program; a false from f saves nothing.
  reload();
  if (!writable_) return false;
  if (!f()) return false;
  try {
    save();
  } catch (const IoError&) {
    reload();
    return false;
  }
  return true;
}

// Reads the trees as last loaded, without reloading.
bool RegistryStore::keyExists(RootKey root, const std::string& key) const {
  return find(roots_[int(root)], key) != nullptr;
}

bool RegistryStore::createKey(RootKey root, const std::string& key) {
  auto parts = splitPath(key);
  if (!parts) return false;
  // An empty path names the root: nothing is added, but the file is still saved.
  return change([&] {
    findOrCreate(roots_[int(root)].get(), *parts);
    return true;
  });
}

std::optional<std::string> RegistryStore::readString(RootKey root, const std::string& key,
                                                     const std::string& name) const {
  const Key* k = find(roots_[int(root)], key);
  if (k == nullptr) return std::nullopt;
  for (const auto& v : k->values)
    if (sameName(v.first, name)) return v.second;
  return std::nullopt;
}

void RegistryStore::writeString(RootKey root, const std::string& key, const std::string& name,
                                const std::string& value) {
  // A key missing after the reload, or an unwritable store, raises.
  const bool done = change([&] {
    Key* k = find(roots_[int(root)], key);
    if (k == nullptr) return false;
    setValue(*k, name, value);
    return true;
  });
  if (!done) throw RegistryError(name);
}

bool RegistryStore::deleteKey(RootKey root, const std::string& key) {
  auto parts = splitPath(key);
  // The root itself is never deleted.
  if (!parts || parts->empty()) return false;
  return change([&] {
    Key* parent = roots_[int(root)].get();
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
      parent = child(*parent, (*parts)[i]);
      if (parent == nullptr) return false;
    }
    auto& kids = parent->children;
    for (auto it = kids.begin(); it != kids.end(); ++it) {
      if (sameName((*it)->name, parts->back())) {
        // Erasing the child takes its values and subkeys out of the tree with it.
        kids.erase(it);
        return true;
      }
    }
    return false;
  });
}

std::vector<std::string> RegistryStore::subKeys(RootKey root, const std::string& key) const {
  std::vector<std::string> out;
  if (const Key* k = find(roots_[int(root)], key))
    for (const auto& c : k->children) out.push_back(c->name);
  return out;
}

// ---------------------------------------------------------------------------

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  // Closed first, so a failed open leaves no key open; current_ keeps the path as given, not
  // normalized.
  CloseKey();
  if (!splitPath(key)) return false;
  if (!store_.keyExists(root_, key) && !(canCreate && store_.createKey(root_, key))) return false;
  current_ = key;
  open_ = true;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  CloseKey();
  // An invalid path is refused here too, since find gives nullptr for it.
  if (!store_.keyExists(root_, key)) return false;
  current_ = key;
  open_ = true;
  readOnly_ = true;
  return true;
}

void TRegistry::CloseKey() {
  current_.clear();
  open_ = false;
  readOnly_ = false;
}

std::string TRegistry::ReadString(const std::string& name) const {
  if (!open_) return std::string();
  // Both a missing value and no open key give "".
  return store_.readString(root_, current_, name).value_or(std::string());
}

bool TRegistry::ValueExists(const std::string& name) const {
  return open_ && store_.readString(root_, current_, name).has_value();
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (!open_ || readOnly_) throw RegistryError(name);
  // The key may have been deleted by another program since it was opened; the store reloads first
  // and then raises.
  store_.writeString(root_, current_, name, value);
}

// Ignores the open key and leaves it open even when it is the key deleted.
bool TRegistry::DeleteKey(const std::string& key) { return store_.deleteKey(root_, key); }

}  // namespace tesmo
