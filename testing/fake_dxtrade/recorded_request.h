#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::testing {

struct WireHeader {
  std::string name;
  std::string value;

  friend bool operator==(const WireHeader&, const WireHeader&) = default;
};

// One request as it came over the wire.
struct RecordedRequest {
  std::string method;
  // Path and query exactly as sent.
  std::string target;
  // The target before '?', and the raw text after it.
  std::string path;
  std::string query;
  // Every header in wire order, names spelt as sent, repeats kept.
  std::vector<WireHeader> headers;
  std::string body;
  // A WebSocket upgrade request (push channel handshake).
  bool upgrade = false;

  // Names compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_values(std::string_view name) const;
  std::vector<std::string> header_names() const;
};

}  // namespace quendrix::testing
