// Project commands: New Project, Open Project, Save Project, Save Project As
// and the save-changes questions, as the workspace runs them; and the
// window's part in them: its bounds and the carets kept in the project file.

#include <QGuiApplication>
#include <QScreen>

#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"
#include "ide/workspace/window_prompts.h"

namespace tesmo::ide {

namespace {
// Places the window's frame at (left, top) with the outer size given.
void setOuterBounds(QWidget* w, const QRect& bounds) {
  w->move(bounds.topLeft());
  const QSize frame = w->frameGeometry().size() - w->geometry().size();
  w->resize(std::max(0, bounds.width() - frame.width()), std::max(0, bounds.height() - frame.height()));
}

// The bounds a window restored from a project file takes within the screen's
// working area `area`: never larger than the area, and at least partly
// visible. A window that lies wholly outside, or all but a strip too narrow
// to take hold of, is moved inside; others keep their place, off the edges
// included. Computed wide, since the stored numbers may be anything.
// The least part of a window, in pixels along each axis, that must lie on
// the screen for the user to take hold of it.
constexpr long long kGrip = 32;

QRect keepOnScreen(int32_t left, int32_t top, int32_t width, int32_t height, const QRect& area) {
  auto place = [](long long origin, long long extent, long long areaOrigin, long long areaExtent) {
    const long long areaEnd = areaOrigin + areaExtent;
    const long long visible = std::min(origin + extent, areaEnd) - std::max(origin, areaOrigin);
    if (visible >= std::min(kGrip, extent)) return origin;
    return std::clamp(origin, areaOrigin, areaEnd - extent);
  };
  const long long w = std::clamp<long long>(width, 0, area.width());
  const long long h = std::clamp<long long>(height, 0, area.height());
  return QRect(int(place(left, w, area.left(), area.width())), int(place(top, h, area.top(), area.height())),
               int(w), int(h));
}
}  // namespace

int TForm1::AskSaveChanges(const QString& name) { return modalResult(workspace_->askSaveChanges(name)); }

int TForm1::QuerySaveChanges() { return modalResult(workspace_->querySaveChanges()); }

void TForm1::SaveSource(int i) { workspace_->saveSource(i); }

void TForm1::WriteProjectFile() { workspace_->writeProjectFile(); }

void TForm1::New1Click() { NewProject(); }

void TForm1::NewProject() { workspace_->newProject(); }

void TForm1::SpeedButton1Click() { workspace_->openProject(); }

void TForm1::Save1Click() { workspace_->save(); }

void TForm1::SaveAs1Click() { workspace_->saveAs(); }

void TForm1::storeLayout(TProjectRecord& record) {
  for (int i = 0; i < PageCount(); ++i) {
    TRichEdit* ed = Sources[i].Editor;
    record.CaretPositions[i] = ed->toCrLfOffset(ed->SelStart());
  }
  const QRect bounds = frameGeometry();
  record.WindowLeft = bounds.left();
  record.WindowTop = bounds.top();
  record.WindowWidth = bounds.width();
  record.WindowHeight = bounds.height();
}

void TForm1::restoreLayout(const TProjectRecord& record) {
  // Bounds from the file are kept within the screen's working area.
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 640, 480);
  setOuterBounds(this, keepOnScreen(record.WindowLeft, record.WindowTop, record.WindowWidth, record.WindowHeight, area));
  repaint();
}

void TForm1::placeCaret(int i, int crLfOffset) {
  TRichEdit* ed = Sources[i].Editor;
  ed->setSelection(ed->fromCrLfOffset(crLfOffset), 0);
}

void TForm1::stateChanged() {
  UpdateCommandStates();
  updateCaption();
}

void TForm1::projectNamed() { ProjectNamed(); }

void TForm1::projectOpened() { ProjectOpened(); }

}  // namespace tesmo::ide
