// The counter's search answers from its kept lists exactly what the records
// answer: the same rows in the same order for every kind of typed text, the
// lists equal a recount after every kind of product, unit and stock write,
// and the search walks them by their indexes.

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "db/backup.h"
#include "db/derived/derived_data.h"
#include "db/derived/product_search.h"
#include "db/derived/product_search_walk.h"
#include "db/kasir/kasir_fixture.h"
#include "db/kasir/product_row.h"
#include "test_support/sanitizer.h"
#include "test_support/short_search_lists.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

// The search as it read every product before the lists existed: the
// reference each answer is compared with.
constexpr const char* kSearchOverRecords =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, p.id_kategori, p.merk, "
    "ps.id_satuan, ps.kode_produk, ps.harga_jual, ps.harga_beli, ps.konversi, s.nama_satuan "
    "FROM data_produk p "
    "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
    "AND ps.konversi = (SELECT MIN(m.konversi) FROM data_produk_satuan m WHERE m.id_produk = p.id_produk) "
    "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE p.is_active = 1 AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR p.id_produk IN "
    "(SELECT x.id_produk FROM data_produk_satuan x WHERE x.kode_produk LIKE ?1)) "
    "ORDER BY CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END DESC, p.nama_produk ASC LIMIT 30";

// The price check as it read every product before the lists existed.
constexpr const char* kPriceCheckOverRecords =
    "SELECT p.id_produk, p.kode_produk, p.nama_produk, p.stok_dasar, p.id_kategori, p.merk, "
    "ps.id_satuan, ps.kode_produk, ps.harga_jual, ps.harga_beli, ps.konversi, s.nama_satuan "
    "FROM data_produk p "
    "CROSS JOIN data_produk_satuan ps ON ps.id_produk = p.id_produk "
    "JOIN data_satuan s ON s.id_satuan = ps.id_satuan "
    "WHERE p.is_active = 1 AND (p.nama_produk LIKE ?1 OR p.kode_produk LIKE ?1 OR p.id_produk IN "
    "(SELECT x.id_produk FROM data_produk_satuan x WHERE x.kode_produk LIKE ?1)) "
    "ORDER BY CASE WHEN p.stok_dasar >= ps.konversi THEN 1 ELSE 0 END DESC, p.nama_produk ASC, ps.konversi ASC "
    "LIMIT 25";

// Texts of one to six characters and more: letters in either case, digits,
// the wildcards, "!" (no escape character), non-ASCII letters, spaces, a
// line break, and texts that match nothing.
const std::vector<std::string> kTypedTexts = {
    "",
    "a",
    "K",
    "k",
    "x",
    "7",
    "%",
    "_",
    "!",
    " ",
    "é",
    "É",
    "\n",
    "ko",
    "KO",
    "Ko",
    "pi",
    "10",
    "89",
    "%%",
    "__",
    "!%",
    "a!",
    "_a",
    "a_",
    "é1",
    "üb",
    "\n1",
    "kop",
    "KOP",
    "opi",
    "pi ",
    "100",
    "899",
    "a%b",
    "k_p",
    "o_i",
    "!x!",
    "prd",
    "PRD-",
    "Kopi",
    "kopi",
    "teh b",
    "Teh B",
    "kopi s",
    "opi su",
    "k%p%i",
    "ri_1",
    "zzzz",
    "Éclair",
    "éc",
    "ÉCLAIR",
    "gula%1",
    "1 kg",
    "99",
    "ABC",
    "abc12",
    "xyz",
    "8990001",
    "sü%",
    "b\n",
    "l \n",
    "o%",
    "%o",
    "S__u",
    "2",
    "jeruk",
    "APEL",
    "apel",
    "q",
    // Four to ten characters: several grams walked together.
    "kopi s",
    "KOPI SARI",
    "opi sari",
    "pi sa",
    "i s",
    "teh besar",
    "Teh Bes",
    "gula 1",
    "a 1 kg",
    "sari 100 g",
    "kopi kopi",
    "aaaa",
    "kopikopi",
    "sarisari",
    "kop%sari",
    "kopi_s",
    "opi !",
    "a!_b",
    "bara!",
    "Bara! 1",
    "Mie Kecil",
    "mIe kEcIl",
    "isi 10",
    "SI 10 ",
    "apel isi",
    "ri 10",
    "100 g 1",
    "Éclair S",
    "clair sa",
    "süß sari",
    "ß sar",
    "kecil 11",
    "jeruk be",
    "PRD-000",
    "rd-00",
    "kop1000x",
    "op12x",
    "89900",
    "e\nkopi",
    "zzzzzz",
    "kopi xyz",
    "50% sar",
    "0% s",
    "a_b 1",
};

class SearchLists : public test::KasirTest {
 protected:
  SearchLists() {
    db_.exec(
        "CREATE VIRTUAL TABLE temp.cari_produk_kata_per_produk USING fts5vocab(main, cari_produk_teks, 'instance')");
  }

  // A shop of varied products from a seeded generator: names repeated and in
  // both cases, with wildcard characters and non-ASCII letters; zero stock,
  // inactive products, products without units, units whose name is missing,
  // several units sharing the smallest konversi, barcodes with letters.
  enum class Written { ThroughTriggers, InBulk };
  void seed_shop(std::uint32_t seed, int count, Written written = Written::ThroughTriggers) {
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> words = {"Kopi", "kopi", "KOPI", "Teh",   "teh", "Gula", "Éclair", "éclair",
                                            "Süß",  "Apel", "apel", "Jeruk", "50%", "a_b",  "Bara!",  "Mie"};
    const std::vector<std::string> tails = {"Sari", "sari", "100 g", "1 kg", "isi 10", "Besar", "kecil", ""};
    auto write = [&] {
      for (int i = 0; i < count; ++i) {
        std::string nama = words[pick(words.size())];
        if (pick(4) != 0) nama += " " + tails[pick(tails.size())];
        if (pick(3) == 0) nama += " " + std::to_string(pick(120));
        std::string kode = pick(5) == 0 ? fmt::format("prd-{}", i) : fmt::format("PRD-{:04}", i);
        std::int64_t stok = pick(4) == 0 ? 0 : static_cast<std::int64_t>(pick(40));
        add_product(kode, nama, stok, pick(9) != 0, pick(12) == 0 ? 0 : 1 + static_cast<int>(pick(3)), rng);
      }
    };
    if (written == Written::InBulk) {
      in_bulk(write);
    } else {
      write();
    }
  }

  // Runs `write` as an import writes its products: in one transaction, the
  // lists stopped and counted once at its end. The products' own triggers
  // took most of the time of the cases that only search a large shop; the
  // cases that check the triggers write through them.
  template <class Write>
  void in_bulk(Write write) {
    // Off around the transaction, which ignores the pragma.
    past_foreign_keys(true, [&] {
      Transaction txn(db_, Transaction::Mode::Immediate);
      clear_product_search(db_);
      write();
      refill_product_search(db_);
      txn.commit();
    });
  }

  // Unit 99 has no name row: only a write past the foreign keys leaves one.
  // The keys are turned off for such writes alone: turning them off or on
  // makes SQLite prepare every statement again, and the lists' triggers with
  // each write on the products.
  static constexpr std::int64_t kNamelessUnit = 99;
  template <class Write>
  void past_foreign_keys(bool needed, Write write) {
    if (!needed || keys_off_) {
      write();
      return;
    }
    db_.exec("PRAGMA foreign_keys = OFF");
    keys_off_ = true;
    write();
    db_.exec("PRAGMA foreign_keys = ON");
    keys_off_ = false;
  }
  bool keys_off_ = false;

  void add_product(const std::string& kode, const std::string& nama, std::int64_t stok, bool active, int units,
                   std::mt19937& rng) {
    std::vector<test::KasirUnit> list;
    bool nameless = false;
    for (int u = 0; u < units; ++u) {
      list.push_back(random_unit(rng));
      nameless = nameless || list.back().id_satuan == kNamelessUnit;
    }
    past_foreign_keys(nameless, [&] { product(kode, nama, stok, list, active); });
  }

  void add_unit(std::int64_t id, std::mt19937& rng) {
    test::KasirUnit u = random_unit(rng);
    past_foreign_keys(u.id_satuan == kNamelessUnit, [&] {
      db_.query("INSERT INTO data_produk_satuan (id_produk, id_satuan, kode_produk, konversi) VALUES (?1, ?2, ?3, ?4)")
          .bind_all(id, u.id_satuan, u.barcode, u.konversi)
          .run();
    });
  }

  static test::KasirUnit random_unit(std::mt19937& rng) {
    const std::vector<std::int64_t> konversi = {1, 1, 6, 12, 24};
    std::int64_t satuan = rng() % 10 == 0 ? kNamelessUnit : 1 + static_cast<std::int64_t>(rng() % 3);
    std::optional<std::string> barcode;
    switch (rng() % 4) {
      case 0:
        break;
      case 1:
        barcode = fmt::format("899{:07}", rng() % 10'000'000);
        break;
      case 2:
        barcode = fmt::format("KOP{}x", rng() % 1000);
        break;
      default:
        barcode = fmt::format("{}", rng() % 100'000);
        break;
    }
    return test::KasirUnit(satuan, konversi[rng() % konversi.size()], barcode, 1500, 1000);
  }

  std::vector<std::string> from_records(const char* sql, const std::string& text) {
    std::vector<std::string> out;
    auto q = db_.query_uncached(sql);
    q.bind_all("%" + text + "%");
    while (q.step()) out.push_back(to_json(kasir_detail::read_product_row(q)).dump());
    return out;
  }
  static std::vector<std::string> dumped(const std::vector<ProdukKasirRow>& rows) {
    std::vector<std::string> out;
    for (const ProdukKasirRow& r : rows) out.push_back(to_json(r).dump());
    return out;
  }
  // Each text answered as the lists of this small shop are (all short, each
  // walked alone) and as a large shop's long lists are walked together.
  void expect_same_answers(const std::string& when, const std::vector<std::string>& texts = kTypedTexts) {
    for (std::int64_t short_list : {kProductSearchShortList, std::int64_t{0}}) {
      test::ShortSearchLists lists(short_list);
      for (const std::string& text : texts) {
        std::string label = fmt::format("{}, lists short below {}, ", when, short_list);
        EXPECT_EQ(dumped(query_products(db_, text)), from_records(kSearchOverRecords, text))
            << label << "search \"" << text << "\"";
        EXPECT_EQ(dumped(query_cek_harga(db_, text)), from_records(kPriceCheckOverRecords, text))
            << label << "price check \"" << text << "\"";
      }
    }
  }
  // The lists as kept: each product's row, and the products the word index
  // holds under each of its pieces.
  std::vector<std::string> kept() {
    std::vector<std::string> out = rows("SELECT id_produk, habis, nama, konversi_min FROM cari_produk ORDER BY 1");
    for (std::string& r : rows(std::string(kPiecesHeld) + " ORDER BY 1, 2")) out.push_back("piece " + r);
    return out;
  }
  // Each piece of the word index with the product it holds it for, read from
  // the index's own entries (one per piece and product: it keeps no
  // positions). Pieces across a line break are no text's and never searched
  // (a unit's barcodes may come in either order).
  static constexpr const char* kPiecesHeld =
      "SELECT v.term, c.id_produk FROM temp.cari_produk_kata_per_produk v JOIN cari_produk c ON c.kunci = v.doc "
      "WHERE instr(v.term, char(10)) = 0";
  // The rows in which the kept lists and a refill of them differ, each marked
  // with the side that holds it, and the kept products whose number is out of
  // the search order or whose key does not carry their in-stock flag: none
  // when they are right. SQLite compares them, since the lists run to
  // thousands of rows and some cases compare them after every write.
  std::vector<std::string> unlike_recount() {
    db_.exec("SAVEPOINT recount");
    std::vector<std::string> out = rows(
        "SELECT 'out of order', a.id_produk FROM (SELECT id_produk, row_number() OVER (ORDER BY kunci) AS r "
        "FROM cari_produk) a JOIN (SELECT id_produk, row_number() OVER (ORDER BY habis, nama, id_produk) AS r "
        "FROM cari_produk) b ON b.id_produk = a.id_produk WHERE a.r IS NOT b.r "
        "UNION ALL SELECT 'key', id_produk FROM cari_produk WHERE kunci IS NOT urut + habis * 4611686018427387904 "
        "OR urut < 1 OR urut >= 4611686018427387904 "
        "UNION ALL SELECT 'paused', x FROM cari_produk_jeda");
    db_.exec("CREATE TEMP TABLE kept_cari_produk AS SELECT id_produk, habis, nama, konversi_min FROM cari_produk;");
    db_.exec(std::string("CREATE TEMP TABLE kept_piece AS ") + kPiecesHeld);
    refill_product_search(db_);
    // Each side's pieces are read once: the index is asked once per piece.
    db_.exec(std::string("CREATE TEMP TABLE recount_piece AS ") + kPiecesHeld);
    std::vector<std::string> unlike = rows(
        "SELECT 'kept', * FROM (SELECT * FROM temp.kept_cari_produk EXCEPT "
        "SELECT id_produk, habis, nama, konversi_min FROM main.cari_produk) "
        "UNION ALL SELECT 'recount', * FROM (SELECT id_produk, habis, nama, konversi_min "
        "FROM main.cari_produk EXCEPT SELECT * FROM temp.kept_cari_produk) "
        "UNION ALL SELECT 'kept piece', *, NULL, NULL FROM (SELECT * FROM temp.kept_piece EXCEPT "
        "SELECT * FROM temp.recount_piece) "
        "UNION ALL SELECT 'recount piece', *, NULL, NULL FROM (SELECT * FROM temp.recount_piece EXCEPT "
        "SELECT * FROM temp.kept_piece)");
    out.insert(out.end(), unlike.begin(), unlike.end());
    db_.exec("ROLLBACK TO recount; RELEASE recount");
    return out;
  }
};

TEST_F(SearchLists, EveryTypedTextGetsTheRecordsRowsInTheirOrder) {
  seed_shop(20261214, 600, Written::InBulk);
  expect_same_answers("seeded shop");
  // Many products of one name and stock group: ties come in id order.
  std::mt19937 rng(7);
  for (int i = 0; i < 40; ++i) add_product(fmt::format("DUP-{}", i), "Kopi Sari", 5 + i % 3, true, 2, rng);
  expect_same_answers("repeated names");
}

// Hundreds of products that hold every gram of a text but miss it, between
// the ones that hold it, many of one name, in and out of stock: the walk
// takes them a batch at a time, and a batch may end inside a run of one
// name.
TEST_F(SearchLists, TextsWhoseGramsManyProductsHoldAnswerAlike) {
  std::mt19937 rng(31337);
  const std::vector<std::string> first = {"Kopi", "kopi", "Roti", "Abadi"};
  const std::vector<std::string> second = {"Abadi", "Sari", "sachet", "Sentosa", "Sari Abadi"};
  const std::vector<std::string> last = {"sachet", "1 kg", "sari", "isi sachet", ""};
  in_bulk([&] {
    for (int i = 0; i < 900; ++i) {
      std::string nama = first[rng() % first.size()] + " " + second[rng() % second.size()];
      std::string tail = last[rng() % last.size()];
      if (!tail.empty()) nama += " " + tail;
      if (rng() % 2 == 0) nama += " " + std::to_string(rng() % 6);
      std::int64_t stok = rng() % 3 == 0 ? 0 : static_cast<std::int64_t>(rng() % 30);
      add_product(fmt::format("K-{}", i), nama, stok, rng() % 10 != 0, rng() % 15 == 0 ? 0 : 1 + rng() % 3, rng);
    }
  });
  const std::vector<std::string> texts = {
      "kopi s",   "kopi sa",   "pi sa",      "i sachet",      "kopi abadi s", "ti sari",    "opi sachet 1",
      "oti s",    "kopi sari", "di sa",      "sari abadi sa", "Abadi Sari",   "i sari 3",   "sachet 2",
      "kopi sen", "sachet s",  "di isi sac", "KOPI SARI ABA", "abadi abadi",  "sari sari",  "kopi_sa",
      "ti%sa",    "i s",       "ab s",       "sentosa 1 kg",  "Roti Sentosa", "ti sentosa", "ri a"};
  expect_same_answers("crowded lists", texts);
}

// The walk finds in each part of the list exactly the products whose text
// holds every gram (a gram of two characters included), in the list's order.
TEST_F(SearchLists, TheWalkOfSeveralGramsMeetsTheirListsIntersection) {
  seed_shop(77, 500, Written::InBulk);
  const std::vector<std::vector<std::string>> gram_sets = {
      {"kop", "opi"}, {"i s", "kop", "pi "}, {"ari", "sar", " sa", "i 1"}, {"ku", "zz"}, {"100", "ap", "el"},
      {"pel"},        {"eh ", "teh"},        {"prd", "rd-", "d-0"},        {"ko"},       {"10", "0 "}};
  for (const auto& grams : gram_sets) {
    for (std::int64_t habis : {0, 1}) {
      std::string sql = "SELECT nama, id_produk FROM cari_produk WHERE habis = ?1";
      for (std::size_t i = 0; i < grams.size(); ++i) sql += fmt::format(" AND instr(teks, ?{}) > 0", i + 2);
      sql += " ORDER BY nama, id_produk";
      std::vector<std::string> expected;
      auto q = db_.query_uncached(sql);
      q.bind(1, habis);
      for (std::size_t i = 0; i < grams.size(); ++i) q.bind(static_cast<int>(i + 2), grams[i]);
      while (q.step()) expected.push_back(fmt::format("{}|{}", q.text(0), q.int64(1)));
      std::vector<std::string> walked;
      ProductGramWalk walk(db_, product_search_match(db_, grams), habis);
      while (auto listed = walk.next()) walked.push_back(fmt::format("{}|{}", listed->nama, listed->id_produk));
      EXPECT_FALSE(walk.failed());
      EXPECT_EQ(walked, expected) << fmt::format("{} in part {}", fmt::join(grams, ","), habis);
    }
  }
}

// Products added one after another at one place of the name order, before
// or after each other, take the numbers between their neighbours until none
// is left, then their neighbours' numbers are spread out again; the lists
// stay in order and equal to a recount, and the search answers as the
// records do.
TEST_F(SearchLists, ProductsAddedAtOnePlaceSpreadTheirNeighboursNumbers) {
  seed_shop(12, 120);
  std::mt19937 rng(5);
  for (int i = 0; i < 150; ++i) {
    add_product(fmt::format("DESC-{}", i), fmt::format("Kopi Sari {:04}", 999 - i), 3, true, 1, rng);
    add_product(fmt::format("ASC-{}", i), fmt::format("Kopi Sari {:04}", i), 0, true, 1, rng);
    add_product(fmt::format("END-{}", i), fmt::format("zz {:04}", i), 3, true, 1, rng);
    if (i % 10 == 0 || i == 149) {
      ASSERT_EQ(unlike_recount(), std::vector<std::string>{}) << "after " << i;
    }
  }
  // A product renamed into the crowded place moves there.
  db_.exec("UPDATE data_produk SET nama_produk = 'Kopi Sari 0500' WHERE kode_produk = 'END-7'");
  EXPECT_EQ(unlike_recount(), std::vector<std::string>{});
  expect_same_answers("one crowded place", {"kopi sari", "sari 09", "ri 0", "zz", "zz 01", "kopi", "sari 05"});
}

TEST_F(SearchLists, ListsEqualARecountAfterEveryWrite) {
  seed_shop(99, 150);
  ASSERT_EQ(unlike_recount(), std::vector<std::string>{});
  std::mt19937 rng(4242);
  auto any_product = [&] {
    std::int64_t count = db_.query("SELECT COUNT(*) FROM data_produk").single_int64();
    return db_.query("SELECT id_produk FROM data_produk ORDER BY id_produk LIMIT 1 OFFSET ?1")
        .bind_all(static_cast<std::int64_t>(rng() % count))
        .single_int64();
  };
  // Each write names the product ?1, the step's number ?2 and another product ?3.
  struct Write {
    const char* name;
    const char* sql;  // null: written by the test itself
  };
  const std::vector<Write> writes = {
      {"create", nullptr},
      {"unit added", nullptr},
      {"rename", "UPDATE data_produk SET nama_produk = 'Ganti ' || (?2 % 50) || ' teh' WHERE id_produk = ?1"},
      {"rename case", "UPDATE data_produk SET nama_produk = upper(nama_produk) WHERE id_produk = ?1"},
      {"code", "UPDATE data_produk SET kode_produk = 'KODE-' || ?2 WHERE id_produk = ?1"},
      {"unit removed",
       "DELETE FROM data_produk_satuan WHERE id = (SELECT MAX(id) FROM data_produk_satuan WHERE id_produk = ?1)"},
      {"barcode", "UPDATE data_produk_satuan SET kode_produk = 'BC' || ?2 WHERE id_produk = ?1"},
      {"konversi", "UPDATE data_produk_satuan SET konversi = konversi * 2 WHERE id_produk = ?1"},
      {"stock zero", "UPDATE data_produk SET stok_dasar = 0 WHERE id_produk = ?1"},
      {"stock back", "UPDATE data_produk SET stok_dasar = 30 WHERE id_produk = ?1"},
      {"stock by one", "UPDATE data_produk SET stok_dasar = stok_dasar - 1 WHERE id_produk = ?1"},
      {"deactivate", "UPDATE data_produk SET is_active = 0 WHERE id_produk = ?1"},
      {"reactivate", "UPDATE data_produk SET is_active = 1 WHERE id_produk = ?1"},
      {"product gone", "DELETE FROM data_produk WHERE id_produk = ?1"},
      {"unit moved",
       "UPDATE data_produk_satuan SET id_produk = ?3 WHERE id = (SELECT MIN(id) FROM data_produk_satuan "
       "WHERE id_produk = ?1)"},
      // Only a product without units can change its id (the units refer to it).
      {"id changed",
       "UPDATE data_produk SET id_produk = (SELECT MAX(id_produk) + 1 FROM data_produk) WHERE id_produk = "
       "(SELECT MIN(id_produk) FROM data_produk WHERE id_produk NOT IN (SELECT id_produk FROM data_produk_satuan))"},
  };
  // The sanitizer build looks for faults of the program's own code, and that
  // code is the same at every step: the writes and the triggers that keep the
  // lists run inside SQLite, which the sanitizer does not instrument. It runs
  // the same 400 writes and compares the lists at every twentieth step and the
  // last, where each recount costs it a quarter of a second; the normal build
  // compares them after every write.
  constexpr int kSteps = 400;
  constexpr int kRecountEvery = test::kAddressSanitizer ? 20 : 1;
  for (int i = 0; i < kSteps; ++i) {
    const Write& write = writes[rng() % writes.size()];
    std::string step = write.name;
    std::int64_t id = any_product();
    if (write.sql) {
      std::string sql = write.sql;
      Query q = db_.query(sql);
      if (sql.find("?1") != std::string::npos) q.bind(1, id);
      if (sql.find("?2") != std::string::npos) q.bind(2, i);
      if (sql.find("?3") != std::string::npos) q.bind(3, any_product());
      q.run();
    } else if (step == "create") {
      add_product(fmt::format("NEW-{}", i), fmt::format("Baru {} kopi", i % 7), rng() % 20, true, 1 + rng() % 3, rng);
    } else {
      add_unit(id, rng);
    }
    if (i % kRecountEvery != kRecountEvery - 1) continue;
    ASSERT_EQ(unlike_recount(), std::vector<std::string>{})
        << "after step " << i << ": " << step << " of product " << id;
  }
  expect_same_answers("after the writes");
}

TEST_F(SearchLists, TheStartUpStepKeepsTheListsAndTheWipeEmptiesThem) {
  seed_shop(5, 80);
  std::vector<std::string> before = kept();
  // The numbers the triggers gave stay: a start that finds the lists current
  // does not count them afresh.
  std::vector<std::string> numbers = rows("SELECT id_produk, kunci FROM cari_produk ORDER BY 1");
  ensure_derived_data(db_);
  ensure_derived_data(db_);
  EXPECT_EQ(kept(), before);
  EXPECT_EQ(rows("SELECT id_produk, kunci FROM cari_produk ORDER BY 1"), numbers);
  // A trigger of an earlier build is made again and the lists counted afresh.
  db_.exec(
      "DROP TRIGGER cari_produk_hapus; CREATE TRIGGER cari_produk_hapus AFTER DELETE ON data_produk BEGIN "
      "SELECT 1; END;");
  ensure_derived_data(db_);
  EXPECT_EQ(kept(), before);
  EXPECT_NE(
      rows("SELECT sql FROM sqlite_master WHERE name = 'cari_produk_hapus'"),
      std::vector<std::string>{"CREATE TRIGGER cari_produk_hapus AFTER DELETE ON data_produk BEGIN SELECT 1; END"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'cari_produk%'"),
            std::vector<std::string>{"9"});
  // Lists dropped (a file from before them) are made and filled at the next start.
  db_.exec("DROP TABLE cari_produk_teks; DROP TABLE cari_produk;");
  ensure_derived_data(db_);
  EXPECT_EQ(kept(), before);
  // A file with the lists of an earlier build, one row per piece and product,
  // drops them and their triggers and makes the word index.
  db_.exec(
      "DROP TRIGGER cari_produk_baru; DROP TABLE cari_produk_kata; DROP TABLE cari_produk_teks; DROP TABLE "
      "cari_produk;"
      "CREATE TABLE cari_produk (id_produk INTEGER PRIMARY KEY, habis INTEGER NOT NULL, nama TEXT NOT NULL, "
      "konversi_min INTEGER, teks TEXT NOT NULL);"
      "CREATE TABLE cari_produk_gram (gram TEXT NOT NULL, habis INTEGER NOT NULL, nama TEXT NOT NULL, "
      "id_produk INTEGER NOT NULL, PRIMARY KEY (gram, habis, nama, id_produk)) WITHOUT ROWID;"
      "CREATE TRIGGER cari_produk_baru AFTER INSERT ON data_produk BEGIN "
      "INSERT INTO cari_produk_gram VALUES ('x', 0, NEW.nama_produk, NEW.id_produk); END;");
  ensure_derived_data(db_);
  EXPECT_EQ(kept(), before);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_master WHERE name = 'cari_produk_gram' OR sql LIKE '%cari_produk_gram%'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'cari_produk%'"),
            std::vector<std::string>{"9"});
  product("PRD-NEW", "Kopi Sesudah", 3, {{1, 1, "899222"}});
  EXPECT_EQ(unlike_recount(), std::vector<std::string>{});
  expect_same_answers("after the conversion", {"kopi", "sesudah", "899", "ko"});

  // The wipe's checks of the foreign keys would count the units without a
  // name row that the seed wrote past them.
  db_.exec("PRAGMA foreign_keys = OFF; DELETE FROM data_produk_satuan WHERE id_satuan = 99; PRAGMA foreign_keys = ON;");
  {
    Transaction txn(db_, Transaction::Mode::Immediate);
    ASSERT_TRUE(wipe_business_data(db_));
    txn.commit();
  }
  EXPECT_EQ(kept(), std::vector<std::string>{});
  EXPECT_EQ(rows("SELECT COUNT(*) FROM cari_produk_jeda"), std::vector<std::string>{"0"});
  product("PRD-1", "Kopi Baru", 3, {{1, 1, "899111"}});  // the wipe kept the base unit only
  EXPECT_EQ(unlike_recount(), std::vector<std::string>{});
  expect_same_answers("after the wipe");
}

// A product import stops the lists for its rows and counts them once after
// them, in its own transaction: the lists then equal a recount, the search
// finds the imported products at once, and the triggers keep what follows.
TEST_F(SearchLists, AProductImportLeavesTheListsEqualToARecount) {
  seed_shop(9, 60);
  constexpr std::int64_t kImportAdmin = 41;
  app_.add_user(kImportAdmin, 1, true);
  // Names that all fall between two neighbours of the search order, some
  // without stock, and one row that renames a product already kept.
  std::string text = "kode_produk;nama_produk;satuan_dasar;harga_beli;harga_jual;barcode;stok_awal";
  for (int i = 0; i < 300; ++i) {
    text += fmt::format("\nIMP-{0:03};Kopi Sari Impor {0:03};PCS;100;150;899777{0:03};{1}", i, i % 3 == 0 ? 0 : 4);
  }
  std::string renamed = rows("SELECT kode_produk FROM data_produk ORDER BY id_produk LIMIT 1").front();
  text += fmt::format("\n{};Zebra Diubah Impor;PCS;100;150;;", renamed);
  std::filesystem::path csv = app_.dir().path() / "produk.csv";
  test::write_file(csv, text);
  Json report = run("db_csv_import",
                    Json{{"actorId", kImportAdmin}, {"entity", "produk"}, {"path", csv.string()}, {"mode", "update"}});
  ASSERT_EQ(report["error_count"], 0) << report.dump();
  ASSERT_EQ(report["applied"], true) << report.dump();
  EXPECT_EQ(report["created"], 300);
  EXPECT_EQ(report["updated"], 1);
  EXPECT_EQ(unlike_recount(), std::vector<std::string>{});
  Json found = Json::array();
  for (const ProdukKasirRow& r : query_products(db_, "Impor 123")) found.push_back(to_json(r));
  EXPECT_EQ(names(found), std::vector<std::string>{"Kopi Sari Impor 123/PCS"});
  expect_same_answers("after the import", {"impor", "kopi sari", "zebra diubah", "899777", "im", "kopi"});

  product("PRD-NEW", "Kopi Sari Impor 1234", 3, {{1, 1, "899333"}});
  EXPECT_EQ(unlike_recount(), std::vector<std::string>{});
}

TEST(SearchGrams, ATypedTextGivesTheGramsEveryMatchHolds) {
  struct Case {
    std::string text;
    std::vector<std::string> grams;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"K", {}},
      {"%a_", {}},
      {"éé", {}},
      {"Ko", {"ko"}},
      {"a%bc", {"bc"}},
      {"KoPi", {"kop", "opi"}},
      {"kopi s", {"kop", "opi", "pi ", "i s"}},
      {"ab_cde", {"cde"}},
      {"x\nyz", {"yz"}},
      {"kéko", {"ko"}},
      {"aaaa", {"aaa"}},
  };
  for (const Case& c : cases) EXPECT_EQ(product_search_grams(c.text), c.grams) << c.text;
}

}  // namespace
}  // namespace orven::db
