// The DDE wire format: frames, their limits, and socket names.
#include <gtest/gtest.h>

#include <string>

#include "platform/dde_protocol.h"

namespace tesmo::dde {
namespace {

// Builds a frame header by hand so the encoder is checked against a layout it does not share: the
// magic "TDDE", one kind byte, then the length as four bytes, lowest first. A length of 300 gives
// the bytes 0x2c, 0x01, 0x00, 0x00.
std::string header(char kind, uint32_t length) {
  std::string h = "TDDE";
  h += kind;
  for (int i = 0; i < 4; ++i) h += char((length >> (8 * i)) & 0xff);
  return h;
}

TEST(DdeProtocol, RequestFramesParseWholeAndEveryPrefixIsIncomplete) {
  // The cases cover a payload with spaces, an item name and an empty payload. A zero length frame
  // is complete with its header alone.
  for (auto [kind, payload] : {std::pair{Kind::Execute, std::string("PRG /home/a b/main.prg")},
                               std::pair{Kind::Request, std::string("DdeServerItem1")},
                               std::pair{Kind::Execute, std::string()}}) {
    const std::string frame = encodeFrame(kind, payload);
    ASSERT_EQ(frame, header(char(kind), uint32_t(payload.size())) + payload);
    // Every strict prefix, the empty string included, must be Incomplete and never Malformed. This
    // lets a reader wait for more bytes however the frame is split.
    for (size_t n = 0; n < frame.size(); ++n)
      ASSERT_EQ(parseRequest(frame.substr(0, n)).status, ParseStatus::Incomplete) << n;
    const ParseResult r = parseRequest(frame);
    ASSERT_EQ(r.status, ParseStatus::Complete);
    EXPECT_EQ(r.frame.kind, kind);
    EXPECT_EQ(r.frame.payload, payload);
  }
}

// Each case must be refused at the earliest byte that shows the fault. "X" fails on its first
// byte, and the unknown kind fails at five bytes, before any length arrives.
TEST(DdeProtocol, MalformedRequestsAreRecognisedAsSoonAsTheyShow) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic at the first byte", "X"},
      {"wrong magic later", "TDDX"},
      {"an answer kind sent as request", header('A', 0)},
      {"an unknown kind", header('Q', 0).substr(0, 5)},
      {"a length above the bound", header('E', uint32_t(kMaxPayload + 1))},
      {"a length with the top bit set", header('E', 0x80000000u)},
      {"a zero byte in the payload", header('E', 4) + std::string("ab\0", 3)},
      {"bytes after the frame", encodeFrame(Kind::Execute, "TPJ x") + "T"},
      {"text instead of a frame", "TPJ /home/x.tpj\n"},
  };
  // Trailing bytes after a whole frame are refused because a connection carries exactly one
  // request.
  for (const auto& c : cases) EXPECT_EQ(parseRequest(c.bytes).status, ParseStatus::Malformed) << c.what;
}

// The bound is inclusive: exactly kMaxPayload bytes are accepted, while kMaxPayload + 1 is refused
// above.
TEST(DdeProtocol, TheLargestPayloadIsAccepted) {
  const std::string payload(kMaxPayload, 'x');
  EXPECT_EQ(parseRequest(encodeFrame(Kind::Execute, payload)).status, ParseStatus::Complete);
}

// Each parser accepts only the kinds of its own direction.
TEST(DdeProtocol, AnswersAndRequestsDoNotPassForEachOther) {
  EXPECT_EQ(parseAnswer(encodeFrame(Kind::Processed, kProcessed)).status, ParseStatus::Complete);
  EXPECT_EQ(parseAnswer(encodeFrame(Kind::NoData, "")).status, ParseStatus::Complete);
  EXPECT_EQ(parseAnswer(encodeFrame(Kind::Execute, "x")).status, ParseStatus::Malformed);
  EXPECT_EQ(parseRequest(encodeFrame(Kind::Data, "x")).status, ParseStatus::Malformed);
}

// Names are lower-cased and joined with a hyphen. Any name that is empty, starts with a dot, holds
// a slash, or holds a space or control character gives no name at all.
TEST(DdeProtocol, SocketNamesIgnoreCaseAndNeverLeaveTheDirectory) {
  EXPECT_EQ(socketName("TesmoIDE", "TideDde"), "tesmoide-tidedde");
  EXPECT_EQ(socketName("tesmoide", "TIDEDDE"), socketName("TESMOIDE", "tidedde"));
  for (auto [service, topic] : {std::pair{"../x", "t"}, std::pair{"a/b", "t"}, std::pair{"s", ".."},
                                std::pair{"", "t"}, std::pair{"s", ".hidden"}, std::pair{"s t", "t"},
                                std::pair{"s", "t\n"}})
    EXPECT_FALSE(socketName(service, topic)) << service << " " << topic;
  // The length bound is inclusive.
  EXPECT_TRUE(socketName(std::string(kMaxNameLength, 'a'), "t"));
  EXPECT_FALSE(socketName(std::string(kMaxNameLength + 1, 'a'), "t"));
}

}  // namespace
}  // namespace tesmo::dde
