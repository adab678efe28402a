#include "platform/registry.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/ascii.h"

namespace tesmo {

struct RegistryStore::Key {
  std::string name;  // as first written
  std::vector<std::pair<std::string, std::string>> values;
  std::vector<std::shared_ptr<Key>> children;
};

namespace {

using Key = RegistryStore::Key;

constexpr const char* kRootNames[3] = {"HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER"};

bool sameName(const std::string& a, const std::string& b) { return equalsIgnoringAsciiCase(a, b); }

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A key path relative to a root as its components; nullopt for an empty
// component or a control character. Backslashes at either end are dropped,
// so "\a\b\" and "a\b" name the same key; "" is the root itself.
std::optional<std::vector<std::string>> splitPath(const std::string& path) {
  size_t b = path.find_first_not_of('\\');
  if (b == std::string::npos) return std::vector<std::string>{};
  size_t e = path.find_last_not_of('\\');
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = b; i <= e; ++i) {
    const char c = path[i];
    if (isControl(static_cast<unsigned char>(c))) return std::nullopt;
    if (c == '\\') {
      if (cur.empty()) return std::nullopt;
      parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(std::move(cur));
  return parts;
}

Key* child(const Key& k, const std::string& name) {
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

Key* findOrCreate(Key* k, const std::vector<std::string>& parts) {
  for (const auto& p : parts) {
    Key* c = child(*k, p);
    if (c == nullptr) {
      k->children.push_back(std::make_shared<Key>());
      c = k->children.back().get();
      c->name = p;
    }
    k = c;
  }
  return k;
}

void setValue(Key& k, const std::string& name, const std::string& value) {
  for (auto& v : k.values) {
    if (sameName(v.first, name)) {
      v.second = value;
      return;
    }
  }
  k.values.emplace_back(name, value);
}

const char kHex[] = "0123456789abcdef";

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
std::optional<std::string> readQuoted(const std::string& line, size_t& at) {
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

void writeKey(std::string& out, const Key& k, const std::string& path, bool isRoot) {
  if (!isRoot || !k.values.empty()) {
    out += "\n[" + path + "]\n";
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
  for (const auto& c : k.children) writeKey(out, *c, path + "\\" + c->name, false);
}

}  // namespace

const char* rootKeyName(RootKey root) { return kRootNames[int(root)]; }

std::optional<RootKey> rootKeyFromName(const std::string& name) {
  for (int i = 0; i < 3; ++i)
    if (sameName(name, kRootNames[i])) return RootKey(i);
  return std::nullopt;
}

std::string RegistryStore::defaultPath() {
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
    fs_->readBlock(Path(path_), kMaxFileBytes + 1, bytes);
  } catch (const IoError& e) {
    if (e.code() == kFileNotFound) {
      bytes.clear();
    } else if (e.code() != kReadBeyondEnd) {
      // Unreadable: keep the file as it is rather than replace it blindly.
      writable_ = false;
      bytes.clear();
    }
  }
  if (bytes.size() > kMaxFileBytes) {
    writable_ = false;
    bytes.resize(kMaxFileBytes);
  }
  parse(std::string(bytes.begin(), bytes.end()));
}

void RegistryStore::parse(const std::string& text) {
  for (auto& r : roots_) r = std::make_shared<Key>();
  Key* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "REGEDIT4" || line[0] == ';') continue;

    if (line[0] == '[') {
      current = nullptr;
      if (line.back() != ']') continue;
      const std::string full = line.substr(1, line.size() - 2);
      const size_t slash = full.find('\\');
      auto root = rootKeyFromName(full.substr(0, slash));
      if (!root) continue;
      auto parts = splitPath(slash == std::string::npos ? std::string() : full.substr(slash + 1));
      if (!parts) continue;
      current = findOrCreate(roots_[int(*root)].get(), *parts);
      continue;
    }

    if (current == nullptr) continue;
    std::string name;
    size_t at = 0;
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
    setValue(*current, name, *value);
  }
}

std::string RegistryStore::serialize() const {
  std::string out = "REGEDIT4\n";
  for (int i = 0; i < 3; ++i) writeKey(out, *roots_[i], kRootNames[i], true);
  return out;
}

void RegistryStore::save() const {
  if (!writable_) throw IoError(kFileAccessDenied);
  const std::string text = serialize();
  if (text.size() > kMaxFileBytes) throw IoError(kDiskFull);
  if (path_.find('/') != std::string::npos) fs_->makeDirectories(Path(path_).parent());
  fs_->writeAtomic(Path(path_), text.data(), text.size());
}

// Reads the file again, applies `f` (which returns whether it changed
// anything it was asked to) and saves. On a failed save the store is read
// back, so memory never holds what the file does not.
template <class F>
bool RegistryStore::change(F&& f) {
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

bool RegistryStore::keyExists(RootKey root, const std::string& key) const {
  return find(roots_[int(root)], key) != nullptr;
}

bool RegistryStore::createKey(RootKey root, const std::string& key) {
  auto parts = splitPath(key);
  if (!parts) return false;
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
  CloseKey();
  if (!splitPath(key)) return false;
  if (!store_.keyExists(root_, key) && !(canCreate && store_.createKey(root_, key))) return false;
  current_ = key;
  open_ = true;
  return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  CloseKey();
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
  return store_.readString(root_, current_, name).value_or(std::string());
}

bool TRegistry::ValueExists(const std::string& name) const {
  return open_ && store_.readString(root_, current_, name).has_value();
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  if (!open_ || readOnly_) throw RegistryError(name);
  store_.writeString(root_, current_, name, value);
}

bool TRegistry::DeleteKey(const std::string& key) { return store_.deleteKey(root_, key); }

}  // namespace tesmo
