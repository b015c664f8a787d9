/*
 * Lets tests work on the point functions directly over one database connection, without going
 * through the commands. Rows are written as given, with no check of balances or settings, so a
 * test decides the exact ledger and then compares what the code under test makes of it.
 */
#pragma once
// A migrated pos.db with a pinned clock, members, and a writer of raw ledger
// rows for building small ledgers by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "db/point.h"
#include "test_support/pinned_clock.h"
#include "test_support/test_db.h"

namespace orven::test {

// tipe is only a view, so its text must outlive the row; string literals do. Empty optionals are
// stored as SQL nulls.
struct RawRow {
  std::string_view tipe;
  std::int64_t jumlah = 0;
  std::string created;  // local date; the row is written at 10:00 of it
  std::optional<std::string> expired_at;
  std::optional<std::string> id_penjualan;
  std::optional<std::string> jenis_redeem;
  std::optional<std::string> keterangan;
};

class PointTest : public ::testing::Test {
 protected:
  // db_ refers into test_db_, which must therefore stay declared before it.
  PointTest() : clock_("2025-03-10 10:00:00"), db_(test_db_.db()) {}

  std::int64_t add_member(const std::string& nama = "Ani") {
    db_.query("INSERT INTO member (kode_member, nama) VALUES (?1, ?2)").bind_all("MBR-" + nama, nama).run();
    return db_.last_insert_id();
  }

  // An empty id_member makes a sale without a member.
  void add_sale(const std::string& id, std::optional<std::int64_t> id_member) {
    db_.query("INSERT INTO penjualan (id_penjualan, id_member, total_item, total_harga) VALUES (?1, ?2, 1, 1000)")
        .bind_all(id, id_member)
        .run();
  }

  // Leaves the member's totals untouched; use set_totals when they should agree with the ledger.
  std::int64_t add_row(std::int64_t id_member, const RawRow& r) {
    db_.query(
           "INSERT INTO point_log (id_member, id_penjualan, tipe, jumlah_point, keterangan, jenis_redeem, "
           "expired_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)")
        .bind_all(id_member, r.id_penjualan, r.tipe, r.jumlah, r.keterangan, r.jenis_redeem, r.expired_at,
                  r.created + " 10:00:00")
        .run();
    return db_.last_insert_id();
  }

  void set_totals(std::int64_t id_member, std::int64_t total, std::int64_t earned, std::int64_t used) {
    db_.query("UPDATE member SET total_point = ?1, total_point_earned = ?2, total_point_used = ?3 WHERE id_member = ?4")
        .bind_all(total, earned, used, id_member)
        .run();
  }

  // The query must take the id as its single parameter and yield one integer.
  std::int64_t scalar(const std::string& sql, std::int64_t id) {
    auto q = db_.query(sql);
    q.bind_all(id);
    return q.single_int64();
  }
  std::int64_t total_point(std::int64_t id_member) {
    return scalar("SELECT total_point FROM member WHERE id_member = ?1", id_member);
  }
  std::int64_t ledger_rows(std::int64_t id_member) {
    return scalar("SELECT COUNT(*) FROM point_log WHERE id_member = ?1", id_member);
  }

  // A column name cannot be bound as a parameter, so it is joined into the SQL text.
  void set_setting(const std::string& column, std::int64_t value) {
    db_.exec("UPDATE point_setting SET " + column + " = " + std::to_string(value) + " WHERE id = 1");
  }

  PinnedClock clock_;
  TestDb test_db_;
  db::Db& db_;
};

}  // namespace orven::test
