// The DDE server over its real socket, with the real client.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <future>
#include <vector>

#include "platform/dde_client.h"
#include "platform/dde_protocol.h"
#include "platform/dde_server.h"
#include "tests/support/modal.h"

namespace tesmo {
namespace {

// Each test gets a fresh temporary home, and TESMO_DDE_DIR is pointed inside it, so no test meets
// another program's socket. The directory is not created here: registerService prepares it.
class DdeServerTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  std::string dir;
  // The topic is in mixed case, while the socket name is lower-cased.
  DdeServerConv conv{"TideDde"};
  DdeServerItem item{"DdeServerItem1"};
  QStringList macros;

  void SetUp() override {
    dir = QFile::encodeName(home.path()).toStdString() + "/dde";
    ::setenv("TESMO_DDE_DIR", dir.c_str(), 1);
    item.Text = "TesmoIDE";
    conv.addItem(&item);
    // ExecuteMacro is emitted from the event loop after the answer, so tests wait for macros
    // rather than checking them at once.
    QObject::connect(&conv, &DdeServerConv::ExecuteMacro, [this](const QString& m) { macros << m; });
  }

  void serve() {
    QString why;
    ASSERT_EQ(conv.registerService("TesmoIDE", &why), DdeServerConv::Registration::Serving) << why.toStdString();
  }

  // Runs the blocking client on another thread while this one serves.
  template <typename F>
  static dde::ClientResult client(F call) {
    // The client blocks, and the server answers only through signals on this thread. So the future
    // is polled with a zero wait instead of blocking in get().
    std::future<dde::ClientResult> f = std::async(std::launch::async, call);
    EXPECT_TRUE(test::waitUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return f.get();
  }
  static dde::ClientResult execute(const std::string& macro, const char* service = "tesmoide") {
    // The service is lower-case and the topic upper-case, so a match shows that both names are
    // compared without regard to case.
    return client([=] { return dde::execute(service, "TIDEDDE", macro, 5000); });
  }
  static dde::ClientResult request(const std::string& itemName) {
    return client([=] { return dde::request("TesmoIDE", "TideDde", itemName, 5000); });
  }

  // Sends raw bytes and returns what came back before the server closed.
  QByteArray raw(const QByteArray& bytes) {
    // Returns everything the server sent before closing. An empty result means the connection was
    // closed without an answer.
    QLocalSocket s;
    s.connectToServer(conv.socketPath());
    EXPECT_TRUE(s.waitForConnected(2000));
    s.write(bytes);
    QByteArray got;
    // Data is read while waiting, because an answer may arrive before the close; the final readAll
    // takes whatever came with it.
    EXPECT_TRUE(test::waitUntil([&] {
      got += s.readAll();
      return s.state() == QLocalSocket::UnconnectedState;
    }));
    return got + s.readAll();
  }
};

TEST_F(DdeServerTest, ExecuteAndItemRequestRoundTripWithoutRegardToCase) {
  serve();
  EXPECT_TRUE(conv.socketPath().endsWith("/tesmoide-tidedde"));
  // Spaces and CRLF pass through unchanged because the payload is delimited by its length, not by
  // a terminator.
  const std::string macro = "PRG /home/user/my files/main.prg\r\nsecond line";
  dde::ClientResult r = execute(macro);
  EXPECT_EQ(r.status, dde::ClientStatus::Ok) << r.error;
  EXPECT_EQ(r.text, "processed");
  ASSERT_TRUE(test::waitUntil([&] { return !macros.isEmpty(); }));
  EXPECT_EQ(macros, QStringList({QString::fromStdString(macro)}));

  // Item names match without regard to case.
  for (const char* name : {"DdeServerItem1", "ddeserveritem1"}) {
    r = request(name);
    EXPECT_EQ(r.status, dde::ClientStatus::Ok) << r.error;
    EXPECT_EQ(r.text, "TesmoIDE");
  }
  // A missing item answers NoData. Item requests never emit a macro.
  EXPECT_EQ(request("DdeServerItem2").status, dde::ClientStatus::NoData);
  EXPECT_EQ(macros.size(), 1);
}

TEST_F(DdeServerTest, BadRequestsAreDroppedAndTheServerKeepsServing) {
  serve();
  // Bytes 5 to 8 of the encoded frame are its length field, coming after the magic and the kind
  // byte.
  const QByteArray oversized = QByteArray::fromStdString(dde::encodeFrame(dde::Kind::Execute, "TPJ x"))
                                   .replace(5, 4, QByteArray("\x01\x00\x01\x00", 4));  // 65537 bytes announced
  // The cases are plain text, an oversized frame with more bytes than the read buffer holds, a
  // valid execute followed by extra bytes, and an answer kind sent as a request.
  const QByteArray cases[] = {
      "TPJ /etc/passwd\n",
      oversized + QByteArray(70000, 'x'),
      QByteArray::fromStdString(dde::encodeFrame(dde::Kind::Execute, "PRG a")) + "more",
      QByteArray::fromStdString(dde::encodeFrame(dde::Kind::Processed, "processed")),
  };
  for (const QByteArray& bytes : cases) EXPECT_EQ(raw(bytes), QByteArray()) << bytes.left(20).toStdString();

  // A client that stops in the middle of its request is dropped in time.
  conv.requestTimeoutMs = 200;
  QLocalSocket slow;
  slow.connectToServer(conv.socketPath());
  ASSERT_TRUE(slow.waitForConnected(2000));
  slow.write("TDDE");
  EXPECT_TRUE(test::waitUntil([&] { return slow.state() == QLocalSocket::UnconnectedState; }, 5000));

  // The execute with trailing bytes was refused as a whole, so no macro ran.
  EXPECT_TRUE(macros.isEmpty());
  // The server still serves after all of the dropped connections.
  EXPECT_EQ(execute("TPJ /x.tpj").status, dde::ClientStatus::Ok);
  EXPECT_TRUE(test::waitUntil([&] { return macros == QStringList({"TPJ /x.tpj"}); }));
}

// A hundred connections held open without a word never keep the shell's
// requests out, and each of them is closed soon.
TEST_F(DdeServerTest, IdleConnectionsNeverKeepClientsOut) {
  // Plain non-blocking descriptors that connect and never send a byte.
  serve();
  const std::string path = QFile::encodeName(conv.socketPath()).toStdString();
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  std::vector<int> idle;
  for (int i = 0; i < 100; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    // The server's queue of new connections fills while it is not served.
    ASSERT_TRUE(test::waitUntil([&] { return ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0; }));
    idle.push_back(fd);
  }
  const int requests = 20;
  int answered = 0;
  // Each execute opens a new connection beyond the cap. It evicts the longest-waiting idle
  // connection instead of being refused, so all of them must be answered.
  for (int i = 0; i < requests; ++i)
    if (execute("PRG /p/" + std::to_string(i) + ".prg").status == dde::ClientStatus::Ok) ++answered;
  EXPECT_EQ(answered, requests);
  EXPECT_TRUE(test::waitUntil([&] { return macros.size() == requests; }));
  std::printf("DDE requests answered while %zu idle connections were held open: %d of %d\n", idle.size(), answered,
              requests);

  // Every idle connection is closed by the server without an answer.
  size_t closed = 0;
  // A recv of 0 (orderly close) or an error other than EAGAIN counts as closed, while EAGAIN means
  // the connection is still open. Each descriptor is set to -1 once counted so it is never counted
  // twice. Idle connections end either by eviction or by the request timer.
  EXPECT_TRUE(test::waitUntil([&] {
    for (int& fd : idle) {
      char c;
      if (fd < 0) continue;
      const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN)) {
        ::close(fd);
        fd = -1;
        ++closed;
      }
    }
    return closed == idle.size();
  }));
  // Closes any descriptor still open if the wait gave up.
  for (int fd : idle)
    if (fd >= 0) ::close(fd);
}

// A server that closes connections without answering has executed nothing;
// the client sends again while its wait lasts.
TEST_F(DdeServerTest, TheClientSendsAgainWhenClosedWithoutAnAnswer) {
  // This test's own listener stands in at the path the client derives, so the directory is made
  // here with owner-only access.
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string path = dir + "/tesmoide-tidedde";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  // Closes the first two connections at once (one of them with the request
  // unread, which resets it), then answers the third.
  std::future<std::string> served = std::async(std::launch::async, [listener] {
    for (int i = 0; i < 2; ++i) {
      const int c = ::accept(listener, nullptr, nullptr);
      if (i == 1) {
        // MSG_PEEK leaves the request queued, so it is still unread at close.
        char b[64];
        (void)!::recv(c, b, sizeof b, MSG_PEEK);
      }
      ::close(c);
    }
    const int c = ::accept(listener, nullptr, nullptr);
    std::string got;
    char b[4096];
    // Reads until the request is whole or malformed.
    for (;;) {
      const ssize_t n = ::recv(c, b, sizeof b, 0);
      if (n <= 0) break;
      got.append(b, size_t(n));
      if (dde::parseRequest(got).status != dde::ParseStatus::Incomplete) break;
    }
    const std::string answer = dde::encodeFrame(dde::Kind::Processed, dde::kProcessed);
    (void)!::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(c);
    return dde::parseRequest(got).frame.payload;
  });
  // Called directly on this thread, since no Qt server here needs the event loop.
  const dde::ClientResult r = dde::execute("TesmoIDE", "TideDde", "PRG /x.prg", 5000);
  EXPECT_EQ(r.status, dde::ClientStatus::Ok) << r.error;
  // If the client gave up, the server thread may still block in accept. The shutdown wakes it so
  // that served.get() returns.
  if (r.status != dde::ClientStatus::Ok) ::shutdown(listener, SHUT_RDWR);  // ends the server's wait
  EXPECT_EQ(served.get(), "PRG /x.prg");
  ::close(listener);
}

TEST_F(DdeServerTest, NoServerIsToldApartFromFailure) {
  // NoServer means no socket is there. An unusable service name gives Failed instead, before any
  // connect.
  EXPECT_EQ(execute("TPJ x").status, dde::ClientStatus::NoServer);
  serve();
  conv.unregisterService();
  EXPECT_FALSE(QFile::exists(conv.socketPath()));
  // Unregistering removed the socket file, so this reads as no server again.
  EXPECT_EQ(execute("TPJ x").status, dde::ClientStatus::NoServer);
  EXPECT_EQ(execute("TPJ x", "../etc").status, dde::ClientStatus::Failed);
}

TEST_F(DdeServerTest, ALiveServerKeepsItsNameAndAStaleSocketIsTakenOver) {
  serve();
  // The differing case of the topic and service still maps to the same socket. The probe connects,
  // so the second conversation stays unregistered.
  DdeServerConv second("tidedde");
  EXPECT_EQ(second.registerService("TESMOIDE"), DdeServerConv::Registration::ServedElsewhere);
  EXPECT_FALSE(second.isServing());
  EXPECT_EQ(execute("TPJ a").status, dde::ClientStatus::Ok);
  EXPECT_TRUE(test::waitUntil([&] { return macros.size() == 1; }));

  // A socket file that nobody listens on, as a program leaves it when it
  // was killed.
  conv.unregisterService();
  const std::string path = dir + "/tesmoide-tidedde";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  // Binding and then closing leaves a socket file that nobody listens on. The probe fails, the
  // file is removed and listen succeeds.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));
  EXPECT_EQ(second.registerService("tesmoide"), DdeServerConv::Registration::Serving);
}

TEST_F(DdeServerTest, OnlyThisUserCanReachTheServer) {
  serve();
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  // Neither the directory nor the socket carries any group or other permission bits.
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
  ASSERT_EQ(::lstat(QFile::encodeName(conv.socketPath()).constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;

  // A directory that others could write to is never used.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  // A directory open to others makes prepareSocketDirectory give a reason, and the client then
  // refuses with Failed. The mode is restored afterwards.
  EXPECT_FALSE(dde::prepareSocketDirectory(dir).empty());
  EXPECT_EQ(execute("TPJ x").status, dde::ClientStatus::Failed);
  ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);

  if (::getuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  // Even with the directory and the socket opened up, a connection of
  // another user is closed without an answer and runs nothing.
  ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0711), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0711), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(conv.socketPath()).constData(), 0777), 0);
  const std::string path = QFile::encodeName(conv.socketPath()).toStdString();
  const std::string frame = dde::encodeFrame(dde::Kind::Execute, "TPJ /x.tpj");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit 0: connected, sent, and the server closed without answering.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(11);
    // A short or failed send still counts as success, since the server may have closed first.
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) ::_exit(0);
    char c;
    ::_exit(::recv(fd, &c, 1, 0) <= 0 ? 0 : 12);
  }
  int status = 0;
  // Polling with WNOHANG keeps this thread in waitUntil, so the server can accept the child's
  // connection and drop it.
  ASSERT_TRUE(test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Runs any queued ExecuteMacro before checking that none was emitted.
  QCoreApplication::processEvents();
  EXPECT_TRUE(macros.isEmpty());
}

}  // namespace
}  // namespace tesmo
