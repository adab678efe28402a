/*
 * Keeps the installation manifest, a line-based text record of the destination and of each file
 * and directory an install made there, and rewrites it whole after every change. start() cleans
 * the destination and adopts the entries of a readable earlier manifest for the same destination
 * through readManifest. It then saves at once. record() turns each path into a checked relative
 * entry, skips duplicates and saves again. serialize() writes the escaped text that parse() reads
 * back, and parse() checks names with the same manifestPathProblem as record(). readManifest()
 * opens the file through its directory, caps its size and turns each expected failure into a
 * message instead of an exception.
 */
#include "install/setup/install_manifest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/io_error.h"

namespace tesmo::setup {

namespace {

// parse() compares the first line with this string byte for byte.
constexpr const char* kHeader = "tesmo-install-manifest 1";
// A manifest is a list of names; anything near this size is not ours.
constexpr size_t kMaxManifestBytes = 16 << 20;

// Percent-encodes control bytes below 0x20, DEL and "%" itself so a name can never break the
// one-record-a-line format; every other byte passes through, blanks and bytes above 0x7F included.
// Example: "a%41 b" becomes "a%2541 b" and a newline becomes "%0A".
std::string escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  // Reading as unsigned char keeps bytes above 0x7F from comparing as negative and from printing
  // as sign-extended hex.
  for (const unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      // Room for "%", two uppercase hex digits and the terminator.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Value of one hex digit in either case, or -1 for any other character, which unescape() treats as
// a broken escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses escape(): each "%" must be followed by two hex digits, which become one byte, and other
// bytes are copied. A "%" with fewer than two digits after it, as in "a%4", gives nullopt. Escapes
// that escape() never writes, such as lowercase digits or "%2E", are accepted too, so callers
// still check the decoded value.
std::optional<std::string> unescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // The bounds checks come first so a "%" at the end of the string reads nothing past it.
    const int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
    const int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out += char(hi * 16 + lo);
    // Skips the two digits just used; the loop's ++i then moves past the escape.
    i += 2;
  }
  return out;
}

// Drops trailing "/" but keeps a lone "/" as the root: "/opt/tesmo//" gives "/opt/tesmo", "///"
// gives "/". Doubled slashes inside are left alone.
std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

// Splits at each "/" and checks every component; the first failing rule's message is returned and
// an empty string means the name is acceptable. "a//b" fails on its empty middle component, "a/"
// on its empty last one, "a/../../x" on "..".
std::string manifestPathProblem(const std::string& relative) {
  if (relative.empty()) return "the name is empty";
  if (relative.find('\0') != std::string::npos) return "the name holds a NUL byte";
  if (relative.front() == '/') return "the name is not relative";
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    // For the last component slash is npos and substr takes the rest of the string.
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty()) return "the name has an empty component";
    if (part == "." || part == "..") return "the name has a \".\" or \"..\" component";
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return {};
}

// The destination is validated before any file access, an earlier manifest is adopted only when it
// names this very destination, and save() runs last so the file exists before the first record. A
// missing or damaged earlier manifest is ignored, its problem discarded, and a fresh one replaces
// it. Errors from save() propagate out of start().
InstallManifest InstallManifest::start(const std::string& destination, FileSystem& fs) {
  InstallManifest m;
  m.fs_ = &fs;
  m.destination_ = withoutTrailingSeparators(destination);
  // Checked after the trailing separators are dropped, so "/" passes while "" and "opt/tesmo" are
  // refused.
  if (m.destination_.empty() || m.destination_.front() != '/')
    throw AppError("The installation manifest needs an absolute destination, not \"" + destination + "\"");
  std::string problem;
  if (std::optional<InstallManifest> earlier = readManifest(m.destination_, &problem, fs);
      earlier && earlier->destination_ == m.destination_) {
    m.destinationCreated_ = earlier->destinationCreated_;
    m.entries_ = std::move(earlier->entries_);
  }
  m.save();
  return m;
}

void InstallManifest::recordDestinationCreated() {
  // Only the first call saves; later calls write nothing.
  if (destinationCreated_) return;
  destinationCreated_ = true;
  save();
}

void InstallManifest::recordFile(const std::string& relative) { record(relative, false); }
void InstallManifest::recordDirectory(const std::string& relative) { record(relative, true); }

// An absolute path below the destination loses the destination prefix first, so
// "/opt/tesmo/extra/x" and "extra/x" give the same entry. A directory also loses trailing "/", so
// "extra/" matches "extra". A path outside keeps its leading "/" and is refused by
// manifestPathProblem. A duplicate returns without saving.
void InstallManifest::record(const std::string& path, bool directory) {
  std::string relative = path;
  // For the root the prefix is "/", not "//". The trailing "/" keeps "/opt/tesmo2/x" from matching
  // the destination "/opt/tesmo".
  const std::string prefix = destination_ == "/" ? "/" : destination_ + "/";
  if (relative.compare(0, prefix.size(), prefix) == 0) relative.erase(0, prefix.size());
  relative = directory ? withoutTrailingSeparators(relative) : relative;
  if (const std::string problem = manifestPathProblem(relative); !problem.empty())
    throw AppError("Cannot record \"" + path + "\" in the installation manifest: " + problem);
  const ManifestEntry entry{relative, directory};
  if (std::find(entries_.begin(), entries_.end(), entry) != entries_.end()) return;
  entries_.push_back(entry);
  save();
}

std::string InstallManifest::path() const {
  // Joins without a doubled separator: the root gives "/install.manifest".
  return (destination_ == "/" ? destination_ : destination_ + "/") + kManifestName;
}

// Header, destination, the optional destination-created flag, then entries in recording order;
// every value is escaped so each record is exactly one line ending in "\n".
std::string InstallManifest::serialize() const {
  std::string text = std::string(kHeader) + "\n";
  text += "destination " + escape(destination_) + "\n";
  if (destinationCreated_) text += "destination-created\n";
  for (const ManifestEntry& e : entries_) text += (e.directory ? "dir " : "file ") + escape(e.path) + "\n";
  return text;
}

// Every line, the last included, must end in "\n", so a truncated write is refused instead of
// giving a partial manifest. After the header, records may come in any order. destination-created
// may repeat. A second destination line falls through to "unknown record", and a repeated entry is
// kept once. Line numbers in the problem count from 1.
std::optional<InstallManifest> InstallManifest::parse(const std::string& text, std::string* problem) {
  const auto fail = [&](size_t line, const std::string& why) -> std::optional<InstallManifest> {
    if (problem) *problem = "line " + std::to_string(line) + ": " + why;
    return std::nullopt;
  };
  InstallManifest m;
  size_t start = 0;
  size_t lineNumber = 0;
  bool haveDestination = false;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) return fail(lineNumber + 1, "the manifest is cut short");
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kHeader) return fail(1, "this is not an installation manifest");
      continue;
    }
    // The record word ends at the first blank and the rest is the unescaped value, so a value may
    // hold blanks. value is nullopt both without a blank and for a broken escape, and either makes
    // a file, dir or destination line an unknown record.
    const size_t blank = line.find(' ');
    const std::string word = line.substr(0, blank);
    const std::optional<std::string> value =
        blank == std::string::npos ? std::optional<std::string>() : unescape(line.substr(blank + 1));
    if (word == "destination-created" && blank == std::string::npos) {
      m.destinationCreated_ = true;
    } else if (word == "destination" && value && !haveDestination) {
      if (value->empty() || value->front() != '/') return fail(lineNumber, "the destination is not absolute");
      // Cleaned as start() cleans it, so start()'s comparison with an earlier manifest matches one
      // it wrote itself.
      m.destination_ = withoutTrailingSeparators(*value);
      haveDestination = true;
    } else if ((word == "file" || word == "dir") && value) {
      // Decoded names are checked, so "%2E%2E/a" is refused as "../a".
      if (const std::string why = manifestPathProblem(*value); !why.empty()) return fail(lineNumber, why);
      const ManifestEntry entry{*value, word == "dir"};
      if (std::find(m.entries_.begin(), m.entries_.end(), entry) == m.entries_.end()) m.entries_.push_back(entry);
    } else {
      return fail(lineNumber, "unknown record");
    }
  }
  // Empty input never enters the loop, so it needs its own refusal.
  if (lineNumber == 0) return fail(1, "the manifest is empty");
  if (!haveDestination) return fail(lineNumber, "the manifest names no destination");
  return m;
}

void InstallManifest::save() const {
  const std::string text = serialize();
  // The whole text is rewritten each time through the FileSystem's atomic write, whose errors
  // leave as exceptions.
  fs_->writeAtomic(Path(path()), text.data(), text.size());
}

// Builds the file name as path() does and reads the file through a handle on its directory. The
// size limit, 16 << 20 bytes (16 MiB), is checked against the reported size and again while
// reading, so a file that grows during the read is also cut off.
std::optional<InstallManifest> readManifest(const std::string& directory, std::string* problem, FileSystem& fs) {
  const std::string dir = withoutTrailingSeparators(directory);
  const std::string file = (dir == "/" ? dir : dir + "/") + kManifestName;
  const auto fail = [&](const std::string& why) -> std::optional<InstallManifest> {
    if (problem) *problem = why;
    return std::nullopt;
  };
  std::string text;
  try {
    // The file is opened in its directory without following a link in its
    // place, and a special file is refused before it is read.
    std::unique_ptr<ReadableFile> in = fs.openDirectory(Path(dir))->openFile(kManifestName);
    if (in->size() > kMaxManifestBytes) return fail(file + " is too large to be an installation manifest");
    char buffer[8192];
    while (const size_t n = in->read(buffer, sizeof buffer)) {
      text.append(buffer, n);
      if (text.size() > kMaxManifestBytes) return fail(file + " is too large to be an installation manifest");
    }
  } catch (const NotRegularFileError&) {
    // Caught ahead of the general IoError handler so a special file gets its own message.
    return fail(file + " is not a regular file");
  } catch (const IoError& e) {
    // After a failed open, the status of the name itself, not of a link target, tells a missing
    // manifest from a symbolic link in its place; any other case keeps the original error text.
    const FileStatus there = fs.linkStatus(Path(file));
    if (!there.exists() && there.error == ENOENT) return fail("there is no installation manifest " + file);
    if (there.kind == FileKind::SymbolicLink) return fail(file + " is a symbolic link, not an installation manifest");
    return fail("the installation manifest " + file + " cannot be read: " + e.what());
  }
  std::string why;
  std::optional<InstallManifest> m = InstallManifest::parse(text, &why);
  // The parser's line-numbered reason is kept inside the message.
  if (!m) return fail("the installation manifest " + file + " is damaged (" + why + ")");
  return m;
}

}  // namespace tesmo::setup
