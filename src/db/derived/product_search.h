#pragma once
// The counter's search lists: every active product once in the order the
// search answers in (stock that covers the smallest unit first, then the name
// in binary order, then the id), numbered in that order, and a word index of
// the three-character pieces of its name, code and unit barcodes (ASCII
// letters in lower case) under those numbers, so each piece's products come
// out in the same order. Triggers on the products and their units keep both;
// the search walks them and still checks each product with its own LIKE.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/store/database.h"

namespace orven::db {

// The piece's steps for the derived-data list.
void ensure_product_search(Db& db);
void refill_product_search(Db& db);
// Empties the lists and stops their triggers until the next refill (which
// makes them again), so that a bulk rewrite of the products does not
// maintain what the refill recomputes.
void clear_product_search(Db& db);
// The lists of earlier builds, one row per piece and product, which the
// piece's ensure converts.
inline constexpr std::string_view kProductSearchRetired[] = {"cari_produk_gram"};

// How a typed text can be served from the lists.
struct ProductSearchPlan {
  enum class Source {
    WholeList,  // walk every active product in order, checking each
    Grams,      // walk the list of `gram`, checking each
    AllGrams,   // walk the products that the lists of all `grams` hold, checking each
    Records,    // the lists cannot answer this text: ask the records
  };
  Source source = Source::Records;
  std::string gram;
  // For Grams and AllGrams: the grams whose lists are walked together (for
  // Grams, `gram` alone).
  std::vector<std::string> grams;
  // The word index's query for the products that hold every one of `grams`;
  // nothing when no product can hold them.
  std::optional<std::string> match;
};

// The pieces of a typed text that every match must hold: its runs of ASCII
// characters that are neither LIKE wildcards nor line breaks, in lower case,
// cut into grams of three characters (two when no run is longer).
std::vector<std::string> product_search_grams(std::string_view text);

// The word index's query (a MATCH text) for the products that hold every one
// of `grams`, or nothing when no product holds one of them. A gram of two
// characters stands for the pieces that start with it.
std::optional<std::string> product_search_match(Db& db, const std::vector<std::string>& grams);

// Chooses how to answer `text`: the list of its one gram or of its rarest
// gram when that list is short, else the products every list of a few of its
// grams holds, walked together.
ProductSearchPlan plan_product_search(Db& db, std::string_view text);

// The length below which a gram's list counts as short. Changed for the
// whole process; a small shop's lists are all short, so a test of the walk
// together lowers it.
inline constexpr std::int64_t kProductSearchShortList = 500;
void set_product_search_short_list(std::int64_t entries);

}  // namespace orven::db
