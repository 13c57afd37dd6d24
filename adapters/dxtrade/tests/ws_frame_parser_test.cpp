/*
 * Tests splitting DXtrade push WebSocket frames into a tracking id and messages. It covers
 * parse_ws_frame on one frame, and PushFrameReader, which can hold the start of a length-prefixed
 * message until later frames complete it. Frames split on '|'. The first id-shaped part gives the
 * tracking id. Digit parts are length prefixes counted in UTF-16 units that keep a message whole
 * even if it contains bars. JSON envelopes in object or array form become messages. Further cases
 * check the trace lines, that held text gives way to a frame that stands alone, and that long
 * hostile frames are scanned in bounded time.
 */
#include "dxtrade/push/ws_frame_parser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "push_test_support.h"
#include "text/utf8.h"

namespace quendrix::dxtrade {
namespace {

using testing::unhandled;

// Mixed case is still taken as a tracking id; kOtherId is id-shaped too, but only the first id in
// a frame is kept.
const std::string kId = "0a1B2c3D-4e5F-6a7b-8c9d-0e1f2a3b4c5d";
const std::string kOtherId = "ffffffff-ffff-ffff-ffff-ffffffffffff";

// Unknown types keep the expectations short: each envelope comes back whole.
std::string env(const std::string& type, const std::string& body = "null") {
  return R"({"type":")" + type + R"(","body":)" + body + "}";
}

// Byte length of the UTF-8 sequence starting at pos; zero is turned into one so a scan over the
// text always moves forward.
std::size_t text_step(std::string_view text, std::size_t pos) {
  const std::size_t length = text::utf8_sequence_length(text, pos);
  return length == 0 ? 1 : length;
}

// The prefix is the byte count, which equals the UTF-16 unit count only for ASCII; the
// wide-character tests compute their own prefixes.
std::string prefixed(const std::string& message) {
  return std::to_string(message.size()) + "|" + message;
}

struct FrameCase {
  std::string name;
  std::string frame;
  std::optional<std::string> tracking_id;
  std::vector<WsMessage> messages;
  // Printing only the name keeps gtest's parameter output readable.
  friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, GivesTrackingIdAndMessages) {
  const auto& c = GetParam();
  const PushFrame frame = parse_ws_frame(c.frame, PushTrace::silent());
  EXPECT_EQ(frame.tracking_id, c.tracking_id);
  EXPECT_EQ(frame.messages, c.messages);
  // A reader that held nothing parses a lone frame the same way.
  PushFrameReader reader;
  // A fresh reader holds nothing, so it must give exactly what the free function gives.
  EXPECT_EQ(reader.parse(c.frame, PushTrace::silent()), frame);
}

// In array form the type comes first and the body is the third element ("B",7 gives null).
// Duplicate keys, a non-string type, trailing text, four elements or a non-string first element
// drop the envelope. For LengthInUtf16Units, the 19 characters before the body, plus 6 units of
// body ("é" is 1 unit, "😀" is 2) and the closing brace, make 26 units, although the message is 29
// bytes. With 21 units, the cut falls after the opening quote and the emoji's first unit.
INSTANTIATE_TEST_SUITE_P(
    PlainSplit, FrameTest,
    ::testing::Values(
        FrameCase{"DigitsAndBarsOnly", "12||345|", std::nullopt, {}},
        FrameCase{"Empty", "", std::nullopt, {}}, FrameCase{"IdThenDigits", kId + "|12|", kId, {}},
        FrameCase{"IdThenEnvelope", kId + "|" + env("A"), kId, {unhandled("A", "null")}},
        FrameCase{"SecondIdIsNotTaken",
                  kId + "|" + kOtherId + "|" + env("A"),
                  kId,
                  {unhandled("A", "null")}},
        FrameCase{"AllDigitIdLengthIsAPrefix",
                  std::string(36, '7') + "|" + env("A"),
                  std::nullopt,
                  {unhandled("A", "null")}},
        FrameCase{"NearIdsAreDropped",
                  "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5g|0a1b2c3d_4e5f-6a7b-8c9d-0e1f2a3b4c5d|" +
                      kId.substr(1) + "|" + kId + "0",
                  std::nullopt,
                  {}},
        FrameCase{"MessagesInFrameOrder",
                  "5|" + env("A") + "|7|" + env("B", "[1]") + "|" + env("C") + "|",
                  std::nullopt,
                  {unhandled("A", "null"), unhandled("B", "[1]"), unhandled("C", "null")}},
        FrameCase{"ObjectWithTypeOnly", R"({"type":"T"})", std::nullopt, {unhandled("T", "null")}},
        FrameCase{"ExtraKeyIgnored",
                  R"({"x":[1],"type":"T","body":2})",
                  std::nullopt,
                  {unhandled("T", "2")}},
        FrameCase{"BadEnvelopesDropped",
                  R"({"body":1}|{"type":"A","type":"B"}|{"type":1}|{"type":"A"} x|{"type":"A",)"
                  R"("accountId":1,"accountId":2}|"str"|null|[]|["A",1,2,3]|[1])",
                  std::nullopt,
                  {}},
        FrameCase{"WhitespaceAroundValue",
                  " \t{\"type\":\"A\"}\n",
                  std::nullopt,
                  {unhandled("A", "null")}},
        FrameCase{"ArrayForms",
                  R"(["A"]|["B",7]|["C",null,{"k":1}])",
                  std::nullopt,
                  {unhandled("A", "null"), unhandled("B", "null"), unhandled("C", R"({"k":1})")}},
        FrameCase{"TooDeepIsDropped",
                  R"({"type":"D","body":)" + std::string(200, '[') + std::string(200, ']') + "}|" +
                      env("A"),
                  std::nullopt,
                  {unhandled("A", "null")}},
        // Left whole by their length prefixes.
        FrameCase{"BarInsideAMessage",
                  prefixed(env("A", R"("x|y")")) + "|",
                  std::nullopt,
                  {unhandled("A", R"("x|y")")}},
        FrameCase{"MessagesWithoutSeparators",
                  prefixed(env("A")) + prefixed(env("B", R"("a|b")")) + prefixed(kId),
                  kId,
                  {unhandled("A", "null"), unhandled("B", R"("a|b")")}},
        FrameCase{"LengthInUtf16Units",
                  // "é" is one unit in two bytes, "😀" two units in four bytes.
                  "26|" + env("A", "\"\xC3\xA9|\xF0\x9F\x98\x80\""),
                  std::nullopt,
                  {unhandled("A", "\"\xC3\xA9|\xF0\x9F\x98\x80\"")}},
        FrameCase{"PrefixThatDoesNotFitFallsBack",
                  "99|" + env("A") + "|3|" + env("B"),
                  std::nullopt,
                  {unhandled("A", "null"), unhandled("B", "null")}},
        FrameCase{"PrefixSplittingASurrogatePair",
                  // 21 units would end inside the emoji: read part by part.
                  "21|" + env("A", "\"\xF0\x9F\x98\x80\"") + "|",
                  std::nullopt,
                  {unhandled("A", "\"\xF0\x9F\x98\x80\"")}},
        FrameCase{"PrefixedHandshakeParts", prefixed(kId + "|25000|X") + "|", kId, {}}),
    [](const auto& info) { return info.param.name; });

// lines holds the exact trace output expected, in order.
struct TraceCase {
  std::string name;
  std::string frame;
  std::vector<std::string> lines;
  friend void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }
};

class FrameTraceTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(FrameTraceTest, TracesEachPart) {
  std::vector<std::string> lines;
  const PushFrame traced = parse_ws_frame(GetParam().frame, PushTrace::capture(lines));
  EXPECT_EQ(lines, GetParam().lines);
  // Capturing a trace must not change what is parsed.
  EXPECT_EQ(traced, parse_ws_frame(GetParam().frame, PushTrace::silent()));
}

// 303 bytes but 302 characters, because "é" is two bytes; it lets the cuts be checked by
// characters.
const std::string kLongText = std::string(299, 'a') + "\xC3\xA9" + "zz";

// The 300-character cut keeps "{" plus 299 'a' and drops "é". The non-JSON case starts 100
// characters in, so its part is 199 'a', "é" and "zz": 202 characters counted, not 203 bytes. Its
// 200-character cut ends just after "é". A part with a leading space that fails to parse is
// reported as non-JSON, its space counted among its 11 characters.
INSTANTIATE_TEST_SUITE_P(
    Traces, FrameTraceTest,
    ::testing::Values(
        TraceCase{
            "GotMessageBeforeDispatch",
            R"({"type":"A","accountId":"x"}|{"type":"ACCOUNT_SWITCHED","accountId":7})",
            {R"([ws] Got message type=A accountId="x")",
             "[ws] Got message type=ACCOUNT_SWITCHED accountId=7", "[ws] ACCOUNT_SWITCHED to "}},
        TraceCase{"SecondIdIsNonJson",
                  kId + "|" + kOtherId,
                  {"[ws] Non-JSON frame part (36 chars): " + kOtherId}},
        TraceCase{"LeadingSpaceFailureIsNonJson",
                  " {\"type\":1}",
                  {"[ws] Non-JSON frame part (11 chars):  {\"type\":1}"}},
        TraceCase{"EnvelopeFailureCutAt300Chars",
                  "{" + kLongText,
                  {"[ws] Failed to parse envelope: key must be a string at line 1 column 2 | "
                   "raw: {" +
                   std::string(299, 'a')}},
        TraceCase{"NonJsonCutAt200Chars",
                  kLongText.substr(100),
                  {"[ws] Non-JSON frame part (202 chars): " + std::string(199, 'a') + "\xC3\xA9"}}),
    [](const auto& info) { return info.param.name; });

// The message is fed in pieces of 10 and 20 characters, then the rest, and nothing comes out until
// the last piece. The last frame also carries a whole second message, which must come out after
// the first.
TEST(PushFrameReader, CompletesAMessageAcrossFrames) {
  const std::string message = env("A", R"({"text":"one|two","n":[1,2,3]})");
  const std::string whole = prefixed(message);
  PushFrameReader reader;
  const auto trace = PushTrace::silent();
  EXPECT_EQ(reader.parse(whole.substr(0, 10), trace), PushFrame{});
  EXPECT_TRUE(reader.holds_partial_message());
  EXPECT_EQ(reader.parse(whole.substr(10, 20), trace), PushFrame{});
  const PushFrame last = reader.parse(whole.substr(30) + "|" + prefixed(env("B")), trace);
  EXPECT_EQ(last.messages,
            (std::vector<WsMessage>{unhandled("A", R"({"text":"one|two","n":[1,2,3]})"),
                                    unhandled("B", "null")}));
  EXPECT_FALSE(reader.holds_partial_message());
}

TEST(PushFrameReader, DropsHeldTextWhenTheNextFrameStandsAlone) {
  const std::string message = env("A", R"({"n":[1,2,3]})");
  const auto trace = PushTrace::silent();
  // Each case first feeds 13 characters: "33|" and the first 10 characters of the 33-character
  // message. In JoinedTextDoesNotRead, the 23 spaces bring the held text to exactly 33 units, yet
  // the result is not an envelope, so nothing is taken from it.
  struct {
    std::string name;
    std::string next;
    std::vector<WsMessage> messages;
  } cases[] = {
      // The next frame gives a message by itself, so it is not a continuation.
      {"NextFrameHasAnEnvelope", env("B"), {unhandled("B", "null")}},
      // The joined text fits but does not read as an envelope.
      {"JoinedTextDoesNotRead", std::string(message.size() - 10, ' '), {}},
      {"NextFrameHasTheTrackingId", kId + "|" + std::string(60, 'x'), {}},
  };
  for (const auto& c : cases) {
    PushFrameReader reader;
    EXPECT_EQ(reader.parse(prefixed(message).substr(0, 13), trace), PushFrame{}) << c.name;
    const PushFrame next = reader.parse(c.next, trace);
    EXPECT_EQ(next.messages, c.messages) << c.name;
    // Once held text is dropped, the frame reads exactly as it would alone.
    EXPECT_EQ(next, parse_ws_frame(c.next, trace)) << c.name;
    EXPECT_FALSE(reader.holds_partial_message()) << c.name;
  }
}

TEST(PushFrameReader, NeverHoldsWhatAFrameGivesByItself) {
  // The prefix runs past the end, but the rest reads: each part on its own.
  PushFrameReader reader;
  // 500 units runs well past the frame's end, so the parts are read one by one and the trailing
  // "12" is not held.
  const PushFrame frame = reader.parse("500|" + env("A") + "|12", PushTrace::silent());
  EXPECT_EQ(frame.messages, std::vector<WsMessage>{unhandled("A", "null")});
  EXPECT_FALSE(reader.holds_partial_message());
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Hostile frames of about a megabyte: each byte is scanned a bounded number
// of times (these took minutes when every prefix rescanned the rest), and
// the messages among them still come out.
TEST(PushFrameReader, LengthPrefixChainsAndLyingPrefixesCostLittle) {
  const auto trace = PushTrace::silent();
  const std::string quote = prefixed(env("Q", "[1]"));
  struct {
    std::string name;
    std::string frame;
    std::vector<WsMessage> messages;
  } cases[] = {
      {"PrefixesThatRunPastTheEnd", repeated("16777216|", 100'000), {}},
      {"PrefixesThatLandOnNoSeparator",
       repeated("100000|", 140'000) + quote,
       {unhandled("Q", "[1]")}},
      {"PrefixesWithWideCharacters", repeated("70|\xF0\x9F\x98\x80", 100'000), {}},
      {"TenThousandSeparators", std::string(10'000, '|') + quote, {unhandled("Q", "[1]")}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_ws_frame(c.frame, trace).messages, c.messages) << c.name;
    PushFrameReader reader;
    // A reader starts empty, so it must give the same messages as the free function.
    EXPECT_EQ(reader.parse(c.frame, trace).messages, c.messages) << c.name;
  }
}

// A lying prefix, then hundreds of frames that give nothing: all of it is
// held (and appended to, not copied for each frame), and the first frame
// that stands alone is read.
TEST(PushFrameReader, HeldTextAfterALyingPrefixGivesWayToTheNextMessage) {
  const auto trace = PushTrace::silent();
  PushFrameReader reader;
  // 16000000 units cannot be satisfied by the next 2000 frames of 100 characters, so each one only
  // adds to what is held.
  EXPECT_EQ(reader.parse("16000000|" + std::string(100, 'x'), trace), PushFrame{});
  for (int i = 0; i < 2'000; ++i) {
    ASSERT_EQ(reader.parse(std::string(100, 'y'), trace), PushFrame{});
    ASSERT_TRUE(reader.holds_partial_message());
  }
  const std::string quote = prefixed(env("Q", "[1]"));
  EXPECT_EQ(reader.parse(quote, trace).messages, std::vector<WsMessage>{unhandled("Q", "[1]")});
  EXPECT_FALSE(reader.holds_partial_message());
}

// A message spread over many frames, some splitting a four-byte character.
TEST(PushFrameReader, CompletesAMessageOverManyFramesWithWideCharacters) {
  // Each piece "a😀é" is 7 bytes but 4 UTF-16 units. The 5000 pieces plus two quotes give 35002
  // bytes and 20002 units.
  const std::string body = "\"" + repeated("a\xF0\x9F\x98\x80\xC3\xA9", 5'000) + "\"";
  std::size_t units = 0;
  // A four-byte UTF-8 character is a surrogate pair, two UTF-16 units; every other sequence is one
  // unit.
  for (std::size_t i = 0; i < body.size(); i += text_step(body, i))
    units += text_step(body, i) == 4 ? 2 : 1;
  const std::string message = env("A", body);
  // The prefix is the message's byte length with the body's bytes swapped for its units, since
  // only the body holds non-ASCII text.
  const std::string whole = std::to_string(message.size() - body.size() + units) + "|" + message +
                            "|" + prefixed(env("B"));
  PushFrameReader reader;
  const auto trace = PushTrace::silent();
  std::vector<WsMessage> got;
  // 777-byte pieces do not line up with the 7-byte pattern, so some frames cut a four-byte
  // character in two.
  for (std::size_t pos = 0; pos < whole.size(); pos += 777) {
    PushFrame frame = reader.parse(whole.substr(pos, 777), trace);
    for (auto& m : frame.messages) got.push_back(std::move(m));
  }
  EXPECT_EQ(got, (std::vector<WsMessage>{unhandled("A", body), unhandled("B", "null")}));
}

}  // namespace
}  // namespace quendrix::dxtrade
