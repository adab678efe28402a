/*
 * Implements the group operations by having each one build its macro text and hand it to a single
 * local sender. The sender appends CR LF, refuses text that is too long or holds a NUL before
 * anything reaches the conversation, and reports each refusal through the optional info box.
 * installItems only builds strings and never touches the conversation.
 */
#include "install/setup/group_commands.h"

namespace tesmo::setup {
namespace {

int send(TDdeClientConv& dde, const std::string& command, const std::string& failure, const InfoBox& info) {
  // CR LF is appended before the check, so the limit counts it; "[CreateGroup(Tesmo V1.16)]" is 26
  // characters, so the macro is 28.
  const std::string macro = command + "\r\n";
  bool accepted = false;
  if (macro.size() <= kMaxMacroLength && macro.find('\0') == std::string::npos) {
    dde.OpenLink();  // its answer is not tested: the execute below reports
    accepted = dde.ExecuteMacro(macro.c_str(), false);
  }
  if (accepted) return 1;
  // An empty InfoBox is skipped, so a refusal still returns 0 without showing anything.
  if (info) info(failure);
  return 0;
}

}  // namespace

int createGroup(TDdeClientConv& dde, const std::string& name, const InfoBox& info) {
  return send(dde, "[CreateGroup(" + name + ")]", "Unable to create group.", info);
}

int addProgram(TDdeClientConv& dde, const std::string& caption, const std::string& commandLine, const InfoBox& info) {
  return send(dde, "[AddItem(" + commandLine + "," + caption + ")]", "Impossibile aggiungere " + caption + " al gruppo.",
              info);
}

int showgroup(TDdeClientConv& dde, const std::string& name, const InfoBox& info) {
  return send(dde, "[showgroup(" + name + ",1)]", "Impossibile mostrare " + name + " al gruppo.", info);
}

int deleteProgram(TDdeClientConv& dde, const std::string& caption, const InfoBox& info) {
  return send(dde, "[deleteItem(" + caption + ")]", "Unable to delete " + caption + " from the group.", info);
}

int removeGroup(TDdeClientConv& dde, const std::string& name, const InfoBox& info) {
  return send(dde, "[DeleteGroup(" + name + ")]", "Unable to Remove group.", info);
}

std::vector<GroupItem> installItems(std::string destinationPath) {
  // An empty path becomes "/", which makes the first item "/readme.doc".
  if (destinationPath.empty() || destinationPath.back() != '/') destinationPath += '/';
  return {
      {"About this version", destinationPath + "readme.doc"},
      {"Uninstall", destinationPath + "install /uninstall"},
      {"Development Environment", destinationPath + "tesmoide"},
      {"Tesmo Reference", destinationPath + "TMREF.html"},
      {"Far Control 95", destinationPath + "farctl"},
      {"Sndtowav utility", destinationPath + "/extra/snd2wav"},
  };
}

}  // namespace tesmo::setup
