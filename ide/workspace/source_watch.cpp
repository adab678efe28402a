/*
 * Carries out the watch described in its header. Watcher signals only start a single-shot timer;
 * when it fires, checkNow goes through every remembered editor and compares a fresh stat, and if
 * needed a SHA-1 of the bytes, with what noteDisk last recorded, then reloads, asks or marks the
 * page modified. rewatch keeps the watcher's paths equal to the entries' files and directories,
 * and maySaveOver applies the same comparison before a write. Entries are keyed by editor and
 * dropped when it is destroyed.
 */
#include "ide/workspace/source_watch.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTextDocument>

#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"
#include "platform/command_guard.h"
#include "platform/file_system.h"
#include "platform/qt_path.h"
#include "platform/io_error.h"

namespace tesmo::ide {

namespace {
// A file's stat as the watch compares it; the default stands for a path that is not a regular
// file.
struct DiskState {
  bool present = false;
  qint64 size = -1;
  qint64 mtimeNs = 0;
  quint64 inode = 0;
};

// Anything that is not a regular file, a directory or a missing path alike, reads as absent.
DiskState statPath(FileSystem& fs, const QString& path) {
  const FileStatus st = fs.status(toPath(path));
  if (!st.isRegular()) return {};
  return {true, qint64(st.size), qint64(st.modified), quint64(st.inode)};
}

// Equal only when the fresh state is present and its size, time and inode all agree.
bool sameState(const DiskState& d, qint64 size, qint64 mtimeNs, quint64 inode) {
  return d.present && d.size == size && d.mtimeNs == mtimeNs && d.inode == inode;
}

// The file's bytes, or nothing when it cannot be read now.
std::optional<QByteArray> readBytes(FileSystem& fs, const QString& path) {
  try {
    std::vector<uint8_t> b = fs.readWhole(toPath(path));
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
  } catch (const IoError&) {
    return std::nullopt;
  }
}

QByteArray digestOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1); }

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }
}  // namespace

FileSystem& SourceWatch::files() const { return form_->workspace().files(); }

SourceWatch::SourceWatch(TForm1* form) : QObject(form), form_(form) {
  setObjectName("SourceWatch");
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { runGuarded([this] { checkNow(); }); });
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { schedule(); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { schedule(); });
}

// A burst of watcher signals gives one check: only the first starts the single-shot timer, so with
// settleMs 100, changes at 0 and 50 ms are both looked at once, at 100 ms.
void SourceWatch::schedule() {
  if (!timer_.isActive()) timer_.start(settleMs);
}

int SourceWatch::pageOf(TRichEdit* editor) const {
  for (int i = 0; i < form_->PageCount(); ++i)
    if (form_->Sources[i].Editor == editor) return i;
  return -1;
}

void SourceWatch::noteDisk(TRichEdit* editor, const QString& path, const QByteArray* bytes) {
  // The destroyed connection is made once per editor, when its entry is first created; it drops
  // the entry and the paths watched for it.
  if (!entries_.contains(editor)) {
    connect(editor, &QObject::destroyed, this, [this, editor] {
      entries_.remove(editor);
      rewatch();
    });
  }
  Entry& e = entries_[editor];
  e.path = path;
  const DiskState st = statPath(files(), path);
  std::optional<QByteArray> read;
  // Without given bytes the file is read here; a file that cannot be read is recorded as absent,
  // with an empty digest.
  if (!bytes && st.present) read = readBytes(files(), path);
  const QByteArray* known = bytes ? bytes : read ? &*read : nullptr;
  e.present = st.present && known;
  e.digest = e.present ? digestOf(*known) : QByteArray();
  e.size = st.size;
  e.mtimeNs = st.mtimeNs;
  e.inode = st.inode;
  rewatch();
}

void SourceWatch::noteRenamed(TRichEdit* editor, const QString& path) {
  if (!entries_.contains(editor)) return;
  Entry& e = entries_[editor];
  e.path = path;
  const DiskState st = statPath(files(), path);
  e.size = st.size;
  e.mtimeNs = st.mtimeNs;
  e.inode = st.inode;
  rewatch();
}

// Watches each entry's file while it exists and always its directory, since a file replaced by a
// rename, or deleted and written again, is noticed through its directory. Stale paths are removed
// before new ones are added.
void SourceWatch::rewatch() {
  QSet<QString> wanted;
  for (const Entry& e : entries_) {
    if (QFileInfo::exists(e.path)) wanted << e.path;
    wanted << QFileInfo(e.path).absolutePath();
  }
  QStringList drop;
  for (const QString& p : watcher_.files() + watcher_.directories())
    if (!wanted.contains(p)) drop << p;
  if (!drop.isEmpty()) watcher_.removePaths(drop);
  QStringList add;
  const QStringList have = watcher_.files() + watcher_.directories();
  for (const QString& p : wanted)
    if (!have.contains(p)) add << p;
  if (!add.isEmpty()) watcher_.addPaths(add);
}

void SourceWatch::checkNow() {
  // Never inside another window's modal loop, nor inside our own question.
  if (QApplication::activeModalWidget()) {
    timer_.start(settleMs * 3);
    return;
  }
  // A copy of the keys: a question inside check runs a nested loop in which editors may be
  // destroyed and their entries removed, so each key is looked up again.
  const QList<TRichEdit*> editors = entries_.keys();
  for (TRichEdit* editor : editors)
    if (entries_.contains(editor)) check(editor);
  rewatch();
}

void SourceWatch::check(TRichEdit* editor) {
  const int page = pageOf(editor);
  if (page < 0) return;
  Entry& e = entries_[editor];
  const QString name = fileNameOf(e.path);
  const DiskState st = statPath(files(), e.path);
  if (!st.present) {
    if (e.present) {
      // The page stays; marked modified, the next save writes the file again
      // and leaving asks about it.
      const QString path = e.path;
      // Resetting the entry marks it absent, so when the file comes back it is compared with the
      // page's text rather than with an old digest.
      e = Entry();
      e.path = path;
      editor->document()->setModified(true);
      form_->setStatusText(2, "\"" + name + "\" was deleted on disk; saving writes it again");
    }
    return;
  }
  if (e.present && sameState(st, e.size, e.mtimeNs, e.inode)) return;
  const std::optional<QByteArray> bytes = readBytes(files(), e.path);
  if (!bytes) return;  // looked at again with the next change
  const QByteArray digest = digestOf(*bytes);
  auto take = [&] {
    e.present = true;
    e.digest = digest;
    e.size = st.size;
    e.mtimeNs = st.mtimeNs;
    e.inode = st.inode;
  };
  // Taking the new stat lets later checks skip reading the file.
  if (e.present && digest == e.digest) {
    take();  // only its times changed
    return;
  }
  if (!e.present && *bytes == editor->plainTextBytes()) {
    take();  // a file that came back with the page's text
    return;
  }
  // Drops an error mark on this page, loads the file's text and puts the caret back at the same
  // character offset, with no selection.
  auto reload = [&] {
    const int caret = editor->SelStart();
    if (form_->workspace().errorMark().Source == page) form_->workspace().dropErrorMark();
    form_->LoadPageText(page, e.path);
    editor->document()->setModified(false);
    editor->setSelection(caret, 0);
  };
  if (!editor->document()->isModified()) {
    reload();
    form_->setStatusText(2, "\"" + name + "\" was changed on disk and has been reloaded");
    return;
  }
  QMessageBox box(QMessageBox::Question, applicationTitle(),
                  "\"" + name + "\" has been changed outside the IDE, and its page has changes that are not saved.\n"
                  "Keep the page's text, or load the file's?",
                  QMessageBox::NoButton, form_);
  box.setObjectName("SourceChangedBox");
  QPushButton* keep = box.addButton("&Keep Page", QMessageBox::AcceptRole);
  keep->setObjectName("KeepPage");
  QPushButton* load = box.addButton("&Load File", QMessageBox::DestructiveRole);
  load->setObjectName("LoadFile");
  // Keep is both the default and the Escape answer, so dismissing the box keeps the page's text.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  if (!entries_.contains(editor) || pageOf(editor) < 0) return;  // the page went meanwhile
  if (box.clickedButton() == load) {
    reload();
    form_->setStatusText(2, "\"" + name + "\" has been loaded from disk");
  } else {
    // The user has seen the file's text and chose the page's: a save
    // writes over it without asking again.
    Entry& kept = entries_[editor];
    kept.present = true;
    kept.digest = digest;
    kept.size = st.size;
    kept.mtimeNs = st.mtimeNs;
    kept.inode = st.inode;
  }
}

// True when nothing speaks against the write: no entry or another path, a missing or unreadable
// file, an unchanged stat, or bytes equal to the recorded digest (for an entry recorded as absent,
// equal to the page's text). Otherwise a box asks, with No as its default.
bool SourceWatch::maySaveOver(TRichEdit* editor, const QString& path) {
  auto it = entries_.find(editor);
  if (it == entries_.end() || it->path != path) return true;
  const DiskState st = statPath(files(), path);
  if (!st.present) return true;
  if (it->present && sameState(st, it->size, it->mtimeNs, it->inode)) return true;
  const std::optional<QByteArray> bytes = readBytes(files(), path);
  if (!bytes) return true;  // the write reports what is wrong
  if (it->present ? digestOf(*bytes) == it->digest : *bytes == editor->plainTextBytes()) return true;
  QMessageBox box(QMessageBox::Question, applicationTitle(),
                  "\"" + fileNameOf(path) + "\" has been changed outside the IDE since it was loaded.\n"
                  "Save the page over it?",
                  QMessageBox::Yes | QMessageBox::No, form_);
  box.setObjectName("SaveOverChangedBox");
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace tesmo::ide
