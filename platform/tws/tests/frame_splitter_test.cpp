/*
 * Checks FrameSplitter, which gets arbitrary chunks of the byte stream through feed and hands back
 * whole payloads through next. next returns an error on a protocol fault; otherwise it returns an
 * optional that stays empty until a complete frame is buffered.
 */
#include "tws/frame_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tws/wire_format.h"

namespace quendrix::tws {
namespace {

using namespace std::string_literals;

// Calls next until it reports no complete frame left. Every call must succeed, so an error ends
// the drain and also fails the expectation.
std::vector<std::string> drain(FrameSplitter& splitter) {
  std::vector<std::string> frames;
  while (true) {
    auto next = splitter.next();
    EXPECT_TRUE(next.has_value());
    if (!next || !*next) return frames;
    frames.push_back(**next);
  }
}

TEST(FrameSplitter, FramesSplitAtEveryByteBoundaryComeOutWhole) {
  // Includes an empty payload and one of 300 bytes, so length prefixes with zero and with a
  // non-zero second byte both get split.
  const std::vector<std::string> payloads = {"9\0001\0007\0"s, ""s, "15\0001\0DU1,U2,\0"s,
                                             std::string(300, 'z')};
  std::string stream;
  for (const auto& p : payloads) stream += frame(p);
  // Each first cut, with second cuts every 7 bytes, splits the stream into three feeds. Some feeds
  // are empty, and some cuts fall inside a length prefix.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    for (std::size_t second_cut = cut; second_cut <= stream.size(); second_cut += 7) {
      FrameSplitter splitter;
      std::vector<std::string> got;
      splitter.feed(std::string_view(stream).substr(0, cut));
      for (auto& f : drain(splitter)) got.push_back(f);
      splitter.feed(std::string_view(stream).substr(cut, second_cut - cut));
      for (auto& f : drain(splitter)) got.push_back(f);
      splitter.feed(std::string_view(stream).substr(second_cut));
      for (auto& f : drain(splitter)) got.push_back(f);
      ASSERT_EQ(got, payloads) << "cuts at " << cut << " and " << second_cut;
      // After the whole stream is drained, no bytes may remain held back.
      EXPECT_EQ(splitter.buffered(), 0u);
    }
  }
}

TEST(FrameSplitter, OversizedLengthIsRefusedBeforeAnyAllocation) {
  FrameSplitter splitter;
  // The header alone must trigger the Protocol error, before any payload bytes arrive.
  splitter.feed("\x01\0\0\x01"s);  // 16 MiB + 1
  const auto next = splitter.next();
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().kind, TwsErrorKind::Protocol);

  FrameSplitter at_cap;
  at_cap.feed("\x01\0\0\0"s);  // exactly 16 MiB: allowed, just incomplete
  const auto waiting = at_cap.next();
  ASSERT_TRUE(waiting.has_value());
  EXPECT_FALSE(waiting->has_value());
}

}  // namespace
}  // namespace quendrix::tws
