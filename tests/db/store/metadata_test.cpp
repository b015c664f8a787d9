/*
 * Checks the key-value commands over sync_metadata, and the product count, through the command
 * names a caller uses. Reads and writes go through the fixture's commands, while a second
 * connection to the same database looks at row ids and timestamps or plants rows that the commands
 * would refuse.
 */
#include "db/store/metadata.h"

#include <gtest/gtest.h>

#include "test_support/app_fixture.h"

namespace orven::db {
namespace {

class MetadataTest : public ::testing::Test {
 protected:
  Json get(const std::string& key) { return fixture_.run("db_get_metadata", Json{{"key", key}}).value(); }
  void set(const std::string& key, const std::string& value) {
    // ASSERT_TRUE needs a function returning void, and a failure leaves this helper but not the
    // calling test.
    ASSERT_TRUE(fixture_.run("db_set_metadata", Json{{"key", key}, {"value", value}}));
  }
  std::int64_t row_id(const std::string& key) {
    Db db = fixture_.open();
    return db.query("SELECT id FROM sync_metadata WHERE key = ?1").bind_all(key).first_int64().value();
  }
  test::AppFixture fixture_;
};

TEST_F(MetadataTest, AMissingKeyReadsAsNullAndAnEmptyValueAsEmptyText) {
  EXPECT_EQ(get("tidak.ada"), nullptr);
  set("kosong", "");
  EXPECT_EQ(get("kosong"), "");
  set("", "kunci kosong");
  EXPECT_EQ(get(""), "kunci kosong");
}

TEST_F(MetadataTest, WritingAKeyAgainReplacesItsRowUnderANewId) {
  set("cfg.stok_minimum", "5");
  std::int64_t first = row_id("cfg.stok_minimum");
  set("cfg.stok_minimum", "7");
  // A higher id shows that the old row was deleted and a new one inserted, so an id must not be
  // kept as a lasting reference to a key.
  EXPECT_GT(row_id("cfg.stok_minimum"), first);
  EXPECT_EQ(get("cfg.stok_minimum"), "7");
  Db db = fixture_.open();
  EXPECT_EQ(db.query("SELECT COUNT(*) FROM sync_metadata WHERE key = 'cfg.stok_minimum'").first_int64(), 1);
  EXPECT_EQ(
      db.query("SELECT updated_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
               "FROM sync_metadata WHERE key = 'cfg.stok_minimum'")
          .first_int64(),
      1);
}

TEST_F(MetadataTest, KeysDifferingInCaseOrTrailingSpaceAreDifferentEntries) {
  set("Mode", "a");
  set("mode", "b");
  set("mode ", "c");
  EXPECT_EQ(get("Mode"), "a");
  EXPECT_EQ(get("mode"), "b");
  EXPECT_EQ(get("mode "), "c");
}

TEST_F(MetadataTest, AValueThatIsNotTextIsRefusedAndNothingIsWritten) {
  auto refused = fixture_.run("db_set_metadata", Json{{"key", "k"}, {"value", 5}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "invalid args `value` for command `db_set_metadata`: invalid type: integer `5`, expected a string");
  // Null is the answer for a missing key, so the refusal came before any write.
  EXPECT_EQ(get("k"), nullptr);
  set("k", "5");
  EXPECT_EQ(get("k"), "5");
}

TEST_F(MetadataTest, AStoredNullReadsAsTheColumnTypeError) {
  Db db = fixture_.open();
  // Planted directly, as the command takes text alone. A stored NULL is an error, unlike a missing
  // key, which reads as null.
  db.exec("INSERT INTO sync_metadata (key, value) VALUES ('n', NULL)");
  auto r = fixture_.run("db_get_metadata", Json{{"key", "n"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Invalid column type Null at index: 0, name: value");
}

TEST_F(MetadataTest, TheProductCountIncludesInactiveProducts) {
  EXPECT_EQ(fixture_.run("db_count_products", Json::object()).value(), 0);
  Db db = fixture_.open();
  db.exec("INSERT INTO data_produk (kode_produk, nama_produk, is_active) VALUES ('P1', 'Gula', 1), ('P2', 'Teh', 0)");
  // P2 is inactive yet counted, and an unknown argument does not disturb the command.
  EXPECT_EQ(fixture_.run("db_count_products", Json{{"ignored", true}}).value(), 2);
}

}  // namespace
}  // namespace orven::db
