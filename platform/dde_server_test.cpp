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
#include <cstring>
#include <future>

#include "platform/dde_client.h"
#include "platform/dde_protocol.h"
#include "platform/dde_server.h"
#include "tests/support/modal.h"

namespace tesmo {
namespace {

class DdeServerTest : public ::testing::Test {
 protected:
  QTemporaryDir home;
  std::string dir;
  DdeServerConv conv{"TideDde"};
  DdeServerItem item{"DdeServerItem1"};
  QStringList macros;

  void SetUp() override {
    dir = QFile::encodeName(home.path()).toStdString() + "/dde";
    ::setenv("TESMO_DDE_DIR", dir.c_str(), 1);
    item.Text = "TesmoIDE";
    conv.addItem(&item);
    QObject::connect(&conv, &DdeServerConv::ExecuteMacro, [this](const QString& m) { macros << m; });
  }

  void serve() {
    QString why;
    ASSERT_EQ(conv.registerService("TesmoIDE", &why), DdeServerConv::Registration::Serving) << why.toStdString();
  }

  // Runs the blocking client on another thread while this one serves.
  template <typename F>
  static dde::ClientResult client(F call) {
    std::future<dde::ClientResult> f = std::async(std::launch::async, call);
    EXPECT_TRUE(test::waitUntil([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return f.get();
  }
  static dde::ClientResult execute(const std::string& macro, const char* service = "tesmoide") {
    return client([=] { return dde::execute(service, "TIDEDDE", macro, 5000); });
  }
  static dde::ClientResult request(const std::string& itemName) {
    return client([=] { return dde::request("TesmoIDE", "TideDde", itemName, 5000); });
  }

  // Sends raw bytes and returns what came back before the server closed.
  QByteArray raw(const QByteArray& bytes) {
    QLocalSocket s;
    s.connectToServer(conv.socketPath());
    EXPECT_TRUE(s.waitForConnected(2000));
    s.write(bytes);
    QByteArray got;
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
  const std::string macro = "PRG /home/user/my files/main.prg\r\nsecond line";
  dde::ClientResult r = execute(macro);
  EXPECT_EQ(r.status, dde::ClientStatus::Ok) << r.error;
  EXPECT_EQ(r.text, "processed");
  ASSERT_TRUE(test::waitUntil([&] { return !macros.isEmpty(); }));
  EXPECT_EQ(macros, QStringList({QString::fromStdString(macro)}));

  for (const char* name : {"DdeServerItem1", "ddeserveritem1"}) {
    r = request(name);
    EXPECT_EQ(r.status, dde::ClientStatus::Ok) << r.error;
    EXPECT_EQ(r.text, "TesmoIDE");
  }
  EXPECT_EQ(request("DdeServerItem2").status, dde::ClientStatus::NoData);
  EXPECT_EQ(macros.size(), 1);
}

TEST_F(DdeServerTest, BadRequestsAreDroppedAndTheServerKeepsServing) {
  serve();
  const QByteArray oversized = QByteArray::fromStdString(dde::encodeFrame(dde::Kind::Execute, "TPJ x"))
                                   .replace(5, 4, QByteArray("\x01\x00\x01\x00", 4));  // 65537 bytes announced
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

  EXPECT_TRUE(macros.isEmpty());
  EXPECT_EQ(execute("TPJ /x.tpj").status, dde::ClientStatus::Ok);
  EXPECT_TRUE(test::waitUntil([&] { return macros == QStringList({"TPJ /x.tpj"}); }));
}

TEST_F(DdeServerTest, NoServerIsToldApartFromFailure) {
  EXPECT_EQ(execute("TPJ x").status, dde::ClientStatus::NoServer);
  serve();
  conv.unregisterService();
  EXPECT_FALSE(QFile::exists(conv.socketPath()));
  EXPECT_EQ(execute("TPJ x").status, dde::ClientStatus::NoServer);
  EXPECT_EQ(execute("TPJ x", "../etc").status, dde::ClientStatus::Failed);
}

TEST_F(DdeServerTest, ALiveServerKeepsItsNameAndAStaleSocketIsTakenOver) {
  serve();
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
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));
  EXPECT_EQ(second.registerService("tesmoide"), DdeServerConv::Registration::Serving);
}

TEST_F(DdeServerTest, OnlyThisUserCanReachTheServer) {
  serve();
  struct stat st {};
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
  ASSERT_EQ(::lstat(QFile::encodeName(conv.socketPath()).constData(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;

  // A directory that others could write to is never used.
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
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
    if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) ::_exit(0);
    char c;
    ::_exit(::recv(fd, &c, 1, 0) <= 0 ? 0 : 12);
  }
  int status = 0;
  ASSERT_TRUE(test::waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(macros.isEmpty());
}

}  // namespace
}  // namespace tesmo
