#pragma once
// The client's side of a DDE conversation (see dde_protocol.h): one request,
// one answer, over the server's local socket. Blocking, plain C++ without
// Qt, so it works from any thread and from a program without an event loop.

#include <string>
#include <string_view>

namespace tesmo::dde {

enum class ClientStatus {
  Ok,        // executed ("processed"), or the item's text is in `text`
  NoServer,  // nobody serves the service and topic
  NoData,    // the server has no such item
  Failed,    // anything else; `error` says what
};

struct ClientResult {
  ClientStatus status = ClientStatus::Failed;
  std::string text;
  std::string error;
};

// Sends the execute macro `macro` (bytes, no zero byte, at most kMaxPayload)
// and waits at most `timeoutMs` for the answer.
ClientResult execute(std::string_view service, std::string_view topic, std::string_view macro, int timeoutMs);

// Requests the item `item` and waits at most `timeoutMs` for its text.
ClientResult request(std::string_view service, std::string_view topic, std::string_view item, int timeoutMs);

}  // namespace tesmo::dde
