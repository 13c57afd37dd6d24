#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quendrix::dxtrade {

// A stretch [begin, end) of bytes in a text.
struct ByteSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Finds every occurrence of any of many byte strings in one pass over a text
// (an Aho-Corasick automaton): building and searching take time linear in
// the bytes, however many strings there are.
class SecretMatcher {
 public:
  explicit SecretMatcher(std::span<const std::string> secrets);

  bool empty() const { return nodes_.size() == 1; }
  // Each place where a secret ends, with the longest secret ending there;
  // in order of their ends.
  std::vector<ByteSpan> find_all(std::string_view text) const;

 private:
  struct Node {
    std::uint32_t first_child = 0;
    std::uint32_t next_sibling = 0;
    std::uint32_t fallback = 0;
    // Length of the longest secret that ends here (via fallbacks too).
    std::uint32_t longest = 0;
    unsigned char byte = 0;
  };

  std::uint32_t child(std::uint32_t node, unsigned char byte) const;
  void insert(std::string_view secret);
  void link_fallbacks();

  std::vector<Node> nodes_;
};

}  // namespace quendrix::dxtrade
