/*
 * Builds and runs the IDE's main window. The constructor lays out the tool bar, the hidden page
 * control and three status panels, then the menu, the command bindings, the DDE parts and the
 * additions. Every menu item and tool button reaches its handler through runCommand, which counts
 * the command as running while runGuarded executes it. The first show loads the preferences file,
 * then sizes, centres and registers the window. Painting keeps the caret status current and
 * expands a pending Tab, and closing asks about unsaved changes unless Exit already asked.
 * attachWindows must come before the first show, because FormShow uses Preferences.
 */
#include "ide/workspace/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ide/settings/preferences.h"
#include "ide/workspace/about_box.h"
#include "ide/workspace/command_states.h"
#include "ide/editing/prompt_dialogs.h"
#include "ide/editing/rich_edit.h"
#include "ide/workspace/tool_button_icons.h"
#include "ide/workspace/window_prompts.h"
#include "platform/command_guard.h"

namespace tesmo::ide {

namespace {
// This is the bare caption; updateCaption appends the project file's name to it.
const char* const kTitle = "Tesmo 1.17";

// Outer size of the window as designed, used when start-up could not set
// the working size.
constexpr int kDesignedWidth = 386;
// Used by the constructor and again when loading the settings fails.
constexpr int kDesignedHeight = 264;

// The frame's thickness is the outer size minus the client size, and it is taken off the requested
// size. Example: 640 wide with an 8-pixel frame gives a client width of 632. A request smaller
// than the frame is clamped to zero.
void setOuterSize(QWidget* w, int width, int height) {
  QSize frame = w->frameGeometry().size() - w->geometry().size();
  w->resize(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
}

// Falls back to the primary screen, and leaves the window where it is when there is no screen.
// Example: a 1920-wide area at left 0 and a 640-wide frame put the left edge at 640.
void centreOnScreen(QWidget* w) {
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect area = s->availableGeometry();
  QRect f = w->frameGeometry();
  w->move(area.left() + (area.width() - f.width()) / 2, area.top() + (area.height() - f.height()) / 2);
}
}  // namespace

// prompts_ is declared before workspace_, so it already exists when the workspace is handed
// *prompts_.
TForm1::TForm1(const QString& ideDirectory, FileSystem& files)
    : prompts_(std::make_unique<WindowPrompts>(this)), workspace_(new Workspace(*prompts_, files, this)) {
  workspace_->setView(this);
  setObjectName("Form1");
  setWindowTitle(kTitle);
  IdeDirectory = ideDirectory;
  QFont f("MS Sans Serif");
  f.setStyleHint(QFont::SansSerif);
  f.setPointSize(8);
  setFont(f);

  auto* central = new QWidget(this);
  central->setObjectName("Form1Client");
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // This must come before Panel1 is added to the layout, because buildToolBar is what creates
  // Panel1.
  buildToolBar();
  layout->addWidget(Panel1);
  PageControl1 = new QTabWidget(central);
  PageControl1->setObjectName("PageControl1");
  // Tabs are 55 pixels wide, or as wide as a caption needs: a long name
  // in a wide font is never drawn across its neighbour.
  PageControl1->setStyleSheet("QTabBar::tab { min-width: 55px; height: 18px; padding: 0 4px; }");
  PageControl1->setVisible(false);
  layout->addWidget(PageControl1, 1);
  // While the page control is hidden the layout leaves it out, and this stretch takes the spare
  // height, keeping the tool bar at the top.
  layout->addStretch(0);
  setCentralWidget(central);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // Panels 0 and 1 (caret position and insert mode) are fixed at 70 pixels. Panel 2 is at least 50
  // pixels and takes the remaining width through its stretch factor of 1.
  const int widths[3] = {70, 70, 50};
  const char* initial[3] = {"1 : 1", "Insert", ""};
  for (int i = 0; i < 3; ++i) {
    StatusPanels[i] = new QLabel(initial[i], StatusBar1);
    StatusPanels[i]->setObjectName(QString("StatusBar1Panel%1").arg(i));
    StatusPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (i < 2) StatusPanels[i]->setFixedWidth(widths[i]);
    else StatusPanels[i]->setMinimumWidth(widths[i]);
    StatusBar1->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
  }
  setStatusBar(StatusBar1);

  // The order matters. connectCommands reads the actions that buildMenu creates.
  // UpdateCommandStates dereferences GoToLine1, which stays null until createAdditions runs.
  buildMenu();
  connectCommands();
  createDdeComponents();
  createAdditions();
  UpdateCommandStates();
  // The designed size holds until FormShow sets the working size.
  setOuterSize(this, kDesignedWidth, kDesignedHeight);
}

TForm1::~TForm1() {
  // The editors go before the documents they show.
  workspace_->setView(nullptr);
  // Deleting the sheets would otherwise emit currentChanged and run PageControl1Change on pages
  // that are going away.
  PageControl1->blockSignals(true);
  for (TSourcePage& page : Sources) delete page.Sheet;
  Sources = {};
  delete workspace_;
}

// Stores the other windows and hands the input windows to the prompts. It binds the dialog to
// SettingsInForce so Preferences edits it in place, and gives the dialog a way to set the font of
// every open page's editor.
void TForm1::attachWindows(TForm6* f6, TForm2* f2, TPreferences* prefs, TInputForm* input, TForm7* f7,
                           TSearch* search, TReplace* replace, TAboutBox* about) {
  Form6 = f6;
  Form2 = f2;
  Preferences = prefs;
  InputForm = input;
  Form7 = f7;
  Search = search;
  Replace = replace;
  AboutBox = about;
  prompts_->attach(f2, input);
  Preferences->bindSettings(&SettingsInForce);
  Preferences->applyFontToEditors = [this](const QFont& font) {
    for (int i = 0; i < PageCount(); ++i) Sources[i].Editor->setFont(font);
  };
}

// Each row gives a button's member, object name, left edge, width, tooltip and picture. All
// buttons sit 4 pixels down and 25 high in the 34-pixel panel. Wider gaps, such as from 138 to
// 149, separate the groups.
void TForm1::buildToolBar() {
  Panel1 = new QFrame(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setFixedHeight(34);
  struct B {
    QToolButton** button;
    const char* name;
    int left;
    int width;
    const char* hint;
    ToolPicture icon;
  };
  const B buttons[] = {
      {&SpeedButton1, "SpeedButton1", 8, 25, "Open Tesmo Project", ToolPicture::Open},
      {&SpeedButton2, "SpeedButton2", 32, 27, "Save Tesmo Project", ToolPicture::Save},
      {&SpeedButton4, "SpeedButton4", 63, 27, "Load Source", ToolPicture::LoadSource},
      {&SpeedButton5, "SpeedButton5", 89, 25, "Remove Source", ToolPicture::RemoveSource},
      {&SpeedButton6, "SpeedButton6", 113, 25, "New source", ToolPicture::NewSource},
      {&SpeedButton3, "SpeedButton3", 149, 25, "Compile", ToolPicture::Compile},
      {&SpeedButton7, "SpeedButton7", 185, 25, "Search", ToolPicture::Search},
      {&SpeedButton8, "SpeedButton8", 209, 25, "Replace", ToolPicture::Replace},
  };
  for (const B& b : buttons) {
    auto* t = new QToolButton(Panel1);
    t->setObjectName(b.name);
    t->setAutoRaise(true);
    t->setToolTip(b.hint);
    t->setIcon(toolButtonIcon(b.icon));
    t->setGeometry(b.left, 4, b.width, 25);
    *b.button = t;
  }
}

void TForm1::buildMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName("MainMenu1");
  auto menu = [this](const char* name, const char* caption) {
    QMenu* m = MainMenu1->addMenu(caption);
    m->setObjectName(name);
    // The menu's action gets its own name, "<name>Menu", so it can be found apart from the QMenu
    // that carries <name>.
    m->menuAction()->setObjectName(QString(name) + "Menu");
    return m;
  };
  auto item = [this](QMenu* m, const char* name, const char* caption, QKeySequence key = {}) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    // The action is owned by the window rather than the menu and is added to the window. Its
    // window-wide shortcut then works while the menu is closed.
    a->setParent(this);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
    }
    addAction(a);
    return a;
  };
  auto separator = [this](QMenu* m, const char* name) {
    QAction* a = m->addSeparator();
    a->setObjectName(name);
    return a;
  };
  File1 = menu("File1", "&File");
  New1 = item(File1, "New1", "&New Project");
  N3 = separator(File1, "N3");
  Open1 = item(File1, "Open1", "&Open Project...");
  Save1 = item(File1, "Save1", "&Save Project");
  SaveAs1 = item(File1, "SaveAs1", "Save Project &As...");
  N1 = separator(File1, "N1");
  Compile1 = item(File1, "Compile1", "&Compile...", QKeySequence(Qt::Key_F9));
  N4 = separator(File1, "N4");
  Exit1 = item(File1, "Exit1", "E&xit");
  Edit1 = menu("Edit1", "&Edit");
  Cut1 = item(Edit1, "Cut1", "Cut", QKeySequence(Qt::CTRL | Qt::Key_X));
  Copy1 = item(Edit1, "Copy1", "Copy", QKeySequence(Qt::CTRL | Qt::Key_C));
  Paste1 = item(Edit1, "Paste1", "Paste", QKeySequence(Qt::CTRL | Qt::Key_V));
  search1 = menu("search1", "&Search");
  Find1 = item(search1, "Find1", "&Find...", QKeySequence(Qt::SHIFT | Qt::Key_F3));
  FindNext1 = item(search1, "FindNext1", "Find &Next", QKeySequence(Qt::Key_F3));
  N5 = separator(search1, "N5");
  Replace1 = item(search1, "Replace1", "&Replace...", QKeySequence(Qt::Key_F4));
  Source1 = menu("Source1", "Sou&rce");
  NewSource1 = item(Source1, "NewSource1", "&New Source");
  AddSource1 = item(Source1, "AddSource1", "&Load Source...");
  RemoveSource1 = item(Source1, "RemoveSource1", "&Remove Source");
  RenameSource1 = separator(Source1, "RenameSource1");
  RenameSource2 = item(Source1, "RenameSource2", "Rena&me...");
  Help1 = menu("Help1", "&Options");
  Preferences1 = item(Help1, "Preferences1", "&Preferences");
  Help2 = menu("Help2", "&Help");
  HelpSummary1 = item(Help2, "HelpSummary1", "&Tesmo Reference");
  HelpTopics1 = item(Help2, "HelpTopics1", "&Help Topics", QKeySequence(Qt::Key_F1));
  N2 = separator(Help2, "N2");
  About2 = item(Help2, "About2", "&About...");
}

void TForm1::connectCommands() {
  // Every command runs inside the application's error handler.
  auto bind = [this](QAction* a, void (TForm1::*handler)()) {
    // Each trigger is wrapped in runCommand, so shell commands that arrive meanwhile wait.
    connect(a, &QAction::triggered, this, [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
  };
  auto bindButton = [this](QToolButton* b, void (TForm1::*handler)()) {
    connect(b, &QToolButton::clicked, this, [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
  };
  bind(New1, &TForm1::New1Click);
  // The menu item and the tool button share one handler, as Load Source does with
  // SpeedButton4Click.
  bind(Open1, &TForm1::SpeedButton1Click);
  bind(Save1, &TForm1::Save1Click);
  bind(SaveAs1, &TForm1::SaveAs1Click);
  bind(Compile1, &TForm1::Compile1Click);
  bind(Exit1, &TForm1::Exit1Click);
  bind(Cut1, &TForm1::Cut1Click);
  bind(Copy1, &TForm1::Copy1Click);
  bind(Paste1, &TForm1::Paste1Click);
  bind(Find1, &TForm1::Find1Click);
  bind(FindNext1, &TForm1::FindNext1Click);
  bind(Replace1, &TForm1::Replace1Click);
  bind(NewSource1, &TForm1::NewSource1Click);
  bind(AddSource1, &TForm1::SpeedButton4Click);
  bind(RemoveSource1, &TForm1::RemoveSource1Click);
  bind(RenameSource2, &TForm1::RenameSource2Click);
  bind(Preferences1, &TForm1::Preferences1Click);
  bind(HelpSummary1, &TForm1::HelpSummary1Click);
  bind(HelpTopics1, &TForm1::HelpTopics1Click);
  bind(About2, &TForm1::About2Click);
  bindButton(SpeedButton1, &TForm1::SpeedButton1Click);
  bindButton(SpeedButton2, &TForm1::Save1Click);
  bindButton(SpeedButton4, &TForm1::SpeedButton4Click);
  bindButton(SpeedButton5, &TForm1::RemoveSource1Click);
  bindButton(SpeedButton6, &TForm1::NewSource1Click);
  bindButton(SpeedButton3, &TForm1::Compile1Click);
  bindButton(SpeedButton7, &TForm1::Find1Click);
  bindButton(SpeedButton8, &TForm1::Replace1Click);
  // currentChanged also fires when no page is left. The handler is skipped then and, when it does
  // run, it is not counted as a running command.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (PageCount() > 0) runGuarded([this] { PageControl1Change(); });
  });
}

// commandStates derives every flag from the workspace and editing state. Open, New, Exit,
// Preferences and the help items are always enabled. Cut and Copy share the `cut` flag.
void TForm1::UpdateCommandStates() {
  TRichEdit* ed = CurrentEditor();
  const CommandStates s = commandStates({.projectExists = workspace_->projectExists(),
                                         .hasPages = PageCount() > 0,
                                         .selection = ed && ed->SelLength() > 0,
                                         .compileRunning = CompileRunning,
                                         .pasteUnlocked = PasteUnlocked,
                                         .findNextUnlocked = FindNextUnlocked});
  for (QAction* a : {New1, Open1, Exit1, Preferences1, HelpSummary1, HelpTopics1, About2}) a->setEnabled(true);
  SpeedButton1->setEnabled(true);
  Save1->setEnabled(s.save);
  SaveAs1->setEnabled(s.save);
  SpeedButton2->setEnabled(s.save);
  NewSource1->setEnabled(s.newSource);
  SpeedButton6->setEnabled(s.newSource);
  AddSource1->setEnabled(s.loadSource);
  SpeedButton4->setEnabled(s.loadSource);
  Compile1->setEnabled(s.compile);
  SpeedButton3->setEnabled(s.compile);
  RemoveSource1->setEnabled(s.removeSource);
  SpeedButton5->setEnabled(s.removeSource);
  RenameSource2->setEnabled(s.renameSource);
  Find1->setEnabled(s.find);
  SpeedButton7->setEnabled(s.find);
  Replace1->setEnabled(s.replace);
  SpeedButton8->setEnabled(s.replace);
  Cut1->setEnabled(s.cut);
  Copy1->setEnabled(s.cut);
  Paste1->setEnabled(s.paste);
  FindNext1->setEnabled(s.findNext);
  GoToLine1->setEnabled(s.goToLine);
}

// CommandScope raises commandDepth_ for the call's duration and lowers it in its destructor.
void TForm1::runCommand(const std::function<void()>& fn) {
  CommandScope running(this);
  runGuarded(fn);
}

// at() throws for a panel outside 0 to 2.
QString TForm1::statusText(int panel) const { return StatusPanels.at(panel)->text(); }

void TForm1::setStatusText(int panel, const QString& text) { StatusPanels.at(panel)->setText(text); }

// Example: project file "/work/p.tpj" gives "Tesmo 1.17 - p.tpj", and no project gives the bare
// title.
void TForm1::updateCaption() {
  const QString& name = workspace_->projectFileName();
  if (name.isEmpty()) setWindowTitle(kTitle);
  else setWindowTitle(QString(kTitle) + " - " + QFileInfo(name).fileName());
}

void TForm1::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Only the first show starts up. FormShow and startAdditions run as separate commands, each
  // under its own guard.
  if (!shownOnce_) {
    shownOnce_ = true;
    runCommand([this] { FormShow(); });
    runCommand([this] { startAdditions(); });
  }
}

void TForm1::FormShow() {
  PageControl1->setVisible(false);
  // Example: "/opt/tesmo" becomes "/opt/tesmo/", and the help file becomes "/opt/tesmo/TMREF.HLP".
  if (IdeDirectory.isEmpty()) IdeDirectory = QCoreApplication::applicationDirPath();
  if (!IdeDirectory.endsWith('/')) IdeDirectory += '/';
  HelpFile = IdeDirectory + "TMREF.HLP";
  try {
    Preferences->SettingsFileName = IdeDirectory + "TesmoIDE.pfs";
    Preferences->LoadSettings();
  } catch (...) {
    // The rest of the start-up is skipped: the window keeps its designed
    // size and is centred with it, and takes no dropped files. The DDE
    // service is the program's own and is offered all the same.
    setOuterSize(this, kDesignedWidth, kDesignedHeight);
    centreOnScreen(this);
    RegisterDdeService();
    // The error goes on to the error handler around this command after the fallback start-up is
    // done.
    throw;
  }
  setWindowTitle(kTitle);
  // Start-up leaves no project marked as changed.
  workspace_->setProjectModified(false);
  // This is the working outer size, replacing the designed 386 by 264.
  setOuterSize(this, 640, 440);
  centreOnScreen(this);
  AcceptDroppedFiles();
  RegisterDdeService();
}

void TForm1::requestRepaint() {
  // Served after the event in hand, so the paint sees a key's effect. Only
  // the status panels whose text changes are drawn again; the rest of the
  // window (menu, tool buttons, page frame) looks the same after a key.
  if (repaintQueued_) return;
  repaintQueued_ = true;
  // A zero timeout runs once the pending events have been handled.
  QTimer::singleShot(0, this, [this] {
    repaintQueued_ = false;
    runGuarded([this] { FormPaint(); });
  });
}

void TForm1::paintEvent(QPaintEvent* e) {
  QMainWindow::paintEvent(e);
  // Every real paint also refreshes the caret status and expands a pending Tab.
  runGuarded([this] { FormPaint(); });
}

void TForm1::FormPaint() {
  UpdateCaretStatus();
  if (TabPending) ExpandTab();
}

// Only Cut and Copy follow the new page's selection; the other commands keep their state.
void TForm1::PageControl1Change() {
  TRichEdit* ed = CurrentEditor();
  bool selection = ed && ed->SelLength() > 0;
  Cut1->setEnabled(selection);
  Copy1->setEnabled(selection);
  UpdateCaretStatus();
}

// The window may close unless the save-changes question was cancelled.
bool TForm1::FormCloseQuery() { return QuerySaveChanges() != mrCancel; }

void TForm1::closeEvent(QCloseEvent* e) {
  // Exit has already asked and set terminating_, so the close is accepted without a second
  // question.
  if (terminating_) {
    e->accept();
    return;
  }
  bool mayClose = false;
  runCommand([&] { mayClose = FormCloseQuery(); });
  if (mayClose) {
    e->accept();
    // Accepting closes only this window, so the event loop is ended as well, leaving none of the
    // other windows running it.
    QCoreApplication::quit();
  } else {
    e->ignore();
  }
}

void TForm1::Exit1Click() {
  if (QuerySaveChanges() == mrCancel) return;
  // Terminating ends the message loop at once; the close question is not
  // asked a second time.
  terminating_ = true;
  close();
  QCoreApplication::quit();
}

void TForm1::About2Click() {
  AboutBox->Version->setText("Version 1.17\n11/23/97");
  QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s) {
    QRect area = s->availableGeometry();
    // The box is centred on the available screen area by its own size, not on the main window.
    AboutBox->move(area.center() - QPoint(AboutBox->width() / 2, AboutBox->height() / 2));
  }
  // exec shows the box modally and returns when it is closed.
  AboutBox->exec();
}

}  // namespace tesmo::ide
