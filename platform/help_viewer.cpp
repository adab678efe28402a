/*
 * Shows a help reference and its keyword index in one reusable window per owner. showHelp checks
 * that the reference and index files beside the help file exist, parses the index, finds or
 * creates the owner's viewer, loads both into it and then carries out the command. The list
 * widget's rows are kept in index order, so a row number is also an entry number for display and
 * positioning. A topic is shown by pointing the browser at the reference file with the anchor as
 * the URL fragment.
 */
#include "platform/help_viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/qt_path.h"
#include "platform/help_index.h"
#include "platform/io_error.h"

namespace tesmo {

namespace {

const char* const kViewerName = "HelpViewer";

// Swaps the last suffix for extension in the same directory: "/h/TMREF.HLP" with ".idx" gives
// "/h/TMREF.idx", and "a.b.HLP" gives "a.b.idx".
QString besideHelpFile(const QString& helpFile, const char* extension) {
  QFileInfo f(helpFile);
  return f.dir().filePath(f.completeBaseName() + extension);
}

class HelpViewerWindow : public QWidget {
 public:
  // Qt::Window makes it a separate window while it stays a child of owner, which lets viewerFor
  // find it again and ties its lifetime to owner; the object name is the one that search matches.
  explicit HelpViewerWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(kViewerName);
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    contents_ = new QToolButton(this);
    contents_->setObjectName("HelpContentsButton");
    contents_->setText("Contents");
    indexButton_ = new QToolButton(this);
    indexButton_->setObjectName("HelpIndexButton");
    indexButton_->setText("Index");
    buttons->addWidget(contents_);
    buttons->addWidget(indexButton_);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* split = new QSplitter(Qt::Horizontal, this);
    indexPane_ = new QWidget(split);
    indexPane_->setObjectName("HelpIndexPane");
    auto* paneLayout = new QVBoxLayout(indexPane_);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    auto* prompt = new QLabel("Type the first few letters of the word you're looking for:", indexPane_);
    prompt->setWordWrap(true);
    key_ = new QLineEdit(indexPane_);
    key_->setObjectName("HelpIndexKey");
    prompt->setBuddy(key_);
    list_ = new QListWidget(indexPane_);
    list_->setObjectName("HelpIndex");
    display_ = new QPushButton("Display", indexPane_);
    display_->setObjectName("HelpDisplay");
    paneLayout->addWidget(prompt);
    paneLayout->addWidget(key_);
    paneLayout->addWidget(list_, 1);
    paneLayout->addWidget(display_);
    topic_ = new QTextBrowser(split);
    topic_->setObjectName("HelpTopic");
    topic_->setOpenExternalLinks(false);
    split->addWidget(indexPane_);
    split->addWidget(topic_);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    connect(contents_, &QToolButton::clicked, this, [this] { showContents(); });
    connect(indexButton_, &QToolButton::clicked, this, [this] { indexPane_->setVisible(!indexPane_->isVisible()); });
    // textEdited fires only for the user's typing, not for setText, so showIndex has to position
    // the list itself.
    connect(key_, &QLineEdit::textEdited, this, [this](const QString& text) { positionIndex(index_.nearest(text)); });
    connect(key_, &QLineEdit::returnPressed, this, [this] { displayCurrent(); });
    connect(list_, &QListWidget::itemActivated, this, [this] { displayCurrent(); });
    connect(display_, &QPushButton::clicked, this, [this] { displayCurrent(); });
    connect(topic_, &QTextBrowser::sourceChanged, this, [this] {
      const QString title = topic_->documentTitle();
      // A page without a title shows the reference's stem instead.
      setWindowTitle(title.isEmpty() ? stem_ : title);
    });
  }

  // Takes the reference and its index; the browser loads the reference
  // again when it names another file.
  void load(const QString& reference, HelpIndex index) {
    // Loading the same reference again keeps the page shown and the browser's history; a different
    // one drops both.
    if (reference != reference_) {
      reference_ = reference;
      topic_->clear();
      topic_->clearHistory();
    }
    stem_ = QFileInfo(reference).completeBaseName();
    index_ = std::move(index);
    list_->clear();
    // Rebuilding the list from index_ keeps row i matching entries()[i], which displayCurrent
    // relies on.
    for (const HelpIndexEntry& e : index_.entries()) list_->addItem(e.keyword);
  }

  void showContents() { go(QString()); }

  void showTopic(const QString& anchor) { go(anchor); }

  // The index pane open beside the contents, at entry `i`, `typed` in the
  // key field.
  void showIndex(int i, const QString& typed) {
    indexPane_->setVisible(true);
    key_->setText(typed);
    positionIndex(i);
    // An empty anchor shows the top of the reference, the contents topic, beside the pane.
    go(QString());
    key_->setFocus();
  }

  void closeIndex() { indexPane_->setVisible(false); }

  void present() {
    show();
    raise();
    activateWindow();
  }

  const HelpIndex& index() const { return index_; }

 private:
  void go(const QString& anchor) {
    QUrl url = QUrl::fromLocalFile(reference_);
    // With no fragment the browser opens the top of the file; with one it goes to the named
    // anchor.
    if (!anchor.isEmpty()) url.setFragment(anchor);
    topic_->setSource(url);
  }

  void positionIndex(int i) {
    // Ignores -1, which nearest gives for an empty index, and the 0 that HELP_FINDER passes when
    // the list is empty.
    if (i < 0 || i >= list_->count()) return;
    list_->setCurrentRow(i);
    list_->scrollToItem(list_->item(i), QAbstractItemView::PositionAtTop);
  }

  void displayCurrent() {
    const int i = list_->currentRow();
    // currentRow is -1 when nothing is selected, so Display or Enter without a selection does
    // nothing.
    if (i < 0 || i >= int(index_.entries().size())) return;
    showTopic(index_.entries()[size_t(i)].anchor);
  }

  QToolButton* contents_;
  QToolButton* indexButton_;
  QWidget* indexPane_;
  QLineEdit* key_;
  QListWidget* list_;
  QPushButton* display_;
  QTextBrowser* topic_;
  QString reference_;
  QString stem_;
  HelpIndex index_;
};

HelpViewerWindow* viewerFor(QWidget* owner) {
  // Only direct children are searched, so each owner gets its own viewer; a new one stays hidden
  // until present is called.
  auto* w = owner->findChild<HelpViewerWindow*>(kViewerName, Qt::FindDirectChildrenOnly);
  return w ? w : new HelpViewerWindow(owner);
}

void tellMissing(QWidget* owner, const QString& path, const QString& why) {
  QMessageBox::critical(owner, "Help", why + " " + QDir::toNativeSeparators(path));
}

}  // namespace

QString helpReferencePath(const QString& helpFile) { return besideHelpFile(helpFile, ".html"); }

QString helpIndexPath(const QString& helpFile) { return besideHelpFile(helpFile, ".idx"); }

bool showHelp(QWidget* owner, const QString& helpFile, int command, const QString& keyword, FileSystem& fs) {
  if (!owner) return false;
  // Unknown commands are refused before any file is looked at, so they show no message box.
  if (command != HELP_CONTENTS && command != HELP_FINDER && command != HELP_PARTIALKEY) return false;
  const QString reference = helpReferencePath(helpFile);
  const QString indexPath = helpIndexPath(helpFile);
  // Both files must exist as regular files; only the index is read here, the reference being
  // loaded by the browser when a topic is shown.
  for (const QString& path : {reference, indexPath}) {
    if (!fs.status(toPath(path)).isRegular()) {
      tellMissing(owner, path, "Cannot find the help file");
      return false;
    }
  }
  HelpIndex index;
  try {
    const std::vector<uint8_t> bytes = fs.readWhole(toPath(indexPath));
    index = HelpIndex::parse(QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
  } catch (const AppError& e) {
    // Read failures reported as AppError end in a message box with their text and the path; other
    // exceptions are not caught here.
    tellMissing(owner, indexPath, QString("Cannot read the help file (%1):").arg(QString::fromStdString(e.what())));
    return false;
  }

  HelpViewerWindow* viewer = viewerFor(owner);
  viewer->load(reference, std::move(index));
  switch (command) {
    case HELP_CONTENTS:
      viewer->closeIndex();
      viewer->showContents();
      break;
    case HELP_FINDER:
      // Opens the pane at the first entry with an empty key field.
      viewer->showIndex(0, QString());
      break;
    case HELP_PARTIALKEY: {
      // An exact case-insensitive match goes straight to its topic with the pane closed; otherwise
      // the pane opens at the nearest keyword, so "pla" positions the list at "play" with "pla"
      // typed.
      const int exact = viewer->index().find(keyword);
      if (exact >= 0) {
        viewer->closeIndex();
        viewer->showTopic(viewer->index().entries()[size_t(exact)].anchor);
      } else {
        viewer->showIndex(viewer->index().nearest(keyword), keyword);
      }
      break;
    }
  }
  // Shows, raises and activates the window so a reused viewer comes to the front.
  viewer->present();
  return true;
}

}  // namespace tesmo
