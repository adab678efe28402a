#include "platform/dde_server.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <memory>
#include <string>

#include "platform/dde_protocol.h"
#include "platform/qt_path.h"

namespace tesmo {

namespace {

// True unless the system says the peer is another user.
bool peerIsThisUser(QLocalSocket* socket) {
#ifdef SO_PEERCRED
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
#else
  (void)socket;
  return true;  // the socket's directory alone keeps others out
#endif
}

void drop(QLocalSocket* socket) {
  socket->abort();
  socket->deleteLater();
}

}  // namespace

DdeServerItem::DdeServerItem(const QString& name, QObject* parent) : QObject(parent) { setObjectName(name); }

DdeServerConv::DdeServerConv(const QString& topic, QObject* parent, FileSystem& fs)
    : QObject(parent), fs_(fs), topic_(topic), server_(new QLocalServer(this)) {
  connect(server_, &QLocalServer::newConnection, this, &DdeServerConv::acceptConnections);
}

DdeServerConv::~DdeServerConv() { unregisterService(); }

void DdeServerConv::addItem(DdeServerItem* item) { items_.append(item); }

bool DdeServerConv::isServing() const { return server_->isListening(); }

DdeServerConv::Registration DdeServerConv::registerService(const QString& service, QString* reason) {
  auto fail = [&](const QString& why) {
    if (reason) *reason = why;
    return Registration::Failed;
  };
  unregisterService();
  const auto name = dde::socketName(service.toStdString(), topic_.toStdString());
  if (!name) return fail("unusable service or topic name: " + service + " " + topic_);
  const std::string dir = dde::socketDirectory();
  if (const std::string why = dde::prepareSocketDirectory(dir); !why.empty()) return fail(QString::fromStdString(why));
  socketPath_ = QFile::decodeName(QByteArray::fromStdString(dir + "/" + *name));

  // listen() would put its socket in place of one that is there, so a
  // socket that answers is left to the program that serves it, and one that
  // nobody listens on any more (left by a program that was killed) is
  // removed first. Two programs starting in the same instant may both take
  // the name; the later one then serves.
  if (fs_.linkStatus(toPath(socketPath_)).exists()) {
    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    if (probe.waitForConnected(1000)) {
      probe.abort();
      return Registration::ServedElsewhere;
    }
    fs_.tryRemove(toPath(socketPath_));
  }
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (server_->listen(socketPath_)) return Registration::Serving;
  return fail(server_->errorString());
}

void DdeServerConv::unregisterService() {
  if (server_->isListening()) server_->close();  // also removes the socket file
}

void DdeServerConv::acceptConnections() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!peerIsThisUser(socket)) {
      drop(socket);
      continue;
    }
    if (waiting_.size() >= kMaxWaitingConnections) {
      // Whoever has waited longest has had the most time to send.
      QLocalSocket* oldest = waiting_.takeFirst();
      drop(oldest);
    }
    waiting_.append(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { waiting_.removeOne(socket); });
    // The read buffer never holds more than the largest request and one
    // byte to tell that it went on.
    socket->setReadBufferSize(qint64(dde::kHeaderSize + dde::kMaxPayload + 1));
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [this, socket] {
      waiting_.removeOne(socket);
      drop(socket);
    });
    timer->start(requestTimeoutMs);
    struct Request {
      std::string bytes;
      bool answered = false;
    };
    auto request = std::make_shared<Request>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, request] {
      if (request->answered) {
        drop(socket);  // nothing may follow a request
        return;
      }
      request->bytes.append(socket->readAll().toStdString());
      const dde::ParseResult r = dde::parseRequest(request->bytes);
      if (r.status == dde::ParseStatus::Incomplete) return;
      waiting_.removeOne(socket);
      if (r.status == dde::ParseStatus::Malformed) {
        drop(socket);
        return;
      }
      request->answered = true;
      std::string answer;
      if (r.frame.kind == dde::Kind::Execute) {
        answer = dde::encodeFrame(dde::Kind::Processed, dde::kProcessed);
        const QString macro = QFile::decodeName(QByteArray::fromStdString(r.frame.payload));
        QMetaObject::invokeMethod(this, [this, macro] { emit ExecuteMacro(macro); }, Qt::QueuedConnection);
      } else {
        bool found = false;
        const std::string text = itemText(QString::fromUtf8(r.frame.payload), &found).toUtf8().toStdString();
        answer = found && text.size() <= dde::kMaxPayload ? dde::encodeFrame(dde::Kind::Data, text)
                                                          : dde::encodeFrame(dde::Kind::NoData, {});
      }
      socket->write(answer.data(), qint64(answer.size()));
      socket->flush();
      // Closes once the answer is out; the timer still ends a client that
      // never takes it.
      socket->disconnectFromServer();
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (socket->bytesAvailable() > 0) emit socket->readyRead();
  }
}

QString DdeServerConv::itemText(const QString& name, bool* found) const {
  for (const auto& item : items_) {
    if (item && item->objectName().compare(name, Qt::CaseInsensitive) == 0) {
      *found = true;
      return item->Text;
    }
  }
  *found = false;
  return {};
}

}  // namespace tesmo
