#pragma once
// The wire format of the IDE's DDE conversations over a local socket, and
// where their sockets live. Plain C++ without Qt, shared by the server, the
// client and the fuzzer.
//
// One connection carries one request and its answer; then the server closes
// it. Every message, request or answer, is one frame:
//
//   offset 0  4 bytes  magic "TDDE"
//   offset 4  1 byte   kind
//   offset 5  4 bytes  payload length N, little-endian, at most kMaxPayload
//   offset 9  N bytes  payload
//
// Requests (client to server):
//   'E' execute  payload = the macro text, bytes as the client has them
//                (paths in the file system's encoding), no zero byte
//   'R' request  payload = the item's name, no zero byte
// Answers (server to client):
//   'A' processed  payload "processed"; the macro was accepted and is run
//                  by the server after the answer was sent
//   'D' data       payload = the item's text
//   'N' no data    empty payload; the conversation has no such item
//
// A request frame with another magic or kind, a length above kMaxPayload,
// a zero byte in its payload, or bytes after its end is malformed: the
// server closes the connection without an answer. A client that sends
// nothing complete within the server's time limit is dropped the same way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesmo::dde {

inline constexpr char kMagic[4] = {'T', 'D', 'D', 'E'};
inline constexpr size_t kHeaderSize = 9;
// Large enough for any macro the shell sends (a keyword and one path).
inline constexpr size_t kMaxPayload = 64 * 1024;

enum class Kind : char {
  Execute = 'E',
  Request = 'R',
  Processed = 'A',
  Data = 'D',
  NoData = 'N',
};

struct Frame {
  Kind kind = Kind::Execute;
  std::string payload;
};

enum class ParseStatus {
  Incomplete,  // a valid beginning; more bytes are needed
  Complete,    // exactly one whole frame
  Malformed,   // can never become a valid frame
};

struct ParseResult {
  ParseStatus status = ParseStatus::Incomplete;
  Frame frame;  // set when Complete
};

// Parses what a client has sent so far as one request ('E' or 'R').
ParseResult parseRequest(std::string_view bytes);
// Parses what a server has sent so far as one answer ('A', 'D' or 'N').
ParseResult parseAnswer(std::string_view bytes);

// The bytes of one frame. REQUIRES: payload.size() <= kMaxPayload.
std::string encodeFrame(Kind kind, std::string_view payload);

// The text of the answer to an execute.
inline constexpr std::string_view kProcessed = "processed";

// The socket's file name for a service and topic: both lower-cased (the
// names are compared without regard to case), joined by "-". Only ASCII
// letters, digits, '_', '-' and '.' are allowed in either name, neither may
// be empty, begin with '.' or be longer than kMaxNameLength, so a name never
// leads outside the socket directory; nullopt otherwise.
inline constexpr size_t kMaxNameLength = 40;
std::optional<std::string> socketName(std::string_view service, std::string_view topic);

// The directory that holds the user's DDE sockets: $TESMO_DDE_DIR when set
// (tests use it), else "tesmo-dde" in $XDG_RUNTIME_DIR, else
// "/tmp/tesmo-dde-<uid>".
std::string socketDirectory();

// Creates the directory (mode 0700) when missing and checks that it is a
// real directory, not a symbolic link, owned by this user and closed to
// everybody else. Returns an empty string when it is fit, else the reason.
std::string prepareSocketDirectory(const std::string& dir);

}  // namespace tesmo::dde
