#include "platform/dde_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/dde_protocol.h"
#include "platform/unique_fd.h"

namespace tesmo::dde {

namespace {

using Clock = std::chrono::steady_clock;

ClientResult failed(std::string why) {
  ClientResult r;
  r.status = ClientStatus::Failed;
  r.error = std::move(why);
  return r;
}

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

void pause(Clock::time_point deadline, int ms) { ::poll(nullptr, 0, std::min(ms, msLeft(deadline))); }

// One conversation until `deadline`. Sets `dropped` when the server closed
// the connection before any answer came: it then executed nothing, and the
// request may be sent again.
ClientResult converseOnce(std::string_view service, std::string_view topic, Kind kind, std::string_view payload,
                          Clock::time_point deadline, bool& dropped) {
  dropped = false;
  const auto name = socketName(service, topic);
  if (!name) return failed("unusable service or topic name");
  if (payload.size() > kMaxPayload) return failed("the request is too long");
  if (payload.find('\0') != std::string_view::npos) return failed("the request holds a zero byte");
  const std::string dir = socketDirectory();
  // Only a directory closed to others is trusted to hold the user's server.
  if (const std::string why = prepareSocketDirectory(dir); !why.empty()) return failed(why);
  const std::string path = dir + "/" + *name;

  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return failed("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return failed(std::string("socket: ") + std::strerror(errno));
  // A server whose queue of new connections is full refuses for the moment
  // (EAGAIN); it is asked again until the deadline instead of being waited
  // for without one.
  int connected;
  while ((connected = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr)) != 0 &&
         (errno == EAGAIN || errno == EINTR) && msLeft(deadline) > 0)
    pause(deadline, 10);
  if (connected != 0 && errno == EINPROGRESS) {
    pollfd p{fd.get(), POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    if (::poll(&p, 1, msLeft(deadline)) <= 0) return failed("the server did not take the connection in time");
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    errno = err;
    connected = err == 0 ? 0 : -1;
  }
  if (connected != 0) {
    // No socket, or one that nobody listens on any more.
    if (errno == EAGAIN) return failed("the server did not take the connection in time");
    if (errno == ENOENT || errno == ECONNREFUSED) {
      ClientResult r;
      r.status = ClientStatus::NoServer;
      r.error = "no server for " + std::string(service) + " " + std::string(topic);
      return r;
    }
    return failed("connect " + path + ": " + std::strerror(errno));
  }

  const std::string frame = encodeFrame(kind, payload);
  size_t sent = 0;
  while (sent < frame.size()) {
    pollfd p{fd.get(), POLLOUT, 0};
    const int ready = ::poll(&p, 1, msLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return failed("the server did not take the request in time");
    const ssize_t n = ::send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      dropped = errno == EPIPE || errno == ECONNRESET;
      return failed(std::string("send: ") + std::strerror(errno));
    }
    sent += size_t(n);
  }

  std::string answer;
  for (;;) {
    const ParseResult parsed = parseAnswer(answer);
    if (parsed.status == ParseStatus::Malformed) return failed("the server's answer is malformed");
    pollfd p{fd.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, msLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return failed("no answer in time");
    char buf[4096];
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      dropped = errno == ECONNRESET && answer.empty();
      return failed(std::string("recv: ") + std::strerror(errno));
    }
    if (n == 0) {
      // The server has closed: what came must be one whole answer.
      if (parsed.status != ParseStatus::Complete) {
        dropped = answer.empty();
        return failed("the server closed without an answer");
      }
      ClientResult r;
      r.text = parsed.frame.payload;
      switch (parsed.frame.kind) {
        case Kind::NoData:
          r.status = ClientStatus::NoData;
          r.error = "the server has no item " + std::string(payload);
          return r;
        case Kind::Processed:
          if (kind != Kind::Execute) return failed("unexpected answer");
          r.status = ClientStatus::Ok;
          return r;
        case Kind::Data:
          if (kind != Kind::Request) return failed("unexpected answer");
          r.status = ClientStatus::Ok;
          return r;
        default:
          return failed("unexpected answer");
      }
    }
    answer.append(buf, size_t(n));
  }
}

ClientResult converse(std::string_view service, std::string_view topic, Kind kind, std::string_view payload,
                      int timeoutMs) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // A server that closes a connection without answering (it had too many
  // waiting, or took this one for idle) has executed nothing: the request
  // is sent again while the wait lasts.
  for (int backoffMs = 10;; backoffMs = std::min(backoffMs * 2, 200)) {
    bool dropped = false;
    ClientResult r = converseOnce(service, topic, kind, payload, deadline, dropped);
    if (!dropped || msLeft(deadline) == 0) return r;
    pause(deadline, backoffMs);
  }
}

}  // namespace

ClientResult execute(std::string_view service, std::string_view topic, std::string_view macro, int timeoutMs) {
  return converse(service, topic, Kind::Execute, macro, timeoutMs);
}

ClientResult request(std::string_view service, std::string_view topic, std::string_view item, int timeoutMs) {
  return converse(service, topic, Kind::Request, item, timeoutMs);
}

}  // namespace tesmo::dde
