// A key press as the user makes it: the key goes through the event loop
// into the IDE's source page, and the loop runs until it is idle again, so
// the deferred status refresh, the tab expansion and every repaint the key
// causes are in the figure. The baseline is a bare QPlainTextEdit of the
// same size, font and text in a bare window, pressed the same way.
//
// Keys: Tab (expanded to blanks by the IDE), Backspace and a letter, in the
// widest line of a 1 KiB and of a 1 MiB source (the widest line is where
// the layout's width bookkeeping costs most). Rounds of the IDE and of the
// baseline alternate; each edit is undone outside the measurement.
//
// usage: key_press_bench [rounds=200] [--smoke]

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "bench/support/measure.h"
#include "bench/support/source_text.h"
#include "ide/workspace/ide_windows.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/rich_edit.h"

using namespace tesmo::ide;
using namespace tesmo::bench;

namespace {


// Runs the event loop until nothing more is pending: the key's queued
// work and the repaints it asked for.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// A position in the middle of the first of the longest lines.
int widestLineMiddle(const QTextDocument* doc) {
  QTextBlock widest = doc->firstBlock();
  for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
    if (b.length() > widest.length()) widest = b;
  return widest.position() + widest.length() / 2;
}

struct Key {
  const char* name;
  Qt::Key key;
  char text;
};

// One side of the comparison: an editor in a window, and how to press a
// key there and take its edit back.
struct Side {
  QPlainTextEdit* editor = nullptr;
  int at = 0;
  QString original;

  void prepare() {
    QTextCursor c = editor->textCursor();
    c.setPosition(at);
    editor->setTextCursor(c);
    settle();
  }
  void press(const Key& k) {
    QTest::keyClick(editor, k.key, Qt::NoModifier);
    settle();
  }
  // Puts the line back as it was, outside the measurement.
  void restore() {
    const QTextBlock block = editor->document()->findBlock(at);
    const QString want = original;
    if (block.text() != want) {
      QTextCursor c(block);
      c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
      c.insertText(want);
    }
    settle();
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool smoke = smokeMode(argc, argv);
  const int rounds = smoke ? 2 : (argc > 1 && argv[1][0] != '-' ? std::max(1, std::atoi(argv[1])) : 200);
  const bool valgrind = underValgrind();

  const Key keys[] = {{"Tab", Qt::Key_Tab, '\t'}, {"Backspace", Qt::Key_Backspace, 0}, {"letter", Qt::Key_A, 'a'}};
  const int sizes[] = {1 << 10, 1 << 20};
  std::printf("key press through the event loop with its repaint, median of %d rounds (us)\n", rounds);
  double perKey[3][2] = {};
  for (int si = 0; si < 2; ++si) {
    const int size = sizes[si];
    const QString text = sourceText(size, 7);

    QTemporaryDir dir;
    IdeWindows ide(dir.path() + "/");
    TForm1* form = ide.Form1;
    form->show();
    form->workspace().setProjectExists(true);
    form->AddSourcePage("src0");
    TRichEdit* ideEditor = form->Sources[0].Editor;
    ideEditor->setPlainText(text);
    form->ActivatePage(0);
    ideEditor->setFocus();

    QMainWindow bareWindow;
    auto* bare = new QPlainTextEdit(&bareWindow);
    bare->setLineWrapMode(QPlainTextEdit::NoWrap);
    bare->setFont(ideEditor->font());
    bareWindow.setCentralWidget(bare);
    bareWindow.resize(form->size());
    bareWindow.show();
    bare->resize(ideEditor->size());
    bare->setPlainText(text);
    settle();

    Side sides[2];
    sides[0].editor = ideEditor;
    sides[1].editor = bare;
    for (Side& s : sides) {
      s.at = widestLineMiddle(s.editor->document());
      s.original = s.editor->document()->findBlock(s.at).text();
    }

    for (int ki = 0; ki < 3; ++ki) {
      const Key& k = keys[ki];
      std::vector<double> times[2];
      const std::string label = std::string(k.name) + " " + (size < (1 << 20) ? "1 KiB" : "1 MiB");
      // Under valgrind the sides run one after the other, each as one
      // section; elsewhere their rounds alternate.
      auto round = [&](int side) {
        Side& s = sides[side];
        s.prepare();
        QElapsedTimer t;
        if (valgrind) Callgrind::begin();
        t.start();
        s.press(k);
        const double us = double(t.nsecsElapsed()) / 1e3;
        if (valgrind) Callgrind::end();
        times[side].push_back(us);
        if (side == 0 && k.key == Qt::Key_Tab && ideEditor->document()->findBlock(s.at).text().contains('\t')) {
          std::fprintf(stderr, "the IDE did not expand the tab\n");
          std::exit(1);
        }
        s.restore();
      };
      if (valgrind) {
        for (int side = 0; side < 2; ++side) {
          for (int r = 0; r < rounds; ++r) round(side);
          Callgrind::dump(label + "|" + (side == 0 ? "ide" : "baseline") + "|" + std::to_string(rounds));
        }
      } else {
        for (int r = 0; r < rounds; ++r)
          for (int side = 0; side < 2; ++side) round(side);
      }
      const double ideUs = median(times[0]), bareUs = median(times[1]);
      printRatio(label + ": IDE vs bare editor", ideUs, bareUs, "us");
      perKey[ki][si] = ideUs;
    }
  }
  std::printf("the same keys in 1 MiB against 1 KiB (IDE)\n");
  for (int ki = 0; ki < 3; ++ki) printRatio(std::string(keys[ki].name) + ": 1 MiB vs 1 KiB", perKey[ki][1], perKey[ki][0], "us");
  return 0;
}
