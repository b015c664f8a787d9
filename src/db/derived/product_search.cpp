// The counter's search lists (see product_search.h). The lists hold only
// what the search orders by; whether a product really matches is always
// decided by the search's own LIKE, so a list may hold more than it needs to,
// never less.

#include "db/derived/product_search.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "db/derived_data.h"

namespace orven::db {
namespace {

// One row per active product: its place in the search order and the text its
// grams are cut from (name, code and unit barcodes in lower case, one per
// line; a gram never spans a line).
constexpr std::string_view kSearchListTables =
    "CREATE TABLE IF NOT EXISTS cari_produk ("
    "id_produk INTEGER PRIMARY KEY, habis INTEGER NOT NULL, nama TEXT NOT NULL, konversi_min INTEGER, "
    "teks TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_cari_produk_urut ON cari_produk(habis, nama);"
    "CREATE TABLE IF NOT EXISTS cari_produk_gram ("
    "gram TEXT NOT NULL, habis INTEGER NOT NULL, nama TEXT NOT NULL, id_produk INTEGER NOT NULL, "
    "PRIMARY KEY (gram, habis, nama, id_produk)) WITHOUT ROWID;"
    // A row here while a bulk rewrite runs: the triggers stand still until
    // the refill.
    "CREATE TABLE IF NOT EXISTS cari_produk_jeda (x INTEGER);";

// The grams of the listed products, {where} choosing which ones. json_each
// over an array as long as the text numbers its characters.
constexpr std::string_view kSearchGramsOf =
    "SELECT substr(c.teks, j.key + 1, n.len) AS gram, c.habis, c.nama, c.id_produk FROM cari_produk c "
    "JOIN json_each('[' || substr(replace(hex(zeroblob(length(c.teks))), '00', ',0'), 2) || ']') j "
    "JOIN (SELECT 2 AS len UNION ALL SELECT 3) n "
    "WHERE {where} AND j.key + n.len <= length(c.teks) AND instr(substr(c.teks, j.key + 1, n.len), char(10)) = 0";

// "habis" is 0 when the stock covers the smallest unit, the search's own
// "p.stok_dasar >= ps.konversi" on that unit.
constexpr std::string_view kSearchRowOf =
    "INSERT INTO cari_produk (id_produk, habis, nama, konversi_min, teks) "
    "SELECT p.id_produk, CASE WHEN p.stok_dasar >= u.k THEN 0 ELSE 1 END, p.nama_produk, u.k, "
    "lower(p.nama_produk || char(10) || p.kode_produk || char(10) || coalesce(u.kode, '')) "
    "FROM data_produk p, (SELECT MIN(konversi) AS k, group_concat(kode_produk, char(10)) AS kode "
    "FROM data_produk_satuan WHERE id_produk = {id}) u "
    "WHERE p.id_produk = {id} AND p.is_active = 1";

constexpr std::string_view kSearchRowsOfAll =
    "INSERT INTO cari_produk (id_produk, habis, nama, konversi_min, teks) "
    "SELECT p.id_produk, CASE WHEN p.stok_dasar >= u.k THEN 0 ELSE 1 END, p.nama_produk, u.k, "
    "lower(p.nama_produk || char(10) || p.kode_produk || char(10) || coalesce(u.kode, '')) "
    "FROM data_produk p LEFT JOIN (SELECT id_produk, MIN(konversi) AS k, group_concat(kode_produk, char(10)) AS kode "
    "FROM data_produk_satuan GROUP BY id_produk) u ON u.id_produk = p.id_produk "
    "WHERE p.is_active = 1";

constexpr std::string_view kSearchListsPaused = "NOT EXISTS (SELECT 1 FROM cari_produk_jeda)";

// The four statements that put product {id} in the lists anew.
std::string search_rebuild_of(std::string_view id) {
  std::string where = fmt::format("c.id_produk = {}", id);
  return fmt::format(
      // Equalities on the whole key, so each gram is one look-up in its list.
      "DELETE FROM cari_produk_gram WHERE gram IN (SELECT gram FROM ({grams})) "
      "AND habis = (SELECT habis FROM cari_produk WHERE id_produk = {id}) "
      "AND nama = (SELECT nama FROM cari_produk WHERE id_produk = {id}) AND id_produk = {id};"
      "DELETE FROM cari_produk WHERE id_produk = {id};"
      "{row};"
      "INSERT OR IGNORE INTO cari_produk_gram (gram, habis, nama, id_produk) {grams};",
      fmt::arg("grams", fmt::format(fmt::runtime(kSearchGramsOf), fmt::arg("where", where))), fmt::arg("id", id),
      fmt::arg("row", fmt::format(fmt::runtime(kSearchRowOf), fmt::arg("id", id))));
}

std::string search_trigger(std::string_view name, std::string_view event, std::string_view when,
                           std::string_view body) {
  return fmt::format("CREATE TRIGGER IF NOT EXISTS {} AFTER {} FOR EACH ROW WHEN {}{} BEGIN {} END;", name, event,
                     kSearchListsPaused, when, body);
}

// A product's place changes with its name, code, active flag and with its
// stock crossing its smallest unit; its grams with its texts and its units.
std::string search_list_triggers() {
  constexpr std::string_view kProductChanged =
      " AND (OLD.nama_produk IS NOT NEW.nama_produk OR OLD.kode_produk IS NOT NEW.kode_produk "
      "OR OLD.is_active IS NOT NEW.is_active OR EXISTS (SELECT 1 FROM cari_produk c WHERE c.id_produk = "
      "NEW.id_produk AND c.habis IS NOT (CASE WHEN NEW.stok_dasar >= c.konversi_min THEN 0 ELSE 1 END)))";
  constexpr std::string_view kUnitChanged =
      " AND (OLD.kode_produk IS NOT NEW.kode_produk OR OLD.konversi IS NOT NEW.konversi)";
  std::string old_and_new = search_rebuild_of("OLD.id_produk") + search_rebuild_of("NEW.id_produk");
  return search_trigger("cari_produk_baru", "INSERT ON data_produk", "", search_rebuild_of("NEW.id_produk")) +
         search_trigger("cari_produk_ubah", "UPDATE OF nama_produk, kode_produk, stok_dasar, is_active ON data_produk",
                        std::string(" AND OLD.id_produk = NEW.id_produk") + std::string(kProductChanged),
                        search_rebuild_of("NEW.id_produk")) +
         search_trigger("cari_produk_pindah", "UPDATE OF id_produk ON data_produk",
                        " AND OLD.id_produk IS NOT NEW.id_produk", old_and_new) +
         search_trigger("cari_produk_hapus", "DELETE ON data_produk", "", search_rebuild_of("OLD.id_produk")) +
         search_trigger("cari_produk_satuan_baru", "INSERT ON data_produk_satuan", "",
                        search_rebuild_of("NEW.id_produk")) +
         search_trigger("cari_produk_satuan_ubah", "UPDATE OF kode_produk, konversi ON data_produk_satuan",
                        std::string(" AND OLD.id_produk = NEW.id_produk") + std::string(kUnitChanged),
                        search_rebuild_of("NEW.id_produk")) +
         search_trigger("cari_produk_satuan_pindah", "UPDATE OF id_produk ON data_produk_satuan",
                        " AND OLD.id_produk IS NOT NEW.id_produk", old_and_new) +
         search_trigger("cari_produk_satuan_hapus", "DELETE ON data_produk_satuan", "",
                        search_rebuild_of("OLD.id_produk"));
}

// Counting a gram's list stops at the length below which the list costs less
// to check product by product than seeking the other grams' lists along it.
std::atomic<std::int64_t> search_short_list{kProductSearchShortList};
// Grams walked together: past a few, another list to agree on costs more
// than it skips.
constexpr std::size_t kSearchWalkedGrams = 6;
// Longer texts go to the records, where SQLite judges the pattern itself.
constexpr std::size_t kSearchLongestListedText = 1000;

constexpr std::string_view kSearchGramCount =
    "SELECT COUNT(*) FROM (SELECT 1 FROM cari_produk_gram WHERE gram = ?1 LIMIT ?2)";

bool search_gram_char(unsigned char c) { return c < 0x80 && c != '%' && c != '_' && c != '\n'; }

}  // namespace

void ensure_product_search(Db& db) {
  bool fresh = derived_table_missing(db, "cari_produk") || derived_table_missing(db, "cari_produk_gram");
  db.exec(kSearchListTables);
  db.exec(search_list_triggers());
  bool paused = db.query("SELECT COUNT(*) FROM cari_produk_jeda").single_int64() > 0;
  if (fresh || paused) refill_product_search(db);
}

void refill_product_search(Db& db) {
  db.exec("DELETE FROM cari_produk_gram; DELETE FROM cari_produk; DELETE FROM cari_produk_jeda;");
  db.exec(kSearchRowsOfAll);
  // In the list's own order, so the rows are appended rather than scattered.
  db.exec(
      fmt::format("INSERT OR IGNORE INTO cari_produk_gram (gram, habis, nama, id_produk) {} "
                  "ORDER BY 1, 2, 3, 4",
                  fmt::format(fmt::runtime(kSearchGramsOf), fmt::arg("where", "1"))));
}

void clear_product_search(Db& db) {
  db.exec(
      "DELETE FROM cari_produk_gram; DELETE FROM cari_produk; DELETE FROM cari_produk_jeda; "
      "INSERT INTO cari_produk_jeda (x) VALUES (1);");
}

std::vector<std::string> product_search_grams(std::string_view text) {
  std::vector<std::string> runs(1);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (!search_gram_char(c)) {
      if (!runs.back().empty()) runs.emplace_back();
      continue;
    }
    runs.back() += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  std::size_t longest = 0;
  for (const std::string& run : runs) longest = std::max(longest, run.size());
  if (longest < 2) return {};
  std::size_t size = longest >= 3 ? 3 : 2;
  std::vector<std::string> grams;
  for (const std::string& run : runs) {
    for (std::size_t i = 0; i + size <= run.size(); ++i) {
      std::string gram = run.substr(i, size);
      if (std::find(grams.begin(), grams.end(), gram) == grams.end()) grams.push_back(std::move(gram));
    }
  }
  return grams;
}

void set_product_search_short_list(std::int64_t entries) { search_short_list.store(entries); }

ProductSearchPlan plan_product_search(Db& db, std::string_view text) {
  ProductSearchPlan plan;
  if (text.size() > kSearchLongestListedText || text.find('\0') != std::string_view::npos) return plan;
  std::vector<std::string> grams = product_search_grams(text);
  if (grams.empty()) {
    plan.source = ProductSearchPlan::Source::WholeList;
    return plan;
  }
  plan.source = ProductSearchPlan::Source::Grams;
  plan.gram = grams.front();
  if (grams.size() == 1) return plan;
  const std::int64_t short_list = search_short_list.load();
  std::int64_t cap = short_list;
  for (const std::string& gram : grams) {
    std::int64_t n = db.query(kSearchGramCount).bind_all(gram, cap).single_int64();
    if (n < cap) {
      plan.gram = gram;
      cap = n;
      if (n == 0) break;
    }
  }
  // A short list is walked alone; when every list is long, the products
  // they all hold are walked, from pieces all over the text, first and last
  // among them: a product that holds them all holds most of the text, so
  // few fail its LIKE.
  if (cap < short_list) return plan;
  plan.source = ProductSearchPlan::Source::AllGrams;
  // The first gram counted leads: the lists are walked in turn from it.
  if (grams.size() <= kSearchWalkedGrams) {
    plan.grams = grams;
  } else {
    for (std::size_t i = 0; i < kSearchWalkedGrams; ++i)
      plan.grams.push_back(grams[i * (grams.size() - 1) / (kSearchWalkedGrams - 1)]);
  }
  return plan;
}

}  // namespace orven::db
