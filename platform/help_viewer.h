#pragma once
// The help viewer: a window of the application's own that shows an HTML
// reference and its keyword index.
//
// A help file is named by one path, such as "<dir>/TMREF.HLP"; the viewer
// reads the reference from two files beside it with the same stem:
//   <dir>/TMREF.html  the reference, HTML. Its top is the contents topic;
//                     every other topic begins at a named anchor
//                     (<a name="play"> or id="play").
//   <dir>/TMREF.idx   the keyword index, in the format of help_index.h:
//                     "keyword<TAB>anchor" lines.
//
// The viewer is one non-modal window per owner (objectName "HelpViewer"),
// created at the first call and reused. Its parts, by objectName:
// "HelpTopic" (the browser showing the reference), "HelpIndexPane" (the
// index: "HelpIndexKey", the keyword typed, "HelpIndex", the list of
// keywords, and "HelpDisplay", which shows the chosen keyword's topic), and
// the tool buttons "HelpContentsButton" and "HelpIndexButton".

#include <QString>

#include "platform/file_system.h"

class QWidget;

namespace tesmo {

// The viewer's commands, with the values the application passes.
enum HelpCommand : int {
  HELP_CONTENTS = 3,       // the contents topic; the index pane is closed
  HELP_FINDER = 11,        // the index pane beside the contents topic
  HELP_PARTIALKEY = 0x105  // the topic of `keyword` when the index lists it;
                           // else the index pane positioned at the nearest
                           // keyword, with `keyword` typed in its key field
};

// The reference and index files that `helpFile` names.
QString helpReferencePath(const QString& helpFile);
QString helpIndexPath(const QString& helpFile);

// Carries out `command` for the help file `helpFile`. When a file of the
// reference is missing or unreadable, a message box naming it is shown and
// nothing else happens. Returns whether the viewer shows what was asked
// (an unknown command or a missing owner shows nothing and gives false).
// The help files are looked at and the index read in `fs`.
bool showHelp(QWidget* owner, const QString& helpFile, int command, const QString& keyword = QString(),
              FileSystem& fs = realFileSystem());

}  // namespace tesmo
