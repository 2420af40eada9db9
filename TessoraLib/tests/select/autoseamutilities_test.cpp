/*
 * Tests the choice of the most frequent label among given candidates, and the way a library
 * message reaches its callback. The first is a table of cases; the second records what the
 * callback receives in a global list.
 */
#include "select/autoseamutilities.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ctessora.h"

namespace {

using NTZR::CAutoTools::MostFrequentLabel;

TEST(MostFrequentLabelTest, Cases) {
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct SCase {
    const char* Name;
    std::vector<std::uint32_t> Labels;
    std::vector<std::uint32_t> Candidates;
    std::vector<std::uint32_t> Elements;
    std::uint32_t Expected;
  };
  // In the first case the elements carry 7, 5 and 7, so 7 wins by two to one. The two tie cases
  // swap the labels but still give 5: the order of the candidates decides, not that of the
  // elements.
  const std::vector<SCase> cases = {
      {"most", {7, 5, 7}, {5, 7}, {0, 1, 2}, 7},
      {"first on ties", {5, 7}, {5, 7}, {0, 1}, 5},
      {"later candidate needs more", {7, 5}, {5, 7}, {0, 1}, 5},
      {"only listed elements count", {7, 7, 5}, {5, 7}, {2}, 5},
      {"no element carries a candidate", {1, 2}, {5, 7}, {0, 1}, kNone},
      {"no candidates", {5}, {}, {0}, kNone},
      {"elements past the labels carry none", {5}, {5}, {3, 4}, kNone},
      {"unassigned label is not a candidate", {kNone, kNone, 3}, {3}, {0, 1, 2}, 3},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(MostFrequentLabel(c.Labels, c.Candidates, c.Elements), c.Expected) << c.Name;
  }
}

// Filled by the callback, so the test clears it before use.
std::vector<std::pair<std::string, std::uint32_t>> g_received;

void Receive(const std::string& text, std::uint32_t level) { g_received.emplace_back(text, level); }

TEST(SendMessageTest, TextGoesAsItStandsAndIsDroppedWithoutCallback) {
  g_received.clear();
  NTZR::CTessora lib;
  lib.SendMessage(std::string("groups          : 3"), 0);
  EXPECT_TRUE(g_received.empty());

  NTZR::CTessora::Callbacks callbacks;
  callbacks.Message = &Receive;
  lib.SetCallbacks(callbacks);
  lib.SendMessage(std::string("groups smoothed : 2"), 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].first, "groups smoothed : 2");
  EXPECT_EQ(g_received[0].second, 0u);
}

}  // namespace
