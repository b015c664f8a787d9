#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orven::platform {
namespace {

// Each view stays the text kept, across many blocks, a text longer than a
// block, and the keeper moved.
TEST(LargePages, KeptTextsViewsStayTheirTextsAsMoreAreKeptAndTheKeeperMoves) {
  KeptTexts texts;
  std::vector<std::string> kept;
  std::vector<std::string_view> views;
  for (int i = 0; i < 400'000; ++i) {
    kept.push_back(i == 1'000 ? std::string(20 << 20, 'p') : "produk " + std::to_string(i));
    views.push_back(texts.keep(kept.back()));
  }
  views.push_back(texts.keep(""));
  kept.emplace_back();
  KeptTexts moved = std::move(texts);
  moved.keep("setelah");
  for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(views[i], kept[i]) << i;
}

// A list in pieces of both sizes holds what is put in it as it grows.
TEST(LargePages, ALargeListGrowsThroughBothKindsOfPiece) {
  LargeVector<std::int64_t> list;
  for (std::int64_t i = 0; i < 1'000'000; ++i) list.push_back(i * 3);
  for (std::int64_t i = 0; i < 1'000'000; i += 9'973) ASSERT_EQ(list[static_cast<std::size_t>(i)], i * 3);
}

}  // namespace
}  // namespace orven::platform
