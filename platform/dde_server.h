#pragma once
// A DDE server conversation and its items, met by a local socket server.
//
// The conversation is named by its topic and offered under a service name
// (the program's); its socket is <socketDirectory()>/<service>-<topic>, both
// names lower-cased, in a directory that only this user may enter, and the
// socket itself is created for this user only. Where the system tells who
// is on the other end (SO_PEERCRED), connections of other users are closed
// at once. The wire format is in dde_protocol.h: one request per
// connection, answered and closed.
//
// Everything runs on the thread that owns the conversation (the GUI thread)
// through socket signals; nothing blocks it. A connection that has not sent
// a whole request within requestTimeoutMs, or sends a malformed or oversized
// one, is closed without an answer and leaves the server serving; so is the
// longest waiting one when too many wait (a client whose connection was
// closed without an answer may try again: nothing was executed).
//
// An execute is answered "processed" as soon as it has arrived whole, and
// ExecuteMacro is emitted afterwards from the event loop, so that a macro
// that opens dialogs never keeps the client waiting, and never runs inside
// the socket's own signal.
//
// Registering a name that a second program already serves leaves that one
// serving: the shell's requests go to the program that registered first,
// and this conversation stays unregistered. A socket file left by a program
// that ended without closing it is removed and taken over.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/file_system.h"

class QLocalServer;
class QLocalSocket;

namespace tesmo {

// An item of a conversation: its objectName is the item's name, Text what a
// client that requests it gets.
class DdeServerItem : public QObject {
  Q_OBJECT
 public:
  explicit DdeServerItem(const QString& name, QObject* parent = nullptr);
  QString Text;
};

class DdeServerConv : public QObject {
  Q_OBJECT
 public:
  // `topic` is the conversation's name; the objectName is set by the owner.
  // A socket left in the way is looked at and removed in `fs`.
  explicit DdeServerConv(const QString& topic, QObject* parent = nullptr, FileSystem& fs = realFileSystem());
  ~DdeServerConv() override;

  QString topic() const { return topic_; }
  // Items are found by name without regard to case. An item whose text is
  // longer than a frame can carry is answered as missing.
  void addItem(DdeServerItem* item);

  enum class Registration { Serving, ServedElsewhere, Failed };
  // Offers the conversation under `service`. On Failed, `reason` says why.
  Registration registerService(const QString& service, QString* reason = nullptr);
  void unregisterService();
  bool isServing() const;
  // The socket's path once registered (also when served elsewhere).
  QString socketPath() const { return socketPath_; }

  // How long a client may take to send its whole request. A client sends
  // it at once after connecting, so a connection idle for longer is taken
  // for one that will never send.
  int requestTimeoutMs = 2000;
  // Connections that may wait for their request at the same time. A new
  // connection beyond them closes the one that has waited longest, so idle
  // connections can never keep a client out.
  static constexpr int kMaxWaitingConnections = 16;

 signals:
  void ExecuteMacro(const QString& macro);

 private:
  void acceptConnections();
  QString itemText(const QString& name, bool* found) const;

  FileSystem& fs_;
  QString topic_;
  QString socketPath_;
  QLocalServer* server_;
  QList<QPointer<DdeServerItem>> items_;
  // Connections whose request has not arrived whole, oldest first.
  QList<QLocalSocket*> waiting_;
};

}  // namespace tesmo
