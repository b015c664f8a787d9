// The per-account value signed into acting-user tickets.

#include <openssl/rand.h>

#include <fmt/format.h>

#include "db/user.h"

namespace orven::db {
namespace {

// The row goes with its account (deleting the account deletes it).
constexpr std::string_view kUserTicketNonceCreateTable =
    "CREATE TABLE IF NOT EXISTS actor_ticket_nonce (\n"
    "  user_id INTEGER PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,\n"
    "  nonce TEXT NOT NULL\n"
    ")";
constexpr std::string_view kUserTicketNonceSelect = "SELECT nonce FROM actor_ticket_nonce WHERE user_id = ?1";
// user_id is the primary key, so OR IGNORE leaves an existing value alone and tickets already
// signed with it stay valid.
constexpr std::string_view kUserTicketNonceInsert =
    "INSERT OR IGNORE INTO actor_ticket_nonce (user_id, nonce) VALUES (?1, ?2)";
constexpr std::string_view kUserTicketNonceDelete = "DELETE FROM actor_ticket_nonce WHERE user_id = ?1";

constexpr std::size_t kNonceBytes = 16;

// 16 random bytes become 32 hex digits. Without random bytes it throws, so no predictable value is
// ever stored.
std::string random_hex() {
  unsigned char bytes[kNonceBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw DbError("generator acak gagal", SQLITE_ERROR);
  std::string hex;
  // The width of two keeps leading zeros: the byte 10 becomes "0a", so the text has a fixed
  // length.
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

}  // namespace

void ensure_ticket_nonce_table(Db& db) { db.exec(kUserTicketNonceCreateTable); }

std::string ticket_nonce_for_issue(Db& db, std::int64_t user_id) {
  if (auto nonce = ticket_nonce(db, user_id)) return *nonce;
  db.query(kUserTicketNonceInsert).bind_all(user_id, random_hex()).run();
  // Read back instead of returning the generated text: if another connection inserted first, the
  // insert was ignored and the stored value is the one that counts.
  auto nonce = ticket_nonce(db, user_id);
  if (!nonce) throw DbError("Query returned no rows", SQLITE_ERROR);
  return *nonce;
}

std::optional<std::string> ticket_nonce(Db& db, std::int64_t user_id) {
  return db.query(kUserTicketNonceSelect).bind_all(user_id).first_text();
}

// The next ticket_nonce_for_issue call creates a fresh value, so tickets carrying the old one no
// longer match. store_password_hash relies on this when a password changes.
void forget_ticket_nonce(Db& db, std::int64_t user_id) { db.query(kUserTicketNonceDelete).bind_all(user_id).run(); }

}  // namespace orven::db
