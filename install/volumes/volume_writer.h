#pragma once
// The volume writer: packs a directory tree into a numbered series of
// volumes (format in volume_format.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "install/volumes/volume_stream.h"
#include "platform/file_system.h"

namespace tesmo::volumes {

// State of one packing. `volumeNumber` and `volumeBytes` keep their roles
// across the recursion; the packing procedure resets them.
struct PackContext {
  explicit PackContext(VolumeStore& s, FileSystem& f = realFileSystem()) : store(&s), fs(&f) {}

  VolumeStore* store;
  // Where the tree is read.
  FileSystem* fs;
  // Name of volume 1; the next volumes' names derive from it.
  std::string firstVolumeName;
  // The size limit in kilobytes as text, converted after every file record
  // (sizeLimitBytes). The installer passes its hidden limit edit's text.
  std::string sizeLimitText = "500";
  // Number of the volume being written, 1 for the first.
  int volumeNumber = 1;
  // Total of the size fields of the file records in the current volume.
  int64_t volumeBytes = 0;
  // Every volume created by this packing, in order.
  std::vector<std::string> volumeNames;
  // Files holding this packing's volumes, never packed into themselves.
  std::set<std::pair<uint64_t, uint64_t>> volumeFiles;
  // Entries are packed in the order the directory listing returns them;
  // tests that need a fixed order rearrange the names of each listing here.
  std::function<void(std::vector<std::string>& names)> arrangeListing;
};

// Appends the tree body of directory `dir` to the current volume, its
// closing vrEndOfDirectory included. After every file record whose size
// brings `volumeBytes` above the limit (strictly), it ends the volume with
// vrNextVolume, creates the next one and replaces `volume` with it, so the
// caller always holds the current volume.
//
// Directories are packed as directories and regular files as files,
// whatever their permissions. Raises AppError naming the entry, and leaves
// no partial record behind, when an entry cannot be carried:
//  - a name the format cannot hold (entryNameProblem), never shortened,
//    since a shortened name would install a wrong file;
//  - a symbolic link, device, pipe or socket, which a distribution has no
//    record for (packing a link's target instead would duplicate or escape
//    the tree);
//  - a directory nested more than kMaxDepth levels below the root;
//  - a file of 2 GiB or more (the size field is 32-bit signed);
//  - an entry that cannot be opened or read in full, or whose size changes
//    while it is copied.
// Raises ConversionError when the limit text is not a whole number (at the
// first file record, which stays written), CreateFileError when the next
// volume cannot be created (the current volume then ends after its last
// whole record), and IoError when a volume cannot be written.
void saveTree(std::unique_ptr<VolumeSink>& volume, const std::string& dir, PackContext& ctx);

// Packs the tree under `root` into volumes. Volume 1 is `chosenName` with
// its extension replaced by ".001"; the distribution ends with
// vrEndOfArchive in the volume current at the end. Resets `volumeNumber`
// and `volumeBytes`, fills `volumeNames`. Raises AppError when `root`
// cannot be listed (before any volume is created), CreateFileError when
// volume 1 cannot be created, and whatever saveTree raises; the volumes
// written so far are then closed and stay as they are.
void packDistribution(const std::string& root, const std::string& chosenName, PackContext& ctx);

}  // namespace tesmo::volumes
