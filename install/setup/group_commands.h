#pragma once
// The installer's program group: the five group operations, each sending one
// macro text to Program Manager through the window's DDE client
// conversation, and the six items an install adds.

#include <functional>
#include <string>
#include <vector>

#include "platform/progman.h"

namespace tesmo::setup {

// Shows a text in an information box with one OK button. Injected so that
// tests collect the texts and the window shows them.
using InfoBox = std::function<void(const std::string& text)>;

// Each operation sends its macro and returns 1 when Program Manager accepted
// it; otherwise it shows its message and returns 0.
//   createGroup   "[CreateGroup(%s)]"   "Unable to create group."
//   addProgram    "[AddItem(%s,%s)]"    "Impossibile aggiungere " + caption + " al gruppo."
//                 (command line first, then the caption)
//   showgroup     "[showgroup(%s,1)]"   "Impossibile mostrare " + name + " al gruppo."
//   deleteProgram "[deleteItem(%s)]"    "Unable to delete " + caption + " from the group."
//   removeGroup   "[DeleteGroup(%s)]"   "Unable to Remove group."
// Arguments go in unchanged and the macro ends in CR LF. A macro text longer
// than kMaxMacroLength (CR LF included) or holding a NUL character does not
// fit the conversation's zero-terminated buffer: it is not sent, and counts
// as refused, since a cut text would act on other names than the ones given.
int createGroup(TDdeClientConv& dde, const std::string& name, const InfoBox& info);
int addProgram(TDdeClientConv& dde, const std::string& caption, const std::string& commandLine, const InfoBox& info);
int showgroup(TDdeClientConv& dde, const std::string& name, const InfoBox& info);
int deleteProgram(TDdeClientConv& dde, const std::string& caption, const InfoBox& info);
int removeGroup(TDdeClientConv& dde, const std::string& name, const InfoBox& info);

inline constexpr size_t kMaxMacroLength = 255;

struct GroupItem {
  std::string caption;
  std::string commandLine;
};

// The items of the program group in the order the install adds them, for a
// destination path (the installed directory; a trailing "/" is added when
// missing). On this target program files have no ".exe", and the reference
// is the HTML file that the package ships beside the IDE (the IDE's help
// viewer reads it as TMREF.HLP's content):
//   readme.doc              "About this version"
//   install /uninstall      "Uninstall"
//   tesmoide                "Development Environment"
//   TMREF.html              "Tesmo Reference"
//   farctl                  "Far Control 95"
//   /extra/snd2wav          "Sndtowav utility" (its own leading separator
//                           gives a doubled one, which names the same path)
std::vector<GroupItem> installItems(std::string destinationPath);

}  // namespace tesmo::setup
