/*
 * Keeps the text of each page with unsaved changes in a journal folder of its project, under the
 * user's state directory, and offers that text back later. track ties a page's document signals to
 * a single-shot timer. changed restarts that timer, and writeNow then writes the journal after
 * claim has marked the folder with this process id and the project path. discard and
 * removeFolderIfEmpty take the journal away, and the folder with its last journal.
 * offerForOpenedProject checks a folder's journals against their sources once a project is open,
 * while findAbandonedProject and offerAbandonedProject find at start-up the folders that other
 * IDEs left behind. Folders whose owner is a live sibling IDE are left alone.
 */
#include "ide/workspace/recovery.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <cerrno>

#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"
#include "ide/workspace/source_names.h"
#include "platform/command_guard.h"
#include "platform/file_system.h"
#include "platform/io_error.h"

namespace tesmo::ide {

namespace {
const char* const kProjectFile = "project";
const char* const kOwnerFile = "owner";

// The byte path comes from QFile::encodeName, the encoding that decodeName reverses when folders
// are listed.
Path native(const QString& path) { return Path(QFile::encodeName(path).toStdString()); }

// Creates every missing directory of `path`, each for this user only.
void makeDirectories(FileSystem& fs, const QString& path) {
  // Builds the path one component at a time from the root; for example "/h/u/s" makes "/h", then
  // "/h/u", then "/h/u/s". cleanPath drops "." and doubled slashes first.
  const QString clean = QDir::cleanPath(path);
  const QStringList parts = clean.split('/', Qt::SkipEmptyParts);
  QString at;
  for (const QString& part : parts) {
    at += "/" + part;
    try {
      fs.makeDirectory(native(at), 0700);
    } catch (const IoError&) {
      // A directory that already exists makes makeDirectory throw, and that is accepted. Anything
      // else at that path is rethrown. Only directories created here get mode 0700.
      if (!fs.status(native(at)).isDirectory()) throw;
    }
  }
}

// Any read failure, a missing file included, gives nullopt instead of an exception.
std::optional<QByteArray> readBytes(FileSystem& fs, const QString& path) {
  try {
    std::vector<uint8_t> b = fs.readWhole(native(path));
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
  } catch (const IoError&) {
    return std::nullopt;
  }
}

// A journal holds a page's text as a source file would, lines ended by
// CR LF, but in UTF-8, so that characters the source file's code page
// cannot store survive a crash too; they are still asked about when the
// recovered page is saved.
QByteArray journalBytes(QString text) {
  text.replace(QChar(QChar::ParagraphSeparator), QChar('\n'));
  text.replace(QChar('\n'), QStringLiteral("\r\n"));
  return text.toUtf8();
}
QByteArray journalText(const TRichEdit* editor) { return journalBytes(editor->document()->toRawText()); }
QString textFromJournal(const QByteArray& bytes) {
  // Undoes only the CR LF step; a lone CR stays as it is.
  return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void writeBytes(FileSystem& fs, const QString& path, const QByteArray& bytes) {
  fs.writeAtomic(native(path), bytes.constData(), size_t(bytes.size()));
}

// Modification time in nanoseconds, or -1 when the file is missing.
qint64 modifiedNs(FileSystem& fs, const QString& path) {
  const FileStatus st = fs.status(native(path));
  return st.exists() ? qint64(st.modified) : -1;
}

bool isDirectory(FileSystem& fs, const QString& path) { return fs.status(native(path)).isDirectory(); }

void removeFile(FileSystem& fs, const QString& path) { fs.tryRemove(native(path)); }

// The journals of a folder: its files "<NAME>.prg" whose name could be a
// page's. Anything else there is left alone.
QStringList journalNames(FileSystem& fs, const QString& folder) {
  QStringList out;
  std::vector<DirectoryEntry> entries;
  try {
    entries = fs.list(native(folder));
  } catch (const IoError&) {
    // A folder that cannot be listed counts as holding no journals.
    return out;
  }
  for (const DirectoryEntry& e : entries) {
    const QString f = QFile::decodeName(QByteArray::fromStdString(e.name));
    if (e.kind != FileKind::Regular || !f.endsWith(".prg")) continue;
    // Strips the 4-character ".prg"; for example "main.prg" gives "main". The "owner" and
    // "project" files have no suffix and are never taken for journals.
    const QString name = f.left(f.size() - 4);
    if (isUsableSourceName(name) && name.size() <= kMaxSourceNameLength) out << name;
  }
  return out;
}

qint64 ownerOf(FileSystem& fs, const QString& folder) {
  std::optional<QByteArray> b = readBytes(fs, folder + "/" + kOwnerFile);
  bool ok = false;
  // A missing, unreadable or non-numeric owner file gives 0, which matches no pid here and which
  // isLiveSibling rejects.
  const qint64 pid = b ? b->trimmed().toLongLong(&ok) : 0;
  return ok ? pid : 0;
}

// True when an IDE other than this one is alive and journals into `folder`.
bool heldByAnotherIde(FileSystem& fs, const QString& folder) {
  const qint64 pid = ownerOf(fs, folder);
  // This process's own folder never counts as held, even though its owner is alive.
  return pid != qint64(::getpid()) && isLiveSibling(pid);
}
}  // namespace

bool isLiveSibling(qint64 pid) {
  // Rejects values that pid_t cannot hold and values up to 0, because kill treats 0 and negative
  // pids as process groups.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 only probes the process. EPERM means it exists but belongs to someone else, so it
  // still counts as alive.
  if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
  static const QString self = QFileInfo("/proc/self/exe").symLinkTarget();
  const QString other = QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget();
  // The executable paths must match, so a pid reused by another program does not count. An
  // unreadable self path makes every answer false.
  return !self.isEmpty() && self == other;
}

RecoveryJournal::RecoveryJournal(TForm1* form) : QObject(form), form_(form) { setObjectName("RecoveryJournal"); }

FileSystem& RecoveryJournal::files() const { return form_->workspace().files(); }

QString RecoveryJournal::rootDirectory() {
  QString base = qEnvironmentVariable("XDG_STATE_HOME");
  // Only an absolute XDG_STATE_HOME is used; an empty or relative value falls back to
  // $HOME/.local/state.
  if (!base.startsWith('/')) base = qEnvironmentVariable("HOME") + "/.local/state";
  return base + "/tesmo/recovery";
}

QString RecoveryJournal::folderFor(const QString& projectPath) {
  // The path is made absolute and cleaned first, so "./p.tpj" and "/d/x/../p.tpj" lead to the same
  // 40-character hex folder name.
  const QByteArray key = QFile::encodeName(QDir::cleanPath(QFileInfo(projectPath).absoluteFilePath()));
  return rootDirectory() + "/" + QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
}

int RecoveryJournal::pageOf(TRichEdit* editor) const {
  for (int i = 0; i < form_->PageCount(); ++i)
    if (form_->Sources[i].Editor == editor) return i;
  return -1;
}

void RecoveryJournal::track(TRichEdit* editor) {
  // A second call does nothing, so the signals are never connected twice.
  if (journals_.contains(editor)) return;
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  journals_.insert(editor, Journal{timer, QString()});
  connect(timer, &QTimer::timeout, this, [this, editor] { writeNow(editor); });
  QTextDocument* doc = editor->document();
  connect(doc, &QTextDocument::contentsChanged, this, [this, editor] { changed(editor); });
  // The flag turns false on a save or on an undo back to the saved text, and the journal then goes
  // at once.
  connect(doc, &QTextDocument::modificationChanged, this, [this, editor](bool modified) {
    if (modified) changed(editor);
    else discard(editor);
  });
  connect(editor, &QObject::destroyed, this, [this, editor] {
    // A page closed, with or without saving: its journal is not needed.
    discard(editor);
    // The timer's parent is this object and not the editor, so it has to be deleted here.
    delete journals_.value(editor).timer;
    journals_.remove(editor);
  });
}

void RecoveryJournal::changed(TRichEdit* editor) {
  // Only while the text differs from the file; one restart per change.
  auto it = journals_.find(editor);
  if (it == journals_.end() || !editor->document()->isModified()) return;
  // Starting a running single-shot timer restarts it. A burst of typing is therefore written once,
  // delayMs after the last key.
  it->timer->start(delayMs);
}

void RecoveryJournal::writeNow(TRichEdit* editor) {
  auto it = journals_.find(editor);
  if (it == journals_.end()) return;
  // Stopped so that an explicit call is not followed by a second write from a pending timeout.
  it->timer->stop();
  const int page = pageOf(editor);
  // Nothing is written for a page that is no longer shown, for a project without a file name, or
  // for text that matches the file.
  if (page < 0 || form_->workspace().projectFileName().isEmpty() || !editor->document()->isModified()) return;
  const QString folder = folderFor(form_->workspace().projectFileName());
  // The name comes from the page caption at the time of writing, so a renamed page writes under
  // its new name.
  const QString file = folder + "/" + form_->PageCaption(page) + ".prg";
  try {
    makeDirectories(files(), folder);
    // The owner and project files are in place before the folder's first journal appears.
    claim(folder, form_->workspace().projectFileName());
    writeBytes(files(), file, journalText(editor));
  } catch (const AppError& e) {
    // Typing goes on; the user learns that this work is not kept.
    form_->setStatusText(2, "Unsaved work is not kept for recovery: " + QString::fromLocal8Bit(e.what()));
    // On failure the previous journal and it->file stay as they were.
    return;
  }
  const QString old = it->file;
  it->file = file;
  // The old journal is removed only after the new one has been written, so at any moment one copy
  // exists.
  if (!old.isEmpty() && old != file) {
    removeFile(files(), old);
    removeFolderIfEmpty(QFileInfo(old).path());
  }
}

void RecoveryJournal::claim(const QString& folder, const QString& project) {
  // Each file is rewritten only when it differs, which saves a write on every timer run. A missing
  // project file reads as nullopt and is written.
  if (ownerOf(files(), folder) != qint64(::getpid())) writeBytes(files(), folder + "/" + kOwnerFile, QByteArray::number(::getpid()) + "\n");
  const QByteArray path = QFile::encodeName(QFileInfo(project).absoluteFilePath());
  if (readBytes(files(), folder + "/" + kProjectFile) != path) writeBytes(files(), folder + "/" + kProjectFile, path);
}

void RecoveryJournal::discard(TRichEdit* editor) {
  auto it = journals_.find(editor);
  if (it == journals_.end()) return;
  // Stopped first so that a pending write does not bring back the file removed below.
  it->timer->stop();
  if (it->file.isEmpty()) return;
  const QString file = it->file;
  it->file.clear();
  removeFile(files(), file);
  removeFolderIfEmpty(QFileInfo(file).path());
}

void RecoveryJournal::renamed(TRichEdit* editor) {
  // discard clears the recorded file, so writeNow writes a fresh journal under the new caption.
  discard(editor);
  if (editor->document()->isModified()) writeNow(editor);
}

void RecoveryJournal::removeFolderIfEmpty(const QString& folder) {
  // The folder stays while any journal remains; otherwise the marker files go, then the folder.
  if (!journalNames(files(), folder).isEmpty()) return;
  removeFile(files(), folder + "/" + kOwnerFile);
  removeFile(files(), folder + "/" + kProjectFile);
  removeFile(files(), folder);
}

void RecoveryJournal::offerForOpenedProject() {
  if (form_->workspace().projectFileName().isEmpty()) return;
  const QString folder = folderFor(form_->workspace().projectFileName());
  // A folder held by another live IDE belongs to pages that it is still writing.
  if (!isDirectory(files(), folder) || heldByAnotherIde(files(), folder)) return;

  struct Found {
    QString name;
    QString file;
    QByteArray bytes;
    int page;  // -1: not open
  };
  QList<Found> found;
  for (const QString& name : journalNames(files(), folder)) {
    const QString file = folder + "/" + name + ".prg";
    const QString source = form_->ProjectDirectory() + "/" + name + ".prg";
    std::optional<QByteArray> bytes = readBytes(files(), file);
    if (!bytes) continue;
    int page = -1;
    for (int i = 0; i < form_->PageCount(); ++i)
      if (sameSourceName(form_->PageCaption(i), name)) page = i;
    // Older than its source, or what the page already holds: nothing to
    // recover.
    const qint64 sourceTime = modifiedNs(files(), source);
    const QByteArray current =
        page >= 0 ? journalText(form_->Sources[page].Editor)
                  : journalBytes(textFromBytes(readBytes(files(), source).value_or(QByteArray())));
    // A missing source (-1) makes every journal newer.
    const bool newer = sourceTime < 0 || modifiedNs(files(), file) > sourceTime;
    // A journal with no page is skipped but kept while the page limit leaves no room. Only stale
    // or identical journals are deleted.
    if (!newer || *bytes == current || (page < 0 && form_->PageCount() >= MaxSources - 1)) {
      if (!newer || *bytes == current) removeFile(files(), file);
      continue;
    }
    found << Found{name, file, *bytes, page};
  }
  if (found.isEmpty()) {
    removeFolderIfEmpty(folder);
    return;
  }

  // Recovery already agreed at start-up for this folder is not asked about again.
  bool recover = agreedFolder_ == folder;
  if (!recover) {
    QStringList names;
    for (const Found& f : found) names << f.name + ".prg";
    QMessageBox box(QMessageBox::Question, applicationTitle(),
                    "When the IDE last ended, changes to " + names.join(", ") + " of \"" +
                        QFileInfo(form_->workspace().projectFileName()).fileName() +
                        "\" had not been saved. They were kept.\nRecover them? No discards them.",
                    QMessageBox::Yes | QMessageBox::No, form_);
    box.setObjectName("RecoveryBox");
    box.setDefaultButton(QMessageBox::Yes);
    recover = box.exec() == QMessageBox::Yes;
  }
  for (const Found& f : found) {
    // Answering No deletes every journal that was offered.
    if (!recover) {
      removeFile(files(), f.file);
      continue;
    }
    int page = f.page;
    if (page < 0) {
      // A page that was not in the project file yet comes back as a page.
      form_->AddSourcePage(f.name);
      // The new page is the last one. The project is marked modified because its file does not
      // list that page.
      page = form_->PageCount() - 1;
      form_->workspace().setProjectModified(true);
    }
    TRichEdit* editor = form_->Sources[page].Editor;
    // setPlainText moves the cursor, so the caret position is taken first and put back afterwards.
    const int caret = editor->SelStart();
    editor->setPlainText(textFromJournal(f.bytes));
    editor->setSelection(caret, 0);
    // Marked modified after the text is set, so the page counts as unsaved until the user saves.
    editor->document()->setModified(true);
    // Adopts the existing journal as this page's, so a later save or rewrite replaces or removes
    // it.
    journals_[editor].file = f.file;
  }
  // After No this removes the now-empty folder; after Yes the journals keep it.
  removeFolderIfEmpty(folder);
  if (recover) {
    // Claiming makes this process the owner, so other IDEs neither offer nor take these journals.
    claim(folder, form_->workspace().projectFileName());
    form_->UpdateCommandStates();
  }
}

QString RecoveryJournal::findAbandonedProject() const {
  QString best;
  qint64 bestTime = -1;
  std::vector<DirectoryEntry> folders;
  try {
    folders = files().list(native(rootDirectory()));
  } catch (const IoError&) {
    return best;
  }
  for (const DirectoryEntry& entry : folders) {
    if (entry.kind != FileKind::Directory) continue;
    const QString folder = rootDirectory() + "/" + QFile::decodeName(QByteArray::fromStdString(entry.name));
    const QStringList journals = journalNames(files(), folder);
    // This IDE's own folders are offered when their project is opened.
    if (journals.isEmpty() || heldByAnotherIde(files(), folder) || ownerOf(files(), folder) == qint64(::getpid()))
      continue;
    std::optional<QByteArray> project = readBytes(files(), folder + "/" + kProjectFile);
    if (!project || project->isEmpty()) continue;
    const QString path = QFile::decodeName(*project);
    // Only a folder that really belongs to that path.
    if (folderFor(path) != folder || !files().status(native(path)).isRegular()) continue;
    // The single newest journal decides among all folders; for example journals at t=5 and t=9 in
    // A and at t=7 in B pick A's project.
    for (const QString& j : journals) {
      const qint64 t = modifiedNs(files(), folder + "/" + j + ".prg");
      if (t > bestTime) {
        bestTime = t;
        best = path;
      }
    }
  }
  return best;
}

void RecoveryJournal::offerAbandonedProject(const QString& project) {
  const QString folder = folderFor(project);
  // Checked again because the folder may have changed since findAbandonedProject.
  if (!isDirectory(files(), folder) || heldByAnotherIde(files(), folder)) return;
  QMessageBox box(QMessageBox::Question, applicationTitle(),
                  "The IDE ended while changes to \"" + project +
                      "\" had not been saved. They were kept.\nOpen the project and recover them? No discards "
                      "them.",
                  QMessageBox::Yes | QMessageBox::No, form_);
  box.setObjectName("AbandonedWorkBox");
  box.setDefaultButton(QMessageBox::Yes);
  if (box.exec() != QMessageBox::Yes) {
    for (const QString& name : journalNames(files(), folder)) removeFile(files(), folder + "/" + name + ".prg");
    removeFolderIfEmpty(folder);
    return;
  }
  // While OpenProjectDirect runs, agreedFolder_ lets offerForOpenedProject recover this folder
  // without asking. Clear's destructor empties it on return and also when an exception is thrown.
  agreedFolder_ = folder;
  struct Clear {
    QString& s;
    ~Clear() { s.clear(); }
  } clear{agreedFolder_};
  form_->OpenProjectDirect(project);
}

}  // namespace tesmo::ide
