#pragma once
// The watch over the open sources' files. Every page remembers the bytes of
// its file as it was last loaded or saved (a digest of them, with the
// file's size, time and inode to spare reading it when nothing moved). When
// a file changes on disk and its bytes differ:
//   - an unmodified page takes the new text, with a note on the status bar;
//   - a modified page asks which text to keep;
//   - a file that is gone leaves its page alone, marked modified, so the
//     next save writes it again.
// A save over a file whose bytes changed since then asks first.
//
// Checks run from the event loop, never inside another window's modal loop:
// a change noticed while a modal window is open is looked at once it closed.

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

namespace tesmo {
class FileSystem;
}

namespace tesmo::ide {

class TForm1;
class TRichEdit;

class SourceWatch : public QObject {
  Q_OBJECT
 public:
  explicit SourceWatch(TForm1* form);

  // The page's own file (project directory, caption, ".prg") holds `bytes`
  // now; null `bytes` reads the file (which may be missing).
  void noteDisk(TRichEdit* editor, const QString& path, const QByteArray* bytes = nullptr);
  // The page's file was renamed along with the page.
  void noteRenamed(TRichEdit* editor, const QString& path);
  // Before the page is written to `path`: true to go on. Asks when the
  // file's bytes changed since the page last saw them.
  bool maySaveOver(TRichEdit* editor, const QString& path);

  // Looks at every page's file now (tests and the event loop call it).
  void checkNow();
  // How long changes settle before they are looked at.
  int settleMs = 100;

 private:
  // The workspace's file system, through which the sources are looked at.
  FileSystem& files() const;
  struct Entry {
    QString path;
    bool present = false;
    QByteArray digest;
    // The file's stat when digest was taken.
    qint64 size = -1;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
  };
  void schedule();
  void check(TRichEdit* editor);
  void rewatch();
  int pageOf(TRichEdit* editor) const;

  TForm1* form_;
  QFileSystemWatcher watcher_;
  QTimer timer_;
  QHash<TRichEdit*, Entry> entries_;
};

}  // namespace tesmo::ide
