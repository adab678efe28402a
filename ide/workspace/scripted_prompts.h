#pragma once
// Prompts answered from a script, for tests of the workspace without
// windows. Each question must be the next one the script expects; its
// answer comes from the script, and what was asked is recorded.

#include <gtest/gtest.h>

#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "ide/workspace/prompts.h"

namespace tesmo::ide::test_support {

class ScriptedPrompts : public Prompts {
 public:
  enum class Kind { YesNoCancel, YesNo, Name, Tick, OpenFile, SaveFile, Inform, Error };

  // One question as it was asked. Fields a kind of question has not stay
  // empty: `box` and `title` of a message box, `caption` of the input
  // window, `dialog`, `filter` and `directory` of a file dialog.
  struct Asked {
    explicit Asked(Kind k) : kind(k) {}
    Kind kind;
    QString box;
    QString title;
    QString text;
    QString caption;
    QString initial;
    QString dialog;
    QString filter;
    QString directory;
    bool mustExist = false;
    MessageIcon icon = MessageIcon::None;
    Answer defaultAnswer = Answer::None;
    Answer otherButton = Answer::None;
  };

  // ---- The script, in the order of the questions ----
  void answerYesNoCancel(Answer answer) { script_.push_back({Kind::YesNoCancel, answer, {}, {}}); }
  void answerYesNo(bool yes) { script_.push_back({Kind::YesNo, yes ? Answer::Yes : Answer::No, {}, {}}); }
  // Nothing for a question that is not accepted.
  void answerName(std::optional<QString> typed) { script_.push_back({Kind::Name, Answer::None, typed, {}}); }
  void answerTick(std::optional<bool> tick) { script_.push_back({Kind::Tick, Answer::None, {}, tick}); }
  void answerOpenFile(std::optional<QString> path) { script_.push_back({Kind::OpenFile, Answer::None, path, {}}); }
  void answerSaveFile(std::optional<QString> path) { script_.push_back({Kind::SaveFile, Answer::None, path, {}}); }
  void expectInform() { script_.push_back({Kind::Inform, Answer::None, {}, {}}); }
  void expectError() { script_.push_back({Kind::Error, Answer::None, {}, {}}); }

  // Everything asked so far, and its texts alone.
  const std::vector<Asked>& asked() const { return asked_; }
  QStringList texts() const {
    QStringList out;
    for (const Asked& a : asked_) out << a.text;
    return out;
  }
  void clearAsked() { asked_.clear(); }
  // Whether every scripted question was asked.
  bool allAnswered() const { return script_.empty(); }

  // ---- Prompts ----
  Answer askYesNoCancel(const QString& question, Answer defaultAnswer) override {
    Asked a{Kind::YesNoCancel};
    a.text = question;
    a.defaultAnswer = defaultAnswer;
    return next(a).answer;
  }
  bool askYesNo(const Message& question, Answer otherButton, Answer defaultAnswer) override {
    Asked a = fromMessage(Kind::YesNo, question);
    a.otherButton = otherButton;
    a.defaultAnswer = defaultAnswer;
    return next(a).answer == Answer::Yes;
  }
  std::optional<QString> askName(const QString& caption, const QString& question, const QString& initial) override {
    Asked a{Kind::Name};
    a.caption = caption;
    a.text = question;
    a.initial = initial;
    return next(a).text;
  }
  std::optional<bool> askWithTick(const QString& caption, const QString& question) override {
    Asked a{Kind::Tick};
    a.caption = caption;
    a.text = question;
    return next(a).tick;
  }
  std::optional<QString> askFileToOpen(const FileQuestion& question) override {
    return next(fromFile(Kind::OpenFile, question)).text;
  }
  std::optional<QString> askFileToSave(const FileQuestion& question) override {
    return next(fromFile(Kind::SaveFile, question)).text;
  }
  void inform(const Message& message) override { next(fromMessage(Kind::Inform, message)); }
  void showError(const QString& text) override {
    Asked a{Kind::Error};
    a.text = text;
    next(a);
  }

 private:
  struct Step {
    Kind kind;
    Answer answer;
    std::optional<QString> text;
    std::optional<bool> tick;
  };
  static Asked fromMessage(Kind kind, const Message& m) {
    Asked a{kind};
    a.box = m.box;
    a.title = m.title;
    a.text = m.text;
    a.icon = m.icon;
    return a;
  }
  static Asked fromFile(Kind kind, const FileQuestion& q) {
    Asked a{kind};
    a.dialog = q.dialog;
    a.filter = q.filter;
    a.mustExist = q.mustExist;
    a.directory = q.directory;
    return a;
  }
  // The step that answers `asked`; an unexpected question fails the test
  // and is cancelled.
  Step next(const Asked& asked) {
    asked_.push_back(asked);
    if (script_.empty() || script_.front().kind != asked.kind) {
      ADD_FAILURE() << "unexpected question: \"" << asked.text.toStdString() << "\"";
      return {asked.kind, Answer::Cancel, std::nullopt, std::nullopt};
    }
    Step step = script_.front();
    script_.pop_front();
    return step;
  }

  std::deque<Step> script_;
  std::vector<Asked> asked_;
};

}  // namespace tesmo::ide::test_support
