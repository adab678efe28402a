#pragma once
// The volume reader: recreates a directory tree from a series of volumes
// (format in volume_format.h), and walks a distribution to list or verify
// it without writing anything.
//
// Names read from a volume are hostile input. Nothing is ever created or
// written outside the target directory: names are checked with
// entryNameProblem, every entry is created relative to its parent
// directory's open handle, and an existing target entry that is a
// symbolic link is refused instead of followed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "install/volumes/volume_stream.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace tesmo::volumes {

// A distribution that cannot be read on: a damaged or missing volume, or a
// refused entry. The text names the volume.
class VolumeError : public AppError {
 public:
  using AppError::AppError;
};

// State of one reading.
struct DeployContext {
  explicit DeployContext(VolumeStore& s, FileSystem& f = realFileSystem()) : store(&s), fs(&f) {}

  VolumeStore* store;
  // Where the tree is recreated.
  FileSystem* fs;
  // Path of volume `number` (2, 3, ...); see installVolumeNames and
  // seriesVolumeNames.
  std::function<std::string(int number)> volumeName;
  // Called once per file recreated, as its record is met (before its
  // content is read).
  std::function<void()> progressStep;
  // Called once a file is in place under its name (its whole content
  // written), and once a directory was made that did not exist before, with
  // the entry's path relative to the target ("/"-separated). An install
  // records these to know what it may remove later.
  std::function<void(const std::string& relativePath, bool directory)> entryPlaced;
  // Called between records and between the pieces of a file's content, so
  // that a window can stay responsive while a long distribution is read.
  std::function<void()> keepAlive;
  // Number of the volume being read, 1 for the first.
  int volumeNumber = 1;
  // Path of the volume being read, for messages.
  std::string currentVolumeName;
  // Files recreated so far.
  int filesCreated = 0;
};

// The installer's rule: volume n is "install.00n" in `sourceDirectory`,
// whatever the first volume was called.
std::function<std::string(int)> installVolumeNames(const std::string& sourceDirectory);
// The writer's rule: volume n is `firstVolume` with extension ".00n".
std::function<std::string(int)> seriesVolumeNames(const std::string& firstVolume);

// Reads records into directory `dir` until the directory's
// vrEndOfDirectory, following vrNextVolume markers at any depth by
// replacing `volume` with the next volume. Raises VolumeError when a volume
// is damaged (it ends inside a record, a name's length byte exceeds 39, a
// size is negative, a kind byte is unknown, directories nest deeper than
// kMaxDepth, the distribution ends inside a
// directory) or missing, or when an entry is refused; raises AppError when
// an entry cannot be created. Reading never goes on after an error.
void deployTree(std::unique_ptr<VolumeSource>& volume, const std::string& dir, DeployContext& ctx);

// How an unpacking or a walk ended.
struct UnpackResult {
  // True only when every record up to the final vrEndOfArchive was read and
  // every entry recreated.
  bool complete = false;
  // Why not, naming the damaged or missing volume or the refused entry.
  std::string message;
  int filesCreated = 0;
};

// Unpacks the distribution whose open volume 1 is `firstVolume` into
// `target`: sets `volumeNumber` to 1, runs deployTree, reads the final
// vrEndOfArchive, and closes whichever volume is current (`firstVolume` is
// null afterwards). Never raises for a damaged distribution; the result
// says whether it was complete. Files recreated before a failure stay.
UnpackResult unpackDistribution(std::unique_ptr<VolumeSource>& firstVolume, const std::string& target,
                                DeployContext& ctx);

// One entry of a distribution as a walk meets it.
struct ListedEntry {
  std::string path;  // joined with '/', relative to the distribution's root
  bool directory = false;
  int64_t size = 0;  // files only
  int volume = 1;    // the volume holding the entry's record
};

// Walks the whole distribution without writing anything, calling `visit`
// for each entry, and checks that it is well formed: everything
// deployTree checks, plus a vrEndOfArchive after the root's
// vrEndOfDirectory, no stray bytes after a vrNextVolume or after the
// vrEndOfArchive, no name twice in one directory, and no volume of the
// series after the last one read. The last two catch volumes that were
// swapped or copied over one another: the format numbers volumes only by
// their file names, so a set read in the wrong order can otherwise parse.
// Closes the current volume at the end.
UnpackResult walkDistribution(std::unique_ptr<VolumeSource>& firstVolume, DeployContext& ctx,
                              const std::function<void(const ListedEntry&)>& visit);

}  // namespace tesmo::volumes
