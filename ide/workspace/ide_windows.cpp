/*
 * Creates the main window, then each secondary window with the main window passed to its
 * constructor. The preferences window also gets the file system. All of them are handed to the
 * main window in one attachWindows call, and only the main window is deleted directly.
 */
#include "ide/workspace/ide_windows.h"

#include "ide/editing/search_dialog.h"
#include "ide/settings/preferences.h"
#include "ide/toolchain/compile_form.h"
#include "ide/workspace/about_box.h"
#include "ide/workspace/main_form.h"
#include "ide/editing/prompt_dialogs.h"

namespace tesmo::ide {

IdeWindows::IdeWindows(const QString& ideDirectory, FileSystem& files) {
  Form1 = new TForm1(ideDirectory, files);
  Form6 = new TForm6(Form1);
  Form2 = new TForm2(Form1);
  Preferences = new TPreferences(Form1);
  Preferences->Files = &files;
  InputForm = new TInputForm(Form1);
  Form7 = new TForm7(Form1);
  Search = new TSearch(Form1);
  Replace = new TReplace(Form1);
  AboutBox = new TAboutBox(Form1);
  Form1->attachWindows(Form6, Form2, Preferences, InputForm, Form7, Search, Replace, AboutBox);
}

IdeWindows::~IdeWindows() { delete Form1; }  // owns the others

}  // namespace tesmo::ide
