/*
 * Builds a byte trie of the secrets in one vector. Children form first-child/next-sibling lists,
 * and index 0 serves as both the root and the "none" marker. Fallback links are then added so that
 * find_all reads each byte once. The constructor must insert every secret before link_fallbacks
 * runs, because fallbacks and the inherited longest values depend on the complete trie.
 */
#include "dxtrade/session/secret_matcher.h"

#include <algorithm>

namespace quendrix::dxtrade {
namespace {

constexpr std::uint32_t kRoot = 0;

}  // namespace

SecretMatcher::SecretMatcher(std::span<const std::string> secrets) {
  nodes_.emplace_back();
  for (const std::string& secret : secrets) insert(secret);
  link_fallbacks();
}

std::uint32_t SecretMatcher::child(std::uint32_t node, unsigned char byte) const {
  // 0 ends a sibling list; this works because the root is never a child of any node.
  for (std::uint32_t next = nodes_[node].first_child; next != kRoot;
       next = nodes_[next].next_sibling) {
    if (nodes_[next].byte == byte) return next;
  }
  return kRoot;
}

void SecretMatcher::insert(std::string_view secret) {
  if (secret.empty()) return;
  std::uint32_t node = kRoot;
  for (const char c : secret) {
    const auto byte = static_cast<unsigned char>(c);
    std::uint32_t next = child(node, byte);
    if (next == kRoot) {
      next = static_cast<std::uint32_t>(nodes_.size());
      Node added;
      added.byte = byte;
      // A new child goes to the front of its parent's list, so siblings sit in reverse insertion
      // order.
      added.next_sibling = nodes_[node].first_child;
      nodes_.push_back(added);
      nodes_[node].first_child = next;
    }
    node = next;
  }
  nodes_[node].longest = static_cast<std::uint32_t>(secret.size());
}

// Breadth first, so that a node's fallback (a shorter string) is complete
// before the node itself.
void SecretMatcher::link_fallbacks() {
  std::vector<std::uint32_t> queue;
  queue.reserve(nodes_.size());
  for (std::uint32_t c = nodes_[kRoot].first_child; c != kRoot; c = nodes_[c].next_sibling)
    queue.push_back(c);
  for (std::size_t at = 0; at < queue.size(); ++at) {
    const std::uint32_t node = queue[at];
    for (std::uint32_t c = nodes_[node].first_child; c != kRoot; c = nodes_[c].next_sibling) {
      std::uint32_t fallback = nodes_[node].fallback;
      while (fallback != kRoot && child(fallback, nodes_[c].byte) == kRoot)
        fallback = nodes_[fallback].fallback;
      fallback = child(fallback, nodes_[c].byte);
      nodes_[c].fallback = fallback;
      // Inheriting from the fallback lets a node report a secret that ends as its suffix: with
      // "abc" and "b", the node for "ab" takes longest 1 from "b", so "b" is reported while "ab"
      // is read.
      nodes_[c].longest = std::max(nodes_[c].longest, nodes_[fallback].longest);
      queue.push_back(c);
    }
  }
}

std::vector<ByteSpan> SecretMatcher::find_all(std::string_view text) const {
  std::vector<ByteSpan> found;
  if (empty()) return found;
  std::uint32_t state = kRoot;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::uint32_t next = child(state, byte);
    while (next == kRoot && state != kRoot) {
      state = nodes_[state].fallback;
      next = child(state, byte);
    }
    state = next;
    // Only the longest secret ending at i is reported; any shorter one ends at the same byte and
    // lies inside that span. With "xab" and "ab", text "xab" yields [0,3) alone.
    if (const std::uint32_t length = nodes_[state].longest; length > 0)
      found.push_back({i + 1 - length, i + 1});
  }
  return found;
}

}  // namespace quendrix::dxtrade
