#include "ide/workspace/workspace.h"

#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <vector>

#include "platform/code_page.h"
#include "ide/workspace/source_names.h"
#include "ide/editing/source_text.h"
#include "platform/command_guard.h"
#include "platform/io_error.h"
#include "platform/qt_path.h"

#include <cerrno>

namespace tesmo::ide {

namespace {
const char* const kProjectFilter = "Tesmo Project File (*.tpj)|*.tpj|All Files (*.*)|*.*";
const char* const kSourceFilter = "Tesmo Source File (*.prg)|*.prg|All Files (*.*)|*.*";
const char* const kNameQuestion =
    "Enter new source name, 8 characters max., extension (.prg) will be added  :";
// The commands fill at most this many of the MaxSources entries.
constexpr int kSourceLimit = MaxSources - 1;
// The largest source a page loads: far beyond any voice system's source, and
// small enough for the editor to take at once.
constexpr size_t kMaxSourceBytes = size_t(16) << 20;

// Creates `path` empty when no file of that name exists. Returns false, and
// leaves the file alone, when one does. Raises IoError for other failures.
bool createNewEmptyFile(FileSystem& files, const QString& path) {
  try {
    files.createExclusive(toPath(path), nullptr, 0, 0666);
  } catch (const IoError& e) {
    if (e.code() == EEXIST) return false;
    throw;
  }
  return true;
}

// Whether a source name must be asked again: too long, or one that the
// compiler's command line would split or read as an option.
bool askAgainFor(const QString& name) {
  return name.size() > kMaxSourceNameLength || (!name.isEmpty() && !fitsCommandLine(name));
}
}  // namespace

Workspace::Workspace(Prompts& prompts, FileSystem& files, QObject* parent)
    : QObject(parent), prompts_(prompts), files_(files) {}

Workspace::~Workspace() = default;

QString Workspace::projectDirectory() const { return QFileInfo(projectFileName_).absolutePath(); }

bool Workspace::sourceModified(int i) const { return document(i)->isModified(); }

QString Workspace::sourcePath(int i) const { return projectDirectory() + "/" + sourceName(i) + ".prg"; }

int Workspace::findSource(const QString& name, int except) const {
  for (int i = 0; i < count_; ++i)
    if (i != except && sameSourceName(sourceName(i), name)) return i;
  return -1;
}

// ---- Project commands ----

Answer Workspace::askSaveChanges(const QString& name) {
  return prompts_.askYesNoCancel("Save changes to \"" + name + "\" ?", Answer::Yes);
}

Answer Workspace::querySaveChanges() {
  Answer answer = Answer::None;
  if (projectModified_) {
    answer = askSaveChanges(QFileInfo(projectFileName_).fileName());
    if (answer == Answer::Cancel) return answer;
    if (answer == Answer::Yes) writeProjectFile();
  }
  for (int i = 0; i < count_; ++i) {
    if (!sourceModified(i)) continue;
    answer = askSaveChanges(sourceName(i));
    if (answer == Answer::Cancel) return answer;
    if (answer == Answer::Yes) saveSource(i);
  }
  return answer;
}

void Workspace::saveSource(int i) {
  // A character that the source file cannot store is never replaced
  // unasked: the user learns which one and where, and may stop the save
  // (and with it the command that saves).
  const QString text = document(i)->toRawText();
  const qsizetype bad = unstorableCharacter(text);
  if (bad >= 0) {
    const Message question{"UnstorableTextBox", applicationTitle(),
                           "Source \"" + sourceName(i) + "\" holds the character \"" + characterAt(text, bad) +
                               "\" (" + codePointName(text, bad) +
                               "), which a source file cannot store.\n"
                               "Save it with \"?\" in place of every such character?",
                           MessageIcon::Warning};
    if (!prompts_.askYesNo(question, Answer::Cancel, Answer::Cancel)) throw CommandCancelled();
  }
  // A full path, independent of the current directory. The write replaces
  // the file atomically; on failure the old file stays whole and the source
  // keeps its modified flag.
  const QString path = sourcePath(i);
  if (!view_->maySaveSource(i, path)) return;
  saveSourceText(i, path);
  document(i)->setModified(false);
}

void Workspace::writeProjectFile() {
  view_->storeLayout(record_);
  record_.SourceCount = count_;
  record_.Signature = {'T', 'P'};
  writeProjectRecord(files_, toPath(projectFileName_), record_);
  projectModified_ = false;
}

void Workspace::newProject() {
  QString text;
  if (directOpen_) text += "To open selected sources, you must create also a project for them.\n";
  text += "Please select filename for new project.\n"
          "Project directory will also be the home directory for your voice system.";
  prompts_.inform({"InformationBox", "Information", text, MessageIcon::Information});
  const std::optional<QString> file =
      prompts_.askFileToSave({"SaveDialog1", kProjectFilter, false, dialogDirectory_});
  if (!file) return;
  if (querySaveChanges() == Answer::Cancel) return;
  removeAllSources();
  projectModified_ = false;
  projectExists_ = true;
  projectFileName_ = withProjectExtension(*file);
  dialogDirectory_ = projectDirectory();
  view_->stateChanged();
  view_->projectNamed();
  if (!directOpen_) {
    prompts_.inform({"InformationBox", "Information",
                     "To start working:\n"
                     "Select \"new source\" or \"load source\", or double-click Tesmo files\n"
                     "icons or simply drag-and-drop them into TesmoIDE window.",
                     MessageIcon::Information});
  }
}

void Workspace::leaveWithoutProject() {
  projectExists_ = false;
  projectFileName_.clear();
  projectModified_ = false;
  view_->stateChanged();
}

void Workspace::openProject() {
  QString chosen;
  if (!directOpen_) {
    const std::optional<QString> file =
        prompts_.askFileToOpen({"OpenDialog1", kProjectFilter, true, dialogDirectory_});
    if (!file) return;
    chosen = *file;
  }
  if (querySaveChanges() == Answer::Cancel) return;
  removeAllSources();
  projectFileName_ = directOpen_ ? directOpenPath_ : chosen;
  // The previous project's sources are gone. A file that fails to open
  // leaves the workspace without a project, so no command can write over
  // it; the user may open it again or save a new project there knowingly.
  TProjectRecord read = record_;
  try {
    readProjectFile(files_, toPath(projectFileName_), read);
  } catch (...) {
    record_ = read;
    leaveWithoutProject();
    throw;
  }
  // Every project file starts with "TP"; any other file (one chosen through
  // "All Files") is refused before its bytes are taken for names and window
  // bounds, and the record keeps what it held.
  if (read.Signature[0] != 'T' || read.Signature[1] != 'P') {
    const QString name = QFileInfo(projectFileName_).fileName();
    leaveWithoutProject();
    throw AppError(("\"" + name + "\" is not a Tesmo project file").toLocal8Bit().toStdString());
  }
  record_ = read;
  dialogDirectory_ = projectDirectory();
  projectExists_ = true;
  view_->projectNamed();
  view_->stateChanged();
  view_->restoreLayout(record_);
  projectModified_ = false;

  // The loop reads names and carets from the record while addSource writes
  // names into it: slot count_ never lies above slot i, so a name is always
  // read before it could be overwritten.
  const int listed = record_.usableSourceCount();
  for (int i = 0; i < listed; ++i) {
    const QString name = textFromAnsi(record_.slotName(i));
    const QString path = projectDirectory() + "/" + name + ".prg";
    const auto skip = [this](const QString& text) {
      projectModified_ = true;
      prompts_.inform({"MissingSourceBox", applicationTitle(), text, MessageIcon::None});
    };
    // A name listed a second time (A to Z without regard to case, as New
    // Source and Rename compare) would give two sources that write one
    // file, the later save undoing the earlier: it is left out like a
    // missing source.
    if (findSource(name) >= 0) {
      skip("file \"" + name + ".prg\" is listed twice");
      continue;
    }
    // A name that is not a plain file name (a path separator would lead
    // outside the project directory) is treated as a missing source.
    if (!isUsableSourceName(name) || !files_.isFile(toPath(path))) {
      skip("file \"" + name + ".prg\" does not exist");
      continue;
    }
    const int caret = record_.CaretPositions[i];
    addSource(name);
    const int page = count_ - 1;
    try {
      loadSourceText(page, path);
    } catch (const AppError& e) {
      // An empty source must never stand for a file it could not read: the
      // next save would replace the file by nothing. The source is left out
      // like a missing one, the error is shown, and the others still open.
      removeLastSource();
      projectModified_ = true;
      prompts_.showError(QString::fromLocal8Bit(e.what()));
      continue;
    }
    view_->placeCaret(page, caret);
    document(page)->setModified(false);
  }
  record_.SourceCount = count_;
  view_->stateChanged();
  if (count_ > 0) view_->activatePage(0, true);
  view_->projectOpened();
  view_->requestRepaint();
}

void Workspace::save() {
  writeProjectFile();
  for (int i = 0; i < count_; ++i) saveSource(i);
}

void Workspace::saveAs() {
  const std::optional<QString> file =
      prompts_.askFileToSave({"SaveDialog1", kProjectFilter, false, dialogDirectory_});
  if (!file) return;
  projectFileName_ = withProjectExtension(*file);
  dialogDirectory_ = projectDirectory();
  view_->stateChanged();
  writeProjectFile();
  view_->projectNamed();
  for (int i = 0; i < count_; ++i) saveSource(i);
}

// ---- Source commands ----

bool Workspace::mayAddSource() {
  if (count_ < kSourceLimit) return true;
  prompts_.inform({"TooManySourcesBox", "Error", "Too Many Sources!", MessageIcon::Critical});
  return false;
}

bool Workspace::askSourceName(const QString& caption, const QString& question, QString initial, QString& name) {
  // The user's text is offered again with each repeated question.
  for (;;) {
    const std::optional<QString> typed = prompts_.askName(caption, question, initial);
    if (!typed) return false;
    initial = *typed;
    name = cutAtFirstDot(initial);
    if (!askAgainFor(name)) return true;
  }
}

namespace {
void showNameClash(Prompts& prompts, const QString& name) {
  prompts.inform({"NameClashBox", applicationTitle(), "File " + name + ".prg already exists !", MessageIcon::None});
}
}  // namespace

void Workspace::newSource() {
  if (!mayAddSource()) return;
  QString name;
  if (!askSourceName("New source", kNameQuestion, QString(), name) || name.isEmpty()) return;
  if (!isUsableSourceName(name)) throw IoError(kInvalidFilename);
  // Two sources of one name would write one file.
  if (findSource(name) >= 0) {
    showNameClash(prompts_, name);
    return;
  }
  // A file of that name already in the project directory is never emptied:
  // it becomes the new source's text.
  const QString path = projectDirectory() + "/" + name + ".prg";
  const bool created = createNewEmptyFile(files_, path);
  projectModified_ = true;
  addSource(name);
  const int page = count_ - 1;
  if (!created) {
    try {
      loadSourceText(page, path);
    } catch (...) {
      removeLastSource();
      throw;
    }
  }
  view_->activatePage(page, true);
  view_->stateChanged();
}

void Workspace::loadSource() {
  if (!mayAddSource()) return;
  QString path;
  if (directOpen_) {
    path = directOpenPath_;
  } else {
    const std::optional<QString> file =
        prompts_.askFileToOpen({"OpenDialog1", kSourceFilter, true, dialogDirectory_});
    if (!file) return;
    path = *file;
  }
  QString name = cutAtFirstDot(QFileInfo(path).fileName());
  if (askAgainFor(name) &&
      !askSourceName("Source name too long",
                     "Please rename source before loading, 8 chars max., extension (.prg) will be added  :", name,
                     name))
    return;
  // An empty name names no file of its own: nothing to load.
  if (name.isEmpty()) return;
  if (!isUsableSourceName(name)) throw IoError(kInvalidFilename);
  if (findSource(name) >= 0) {
    showNameClash(prompts_, name);
    return;
  }
  const bool wasModified = projectModified_;
  projectModified_ = true;
  addSource(name);
  const int page = count_ - 1;
  view_->activatePage(page, true);
  try {
    loadSourceText(page, path);
  } catch (...) {
    // An empty source would replace its file by nothing at the next save;
    // the source goes again and the project is as it was.
    removeLastSource();
    projectModified_ = wasModified;
    view_->stateChanged();
    throw;
  }
  // A text taken from anywhere but the source's own file is not on disk
  // where the project keeps it, so leaving asks to save it there.
  const QString own = projectDirectory() + "/" + name + ".prg";
  const bool ownFile = QFileInfo(path).absoluteFilePath() == QFileInfo(own).absoluteFilePath();
  document(page)->setModified(!ownFile);
  view_->stateChanged();
  view_->requestRepaint();
}

void Workspace::removeSource(int i) {
  if (count_ > 0 && i >= 0 && i < count_) {
    const QString name = sourceName(i);
    const std::optional<bool> deleteFileToo =
        prompts_.askWithTick("Remove source", "Sure to remove \"" + name + ".prg\" from project ?");
    if (deleteFileToo) {
      if (*deleteFileToo) {
        // A file only; a failure leaves it.
        const Path file = toPath(projectDirectory() + "/" + name + ".prg");
        if (!files_.linkStatus(file).isDirectory()) files_.tryRemove(file);
      }
      // The removed source's text goes; the mark of a compile error moves
      // with the text it marks.
      dropErrorMarkOf(i);
      // The later sources move down one place with their documents, so each
      // keeps its text, undo history and modified flag: unsaved changes of
      // a moved source are still asked about. No file is involved. Names
      // move down in step; the last slot is cleared as when the last
      // source goes.
      const int last = count_ - 1;
      for (int j = i; j < last; ++j) record_.SourceNames[size_t(j)] = record_.SourceNames[size_t(j) + 1];
      record_.clearSlot(last);
      view_->pageRemoving(i);
      delete sources_[size_t(i)].document;
      for (int j = i; j < last; ++j) sources_[size_t(j)] = sources_[size_t(j) + 1];
      sources_[size_t(last)] = {};
      count_ = last;
      projectModified_ = true;
      if (count_ > 0) view_->activatePage(i > 0 ? i - 1 : 0, false);
    }
  }
  view_->stateChanged();
}

void Workspace::renameSource(int i) {
  if (i < 0 || i >= count_) return;
  const QString old = sourceName(i);
  QString name;
  if (!askSourceName("Rename source", kNameQuestion, old, name) || name.isEmpty()) return;
  if (!isUsableSourceName(name)) throw IoError(kInvalidFilename);
  if (findSource(name, i) >= 0) {
    showNameClash(prompts_, name);
    return;
  }
  projectModified_ = true;
  if (name != old) {
    // Never replaces an existing file; on failure the source keeps its name.
    files_.renameNoReplace(toPath(projectDirectory() + "/" + old + ".prg"),
                           toPath(projectDirectory() + "/" + name + ".prg"));
  }
  setSourceName(i, name);
}

// ---- The source table ----

void Workspace::addSource(const QString& name) {
  const int n = count_;
  record_.setSlotName(n, ansiString(name));
  auto* document = new QTextDocument(this);
  document->setModified(false);
  sources_[size_t(n)] = {name, document};
  count_ = n + 1;
  view_->pageAdded(n);
  view_->stateChanged();
}

void Workspace::removeAllSources() {
  view_->allPagesRemoved();
  for (int i = 0; i < count_; ++i) {
    delete sources_[size_t(i)].document;
    sources_[size_t(i)] = {};
  }
  count_ = 0;
  ++pagesGeneration_;
  // The mark's source is gone, and with it the mark's text.
  if (errorMark_.Present) view_->errorMarkDropped();
  errorMark_.Present = false;
  view_->stateChanged();
}

void Workspace::removeLastSource() {
  if (count_ == 0) return;
  const int last = count_ - 1;
  record_.clearSlot(last);
  if (errorMark_.Present && errorMark_.Source == last) {
    errorMark_.Present = false;
    view_->errorMarkDropped();
  }
  view_->pageRemoving(last);
  delete sources_[size_t(last)].document;
  sources_[size_t(last)] = {};
  count_ = last;
  ++pagesGeneration_;
  view_->stateChanged();
}

void Workspace::dropErrorMarkOf(int removed) {
  if (!errorMark_.Present) return;
  if (errorMark_.Source == removed) {
    errorMark_.Present = false;
    view_->errorMarkDropped();
  } else if (errorMark_.Source > removed) {
    --errorMark_.Source;
  }
}

void Workspace::loadSourceText(int i, const QString& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = files_.readWhole(toPath(path), kMaxSourceBytes);
  } catch (const NotRegularFileError&) {
    throw;  // says what the name stands for
  } catch (const FileTooLargeError&) {
    throw;  // names the size
  } catch (const IoError&) {
    throw OpenFileError(path.toStdString());
  }
  QTextDocument* doc = document(i);
  const bool modified = doc->isModified();
  const QByteArray text(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
  doc->setPlainText(textFromBytes(text));
  doc->setModified(modified);
  view_->pageLoaded(i, path, text);
}

void Workspace::saveSourceText(int i, const QString& path) {
  // toRawText keeps every character as typed (no-break spaces included).
  const QByteArray bytes = bytesFromText(document(i)->toRawText());
  try {
    files_.writeAtomic(toPath(path), bytes.constData(), size_t(bytes.size()));
  } catch (const IoError&) {
    throw CreateFileError(path.toStdString());
  }
  view_->pageSaved(i, path, bytes);
}

void Workspace::setSourceName(int i, const QString& name) {
  sources_[size_t(i)].name = name;
  record_.setSlotName(i, ansiString(name));
  view_->pageRenamed(i);
}

// ---- The compile error's mark ----

bool Workspace::markError(const TReportRecord& report, const QStringList& compiledSources) {
  // The report is about the sources on TMC's command line; the project may
  // have changed while TMC ran (another project opened, a source removed or
  // renamed). Unless the source at the report's position is still the one
  // TMC compiled there, and the line exists, nothing is marked.
  const int source = report.SourceIndex;
  const int line = report.LineNumber;
  if (line == 0) return false;
  const bool sameSource = source >= 0 && source < count_ && source < compiledSources.size() &&
                          compiledSources[source] == projectDirectory() + "/" + sourceName(source);
  if (!sameSource || line < 1 || line > document(source)->blockCount()) return false;
  QTextDocument* doc = document(source);
  const QTextBlock block = doc->findBlockByNumber(line - 1);
  const int start = block.position();
  const QTextBlock next = block.next();
  const int end = next.isValid() ? next.position() : doc->characterCount() - 1;
  errorMark_ = {true, source, start, end - start};
  return true;
}

void Workspace::clearErrorMark() {
  if (!errorMark_.Present) return;
  // The marked source is gone when it was removed meanwhile.
  if (errorMark_.Source < count_) view_->errorMarkCleared(errorMark_.Source, errorMark_.Start, errorMark_.Length);
  errorMark_.Present = false;
  view_->errorMarkDropped();
}

}  // namespace tesmo::ide
