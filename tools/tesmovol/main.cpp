// tesmovol: packs a directory tree into distribution volumes, unpacks,
// lists and verifies them. It is how a release's volumes are built from a
// script; the installer reads the same volumes.


#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "install/volumes/volume_format.h"
#include "install/volumes/volume_reader.h"
#include "install/volumes/volume_writer.h"
#include "platform/file_system.h"

using namespace tesmo;
using namespace tesmo::volumes;

namespace {

// Exit status for a failed command or a damaged or incomplete distribution, as the usage text
// promises.
constexpr int kFailure = 1;
// Exit status for every usage error; usage() returns it, so a command can return usage(...)
// directly.
constexpr int kUsage = 2;

// Printed to stderr on a usage error and to stdout (exit 0) for -h, --help or help.
const char* const kUsageText =
    "usage: tesmovol pack [--limit KB] <directory> <first-volume>\n"
    "       tesmovol unpack <first-volume> <target-directory>\n"
    "       tesmovol list <first-volume>\n"
    "       tesmovol verify <first-volume>\n"
    "\n"
    "pack    packs the tree under <directory> into volumes. The first volume is\n"
    "        <first-volume> with its extension replaced by .001; the next are .002,\n"
    "        ... .009, .0010, ... A volume ends after the file that takes it over\n"
    "        the limit of KB kilobytes (default 500). Directories and regular\n"
    "        files are packed; a symbolic link, device, pipe or socket, a name\n"
    "        longer than 39 bytes and a file of 2 GiB or more fail the packing.\n"
    "        A volume of the series left beside the new ones by an earlier\n"
    "        packing fails it too: the installer would refuse the set.\n"
    "unpack  checks the whole set as verify does, then recreates the tree in\n"
    "        <target-directory>, replacing files of the same names and leaving\n"
    "        others alone. The next volumes are looked for beside the first,\n"
    "        named like it (.002, .003, ...).\n"
    "list    shows each entry with its volume and size, without unpacking.\n"
    "verify  checks that the distribution is complete and well formed (no\n"
    "        volume missing, damaged, out of order or left over), and that the\n"
    "        installer can take it: it opens install.001, install.002, ... and\n"
    "        needs install.002 and install.003.\n"
    "\n"
    "Exit status: 0 on success, 1 when a command fails or a distribution is\n"
    "damaged or incomplete, 2 on a usage error.\n";

// With a null `problem` only the usage text is printed; main passes null when no command is given.
int usage(const char* problem) {
  if (problem) std::fprintf(stderr, "tesmovol: %s\n", problem);
  std::fputs(kUsageText, stderr);
  return kUsage;
}

// Accepts both "--limit KB" and "--limit=KB", anywhere among the operands; the last one given
// wins.
int pack(const std::vector<std::string>& args, tesmo::FileSystem& fs) {
  std::string limit = "500";
  std::vector<std::string> operands;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--limit") {
      // "--limit" as the last argument has no value to take.
      if (i + 1 == args.size()) return usage("--limit needs a number of kilobytes");
      limit = args[++i];
    } else if (args[i].rfind("--limit=", 0) == 0) {
      limit = args[i].substr(8);
    } else {
      // Any other argument, including an unknown option, counts as an operand, so a stray option
      // fails the count check below.
      operands.push_back(args[i]);
    }
  }
  // The operand count is checked before the limit, so a bad count is reported even when the limit
  // is bad too.
  if (operands.size() != 2) return usage("pack needs a directory and a first-volume name");
  try {
    // Called only to reject a malformed limit (such as "5k") as a usage error before anything is
    // written; its result is not used here.
    sizeLimitBytes(limit);
  } catch (const ConversionError& e) {
    return usage(e.what());
  }
  FileVolumeStore store(fs);
  PackContext ctx(store, fs);
  ctx.sizeLimitText = limit;
  try {
    packDistribution(operands[0], operands[1], ctx);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tesmovol: %s\n", e.what());
    return kFailure;
  }
  // The names are printed before the left-over check, so they appear on stdout even when the run
  // then exits with status 1.
  for (const auto& name : ctx.volumeNames) std::printf("%s\n", name.c_str());
  // A volume of the same series after the last one written is left from an
  // earlier packing; the reader would take the set for reordered.
  if (ctx.volumeNames.empty()) return 0;
  // With 3 volumes written this names the fourth of the series (install.004 beside install.001);
  // only that one name is checked.
  const std::string stale = volumeFileName(ctx.volumeNames.front(), int(ctx.volumeNames.size()) + 1);
  if (fs.linkStatus(tesmo::Path(stale)).exists()) {
    std::fprintf(stderr, "tesmovol: %s is left from an earlier packing; remove it, the set is refused while it is there\n",
                 stale.c_str());
    return kFailure;
  }
  return 0;
}

// Runs `walk` over the distribution whose first volume is `first`.
template <typename Walk>
int withFirstVolume(const std::string& first, tesmo::FileSystem& fs, Walk walk) {
  FileVolumeStore store(fs);
  DeployContext ctx(store, fs);
  // The context gets the series' naming from the first volume, so later volumes are looked for
  // beside it.
  ctx.volumeName = seriesVolumeNames(first);
  ctx.currentVolumeName = first;
  // A null source means the first volume could not be opened; that is reported as an open error
  // with status 1.
  std::unique_ptr<VolumeSource> volume = store.open(first);
  if (!volume) {
    std::fprintf(stderr, "tesmovol: %s\n", OpenFileError(first).what());
    return kFailure;
  }
  // `walk` takes the source by reference and may replace it, as unpack does when it reopens the
  // first volume.
  const UnpackResult result = walk(volume, ctx);
  // Any incomplete result becomes status 1, with its message on stderr.
  if (!result.complete) {
    std::fprintf(stderr, "tesmovol: %s\n", result.message.c_str());
    return kFailure;
  }
  return 0;
}

// What keeps the installer from taking a complete set of `volumes` volumes
// whose first is `first`: it opens the volumes by the names install.001,
// install.002, ... in its own directory and refuses to start without
// install.002 and install.003.
UnpackResult installerProblem(const std::string& first, int volumes) {
  UnpackResult r;
  // Only '/' is taken as a separator; the directory part is dropped so "release/install.001" is
  // judged as "install.001".
  const size_t slash = first.find_last_of('/');
  const std::string base = slash == std::string::npos ? first : first.substr(slash + 1);
  // The first check decides: a wrongly named set is reported by name whatever its volume count.
  if (base != "install" + volumeExtension(1))
    r.message = "the installer cannot take this set: it opens install.001, install.002, ..., not " + base;
  else if (volumes < 3)
    r.message = "the installer cannot take this set: it needs install.002 and install.003, and the set has " +
                std::to_string(volumes) + (volumes == 1 ? " volume" : " volumes") +
                "; pack it with a smaller --limit";
  // A result counts as complete exactly when neither problem was found.
  r.complete = r.message.empty();
  return r;
}

int unpack(const std::vector<std::string>& args, tesmo::FileSystem& fs) {
  // Exactly two operands: the first volume and the target directory.
  if (args.size() != 2) return usage("unpack needs a first volume and a target directory");
  return withFirstVolume(args[0], fs, [&](std::unique_ptr<VolumeSource>& volume, DeployContext& ctx) {
    // Nothing is written from a set that is not whole.
    UnpackResult r = walkDistribution(volume, ctx, nullptr);
    if (!r.complete) {
      r.message += "; nothing was unpacked";
      return r;
    }
    // The check pass left the context past volume 1, so the name and the source are reset to the
    // first volume before unpacking.
    ctx.currentVolumeName = args[0];
    volume = ctx.store->open(args[0]);
    r = unpackDistribution(volume, args[1], ctx);
    // The count line is printed even when the unpack stops early; the status then comes from `r`.
    std::printf("%d files unpacked from %d volumes%s\n", r.filesCreated, ctx.volumeNumber,
                r.complete ? "" : "; the distribution is incomplete");
    return r;
  });
}

// Takes exactly one operand, the first volume.
int list(const std::vector<std::string>& args, tesmo::FileSystem& fs) {
  if (args.size() != 1) return usage("list needs a first volume");
  return withFirstVolume(args[0], fs, [](std::unique_ptr<VolumeSource>& volume, DeployContext& ctx) {
    // Column header; widths match the rows below (volume left-aligned in 7, size right-aligned in
    // 12).
    std::printf("%-7s %12s  %s\n", "volume", "size", "entry");
    return walkDistribution(volume, ctx, [](const ListedEntry& e) {
      // Directories show "-" for size and a trailing '/', so they can be told from empty files.
      if (e.directory)
        std::printf("%-7d %12s  %s/\n", e.volume, "-", e.path.c_str());
      else
        std::printf("%-7d %12lld  %s\n", e.volume, static_cast<long long>(e.size), e.path.c_str());
    });
  });
}

int verify(const std::vector<std::string>& args, tesmo::FileSystem& fs) {
  if (args.size() != 1) return usage("verify needs a first volume");
  return withFirstVolume(args[0], fs, [&](std::unique_ptr<VolumeSource>& volume, DeployContext& ctx) {
    // Totals summed from the listed entries; directories are counted apart from files and add no
    // bytes.
    long long files = 0, directories = 0, bytes = 0;
    const UnpackResult r = walkDistribution(volume, ctx, [&](const ListedEntry& e) {
      if (e.directory) {
        ++directories;
      } else {
        ++files;
        bytes += e.size;
      }
    });
    // A broken set stops here, so the summary is printed only for a complete set.
    if (!r.complete) return r;
    std::printf("complete: %lld files (%lld bytes), %lld directories in %d volumes\n", files, bytes, directories,
                ctx.volumeNumber);
    // Even a complete set fails with status 1 when the installer could not take it, after the
    // summary has been printed.
    return installerProblem(args[0], ctx.volumeNumber);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // No command at all: only the usage text, status 2.
  if (argc < 2) return usage(nullptr);
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  // Help goes to stdout with status 0, unlike a usage error.
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kUsageText, stdout);
    return 0;
  }
  // Every command works on the real file system.
  tesmo::FileSystem& fs = tesmo::realFileSystem();
  if (command == "pack") return pack(args, fs);
  if (command == "unpack") return unpack(args, fs);
  if (command == "list") return list(args, fs);
  if (command == "verify") return verify(args, fs);
  // Anything not matched above is a usage error naming the command.
  return usage(("unknown command \"" + command + "\"").c_str());
}
