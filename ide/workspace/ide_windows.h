#pragma once
// The IDE's nine windows, created once at start-up in this order and kept
// for the whole run.

#include <QString>
#include <memory>

#include "platform/file_system.h"

namespace tesmo::ide {

class TForm1;
class TForm6;
class TForm2;
class TPreferences;
class TInputForm;
class TForm7;
class TSearch;
class TReplace;
class TAboutBox;

struct IdeWindows {
  // `ideDirectory` as for TForm1; empty means the program file's directory.
  // The windows reach their files through `files`.
  explicit IdeWindows(const QString& ideDirectory = QString(), FileSystem& files = realFileSystem());
  ~IdeWindows();
  IdeWindows(const IdeWindows&) = delete;
  IdeWindows& operator=(const IdeWindows&) = delete;

  TForm1* Form1;
  TForm6* Form6;
  TForm2* Form2;
  TPreferences* Preferences;
  TInputForm* InputForm;
  TForm7* Form7;
  TSearch* Search;
  TReplace* Replace;
  TAboutBox* AboutBox;
};

// The application's title.
inline constexpr const char* kApplicationTitle = "TesmoIDE";

}  // namespace tesmo::ide
