// The install command (the Install! button) and its single-file copy.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "install/ui/destination.h"
#include "install/ui/install_forms.h"
#include "install/setup/group_commands.h"
#include "install/setup/registry_entries.h"
#include "install/volumes/volume_reader.h"
#include "install/setup/install_manifest.h"
#include "platform/io_error.h"
#include "platform/qt_path.h"
#include "platform/registry.h"
#include "platform/spawn.h"

namespace tesmo::install {

namespace {

// The package's program files, relative to the destination. Volumes carry
// no attributes, so the install marks these executable once they are in
// place; every other installed file keeps the mode its creation gave it.
const char* const kProgramFiles[] = {"install", "tesmoide", "TMC", "TMX", "tesmodde", "farctl", "extra/snd2wav"};

QString withSeparator(QString dir) {
  if (!dir.endsWith('/')) dir += '/';
  return dir;
}

// Lets the windows paint (the progress window above all) while the
// install command works, without taking user input, which waits until the
// command is done. The command runs on the window thread because its steps
// show modal boxes as they go.
void keepWindowsAlive() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The check before anything is created: the volumes the installer needs
// are there, and the whole distribution reads through (the same check as
// tesmovol verify), so a missing, damaged, reordered or copied volume
// leaves the destination untouched. Returns the number of files, or
// nullopt after telling the user what is wrong.
std::optional<int> checkDistribution(const QString& sourceDirectory, FileSystem& fs) {
  volumes::FileVolumeStore store(fs);
  volumes::DeployContext ctx(store, fs);
  ctx.volumeName = volumes::installVolumeNames(sourceDirectory.toStdString());
  ctx.currentVolumeName = ctx.volumeName(1);
  ctx.keepAlive = keepWindowsAlive;
  std::unique_ptr<volumes::VolumeSource> volume = store.open(ctx.volumeName(1));
  if (!volume || !fs.status(Path(ctx.volumeName(2))).exists() || !fs.status(Path(ctx.volumeName(3))).exists()) {
    showMessage("some of the distribution files are missing");
    return std::nullopt;
  }
  int files = 0;
  const volumes::UnpackResult checked = volumes::walkDistribution(volume, ctx, [&](const volumes::ListedEntry& e) {
    if (!e.directory) ++files;
  });
  if (!checked.complete) {
    showError("The distribution cannot be installed, nothing was installed: " +
              QString::fromStdString(checked.message));
    return std::nullopt;
  }
  return files;
}

}  // namespace

bool TForm1::copyOneFile(const QString& sourceDirectory, const QString& destinationDirectory,
                         const QString& fileName) {
  FileSystem& fs = *env_.fileSystem;
  const QString source = withSeparator(sourceDirectory) + fileName;
  const Path target = toPath(withSeparator(destinationDirectory) + fileName);

  std::unique_ptr<ReadableFile> in;
  try {
    in = fs.openForReading(toPath(source));
  } catch (const IoError&) {
    showError("Errore nella lettura di " + source);
    return false;
  }
  // Installing from the destination itself: the file is already in place.
  // Only the entry itself counts: a link there is replaced like any file.
  {
    const FileStatus si = in->status();
    const FileStatus st = fs.linkStatus(target);
    if (si.exists() && st.exists() && si.device == st.device && si.inode == st.inode) return true;
  }
  // The copy goes into a new file beside the target, which takes the
  // target's place only once it is whole: an existing file (or whatever a
  // link there points to) is never written through, and a failed copy
  // leaves it as it was.
  std::unique_ptr<PendingFile> out;
  try {
    out = fs.openDirectory(target.parent())->replaceFile(target.fileName(), 0666, false);
  } catch (const IoError&) {
    showError("Errore nella scrittura di " + source);
    return false;
  }
  std::vector<char> buffer(32000);
  for (;;) {
    size_t n = 0;
    try {
      n = in->read(buffer.data(), buffer.size());
    } catch (const IoError&) {
      showError("Errore nella lettura di " + source);
      return false;
    }
    if (n == 0) break;
    try {
      out->write(buffer.data(), n);
    } catch (const IoError&) {
      showError("Errore nella scrittura di " + source);
      return false;
    }
  }
  try {
    out->commit();
  } catch (const IoError&) {
    showError("Errore nella scrittura di " + source);
    return false;
  }
  return true;
}

void TForm1::makeProgramsExecutable(const QString& destinationPath) {
  FileSystem& fs = *env_.fileSystem;
  for (const char* name : kProgramFiles) {
    const Path path = toPath(destinationPath + name);
    const FileStatus st = fs.linkStatus(path);
    if (!st.isRegular()) continue;
    // Execute permission wherever there is read permission.
    const uint32_t exec = (st.mode & 0400 ? 0100 : 0) | (st.mode & 0040 ? 0010 : 0) | (st.mode & 0004 ? 0001 : 0);
    try {
      fs.setMode(path, st.mode | exec);
    } catch (const IoError&) {
      // As before: a mode that cannot be set is left as it is.
    }
  }
}

void TForm1::installGroup(const QString& destinationPath) {
  const auto info = [](const std::string& text) { showInformation(QString::fromStdString(text)); };
  setup::createGroup(DdeClient, Edit1->text().toStdString(), info);
  for (const setup::GroupItem& item : setup::installItems(destinationPath.toStdString()))
    setup::addProgram(DdeClient, item.caption, item.commandLine, info);
}

void TForm1::writeRegistryEntries(const QString& destinationPath) {
  RegistryStore store(RegistryStore::defaultPath(), *env_.fileSystem);
  TRegistry reg(store);
  setup::writeRegistryEntries(reg, destinationPath.toStdString(),
                              [](const std::string& text) { showMessage(QString::fromStdString(text)); });
}

void TForm1::publishFileClasses(const QString& destinationPath) {
  if (!env_.publishFileClasses) return;
  QStringList failures;
  for (const std::string& f : env_.publishFileClasses(destinationPath.toStdString()))
    failures << QString::fromStdString(f);
  if (!failures.isEmpty()) showMessage(failures.join('\n'));
}

void TForm1::endInstall(GatheredMessages& gathered) {
  const std::vector<GatheredMessages::Shown> shown = gathered.take();
  if (shown.empty()) {
    showInformation("Thanks for installing TESMO 1.16 ! Please refer to the TESMO REFERENCE help file to start working");
  } else if (shown.size() == 1) {
    // One failure: its own box, as the step shows it.
    switch (shown[0].kind) {
      case GatheredMessages::Kind::Message: showMessage(shown[0].text); break;
      case GatheredMessages::Kind::Information: showInformation(shown[0].text); break;
      case GatheredMessages::Kind::Error: showError(shown[0].text); break;
    }
  } else {
    QString text = "TESMO 1.16 was not installed completely. These steps failed:";
    for (const GatheredMessages::Shown& s : shown) text += "\n- " + s.text;
    showError(text);
  }
  Terminate();
}

void TForm1::BitBtn1Click() {
  QString refusal;
  const QString destination = installDestination(DestDir->text(), env_.homeDirectory, &refusal);
  if (destination.isEmpty()) {
    // Nothing done yet: the user may type the destination again.
    showMessage(refusal);
    return;
  }
  Form3->show();
  keepWindowsAlive();
  const auto previousWaitHook = setWaitHook(keepWindowsAlive);
  struct RestoreWaitHook {
    std::function<void()> hook;
    ~RestoreWaitHook() { setWaitHook(std::move(hook)); }
  } restoreWaitHook{previousWaitHook};

  const QString sourceDirectory = withSeparator(SouDir->text());
  const QString destinationPath = withSeparator(destination);
  // D: the destination path without its final separator ("/" stays "/").
  const QString d = destinationPath.size() > 1 ? destinationPath.chopped(1) : destinationPath;

  FileSystem& fs = *env_.fileSystem;
  const FileStatus existing = fs.status(toPath(d));
  if (existing.exists() && !existing.isDirectory()) {
    showMessage("There is a file named " + d + " Please remove it and start the installer again");
    Terminate();
    return;
  }

  const std::optional<int> files = checkDistribution(sourceDirectory, fs);
  if (!files) {
    Terminate();
    return;
  }
  Form3->ProgressBar1->setRange(0, std::max(*files, 1));
  Form3->ProgressBar1->setValue(0);

  // From here on every step's failure is gathered and reported at the end,
  // and any failure means the install is not thanked for.
  GatheredMessages gathered;
  if (!existing.isDirectory()) {
    try {
      fs.makeDirectories(toPath(d));
    } catch (const IoError&) {
      // Told below.
    }
  }
  if (!fs.status(toPath(d)).isDirectory()) showMessage("Coulnt create the directory..");

  std::optional<setup::InstallManifest> manifest;
  try {
    manifest = setup::InstallManifest::start(d.toStdString(), fs);
    if (!existing.isDirectory()) manifest->recordDestinationCreated();
  } catch (const std::exception& e) {
    showError(QString::fromStdString(e.what()));
  }
  const auto record = [&](const std::string& rel, bool dir) {
    if (!manifest) return;
    try {
      if (dir) manifest->recordDirectory(rel);
      else manifest->recordFile(rel);
    } catch (const std::exception& e) {
      showError(QString::fromStdString(e.what()));
    }
  };
  if (copyOneFile(sourceDirectory, destinationPath, "install")) record("install", false);
  if (copyOneFile(sourceDirectory, destinationPath, "readme.doc")) record("readme.doc", false);

  volumes::FileVolumeStore store(fs);
  volumes::DeployContext ctx(store, fs);
  ctx.volumeName = volumes::installVolumeNames(sourceDirectory.toStdString());
  ctx.currentVolumeName = ctx.volumeName(1);
  ctx.keepAlive = keepWindowsAlive;
  ctx.entryPlaced = record;
  ctx.progressStep = [this] {
    Form3->ProgressBar1->setValue(Form3->ProgressBar1->value() + 1);
    keepWindowsAlive();
  };
  std::unique_ptr<volumes::VolumeSource> volume = store.open(ctx.volumeName(1));
  const volumes::UnpackResult unpacked = volumes::unpackDistribution(volume, destinationPath.toStdString(), ctx);
  makeProgramsExecutable(destinationPath);
  if (!unpacked.complete) {
    // A damaged or incomplete distribution is no installation: say what is
    // wrong, and register nothing for it.
    showError("The distribution could not be installed completely: " + QString::fromStdString(unpacked.message));
    endInstall(gathered);
    return;
  }
  if (*files == 0) Form3->ProgressBar1->setValue(1);
  keepWindowsAlive();

  // The desktop publication installs the IDE's icon, which the group's
  // menu item then shows: it goes first.
  publishFileClasses(destinationPath);
  installGroup(destinationPath);
  try {
    writeRegistryEntries(destinationPath);
  } catch (const std::exception& e) {
    // A value that could not be written: the remaining entries are not
    // written either.
    showError(QString::fromStdString(e.what()));
  }
  endInstall(gathered);
}

}  // namespace tesmo::install
