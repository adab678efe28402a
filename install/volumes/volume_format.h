#pragma once
// The byte format of distribution volumes, shared by the writer
// (volume_writer.h) and the reader (volume_reader.h).
//
// A distribution is one byte stream cut into numbered volume files. The
// stream is a sequence of records, each starting with one kind byte:
//
//   vrFile            kind 0x00, name field (40), size (4), content (size)
//   vrDirectory       kind 0x10, name field (40), then the directory's own
//                     records, closed by its vrEndOfDirectory
//   vrNextVolume      kind 0xFA; the stream goes on in the next volume
//   vrEndOfDirectory  kind 0xFE; closes the current directory
//   vrEndOfArchive    kind 0xFF; ends the distribution
//
//   distribution   = tree body, vrEndOfArchive
//   tree body      = { file record | directory record | vrNextVolume }, vrEndOfDirectory
//   directory rec. = vrDirectory, name field, tree body
//
// A cut between volumes lies only between two records. There is no header,
// signature, checksum, time stamp or attribute: names, sizes, contents and
// nesting only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.h"

namespace tesmo::volumes {

// Record kind bytes.
enum RecordKind : uint8_t {
  vrFile = 0x00,
  vrDirectory = 0x10,
  vrNextVolume = 0xFA,
  vrEndOfDirectory = 0xFE,
  vrEndOfArchive = 0xFF,
};

// Name field: byte 0 is the name's length L, bytes 1..L the entry's own
// name (no path) as raw 8-bit bytes, the rest is padding that readers
// ignore. Writers fill the padding with zeros so that volumes are
// reproducible.
inline constexpr size_t kNameFieldSize = 40;
inline constexpr size_t kMaxNameLength = kNameFieldSize - 1;  // 39
// Size field: 32-bit signed little-endian count of content bytes.
inline constexpr size_t kSizeFieldSize = 4;
inline constexpr int64_t kMaxFileSize = INT32_MAX;
// Header of a file record: kind byte, name field, size field.
inline constexpr size_t kFileHeaderSize = 1 + kNameFieldSize + kSizeFieldSize;
// Deepest nesting of directories in a distribution, the root being depth
// 0. It bounds the reader's recursion, open directories and path lengths
// on hostile input; the writer refuses deeper trees so that whatever it
// writes the reader accepts.
inline constexpr int kMaxDepth = 128;
// Contents historically moved in pieces of 1000 bytes. That is a transfer
// size, not a property of the bytes: the stream carries a file's content in
// one run of `size` bytes whatever piece size copies it, so both sides move
// larger pieces for speed and the volumes stay byte-identical.
inline constexpr size_t kTransferPiece = 1000;

// The extension of volume `number` (1-based): ".00" followed by the number
// in decimal without leading zeros, so ".001" ... ".009", ".0010", ".0011".
std::string volumeExtension(int number);

// `path` with the extension of its last component replaced by
// volumeExtension(number); a name without extension gets it appended.
// "dist/install.001", 10 -> "dist/install.0010"; "out/pkg" , 1 -> "out/pkg.001".
std::string volumeFileName(const std::string& path, int number);

// Why `name` cannot be an entry of a distribution, or nullopt when it can.
// Refused: the empty name, "." and "..", names longer than kMaxNameLength
// bytes, and names holding a path separator ('/' or '\\', so that a
// distribution means the same on every platform) or a zero byte. Writer
// and reader apply the same rule, so whatever one writes the other accepts.
std::optional<std::string> entryNameProblem(std::string_view name);

// The runtime's conversion error: a text that should be a whole number is
// not one. Its text is "'<text>' is not a valid integer value".
class ConversionError : public AppError {
 public:
  explicit ConversionError(const std::string& text)
      : AppError("'" + text + "' is not a valid integer value") {}
};

// The volume size limit in kilobytes, given as text (the installer's
// hidden limit edit holds "500"). A whole number is optional blanks, an
// optional sign and decimal digits that fit a 32-bit signed integer.
// Returns the limit in bytes (number * 1024). Raises ConversionError for anything
// else.
int64_t sizeLimitBytes(const std::string& kilobytesText);

}  // namespace tesmo::volumes
