/*
 * Implements frame parsing and encoding, socket naming and the socket directory checks. parse
 * serves both parseRequest and parseAnswer, which differ only in the kind bytes they allow. It
 * reads a buffer that grows as bytes arrive and reports Incomplete, Complete or Malformed, so
 * callers run it again after each read. socketName checks and lower-cases both names through
 * lowerName before joining them. prepareSocketDirectory creates or checks the directory that
 * socketDirectory picks from the environment.
 */
#include "platform/dde_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/le_codec.h"

namespace tesmo::dde {

namespace {

bool isRequestKind(char k) { return k == char(Kind::Execute) || k == char(Kind::Request); }
bool isAnswerKind(char k) {
  return k == char(Kind::Processed) || k == char(Kind::Data) || k == char(Kind::NoData);
}

ParseResult parse(std::string_view bytes, bool (*kindAllowed)(char)) {
  ParseResult r;
  if (bytes.empty()) return r;
  // Each byte that has arrived is checked at once, so garbage is refused
  // without waiting for a whole header.
  const size_t magicSeen = std::min(bytes.size(), sizeof kMagic);
  // Only the part of the magic that has arrived is compared: "TD" passes and stays Incomplete,
  // while "TX" is Malformed at once.
  if (std::memcmp(bytes.data(), kMagic, magicSeen) != 0) {
    r.status = ParseStatus::Malformed;
    return r;
  }
  if (bytes.size() > 4 && !kindAllowed(bytes[4])) {
    r.status = ParseStatus::Malformed;
    return r;
  }
  if (bytes.size() < kHeaderSize) return r;
  const auto* u = reinterpret_cast<const uint8_t*>(bytes.data());
  // The 4-byte length at offset 5 is read as signed and cast to unsigned, so any value above
  // kMaxPayload is refused before the payload is touched.
  const uint32_t length = static_cast<uint32_t>(le::getI32(std::span<const uint8_t>(u, kHeaderSize), 5));
  if (length > kMaxPayload) {
    r.status = ParseStatus::Malformed;
    return r;
  }
  // substr clamps to the bytes present, so a zero byte in a partial payload is refused before the
  // rest arrives.
  const std::string_view payload = bytes.substr(kHeaderSize, length);
  if (payload.find('\0') != std::string_view::npos) {
    r.status = ParseStatus::Malformed;
    return r;
  }
  if (bytes.size() < kHeaderSize + length) return r;
  // One connection carries one frame, so any byte past its end makes the buffer Malformed instead
  // of starting a next frame.
  if (bytes.size() > kHeaderSize + length) {
    r.status = ParseStatus::Malformed;
    return r;
  }
  r.status = ParseStatus::Complete;
  r.frame.kind = static_cast<Kind>(bytes[4]);
  r.frame.payload = std::string(payload);
  return r;
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.';
}

std::optional<std::string> lowerName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || name[0] == '.') return std::nullopt;
  std::string out;
  for (char c : name) {
    if (!isNameChar(c)) return std::nullopt;
    // Names are folded to small letters, so "TesmoIDE" becomes "tesmoide"; a character such as '/'
    // returns nullopt at once.
    out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

ParseResult parseRequest(std::string_view bytes) { return parse(bytes, isRequestKind); }
ParseResult parseAnswer(std::string_view bytes) { return parse(bytes, isAnswerKind); }

std::string encodeFrame(Kind kind, std::string_view payload) {
  std::string out(kHeaderSize, '\0');
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  out[4] = char(kind);
  auto* u = reinterpret_cast<uint8_t*>(out.data());
  // The length goes into the header at offset 5; any payload within kMaxPayload fits in the signed
  // 32-bit field.
  le::putI32(std::span<uint8_t>(u, kHeaderSize), 5, static_cast<int32_t>(payload.size()));
  out.append(payload);
  return out;
}

std::optional<std::string> socketName(std::string_view service, std::string_view topic) {
  auto s = lowerName(service);
  auto t = lowerName(topic);
  if (!s || !t) return std::nullopt;
  // Service "TesmoIDE" and topic "System" give "tesmoide-system".
  return *s + "-" + *t;
}

std::string socketDirectory() {
  // A variable that is set but empty counts as unset.
  if (const char* dir = std::getenv("TESMO_DDE_DIR"); dir && *dir) return dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::string(run) + "/tesmo-dde";
  return "/tmp/tesmo-dde-" + std::to_string(::getuid());
}

std::string prepareSocketDirectory(const std::string& dir) {
  // A missing directory is made closed; one that exists must already be, so
  // that nobody else can have placed a socket or a link in it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + dir + ": " + std::strerror(errno);
  struct stat st {};
  // lstat is used instead of stat, so a symbolic link at dir is seen as a link and fails the
  // S_ISDIR test.
  if (::lstat(dir.c_str(), &st) != 0) return "cannot examine " + dir + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return dir + " is not a directory";
  if (st.st_uid != ::getuid()) return dir + " belongs to another user";
  // 077 masks every group and other permission bit: mode 0755 leaves 055 and is refused, while
  // 0700 leaves 0.
  if ((st.st_mode & 077) != 0) return dir + " is open to other users";
  return {};
}

}  // namespace tesmo::dde
