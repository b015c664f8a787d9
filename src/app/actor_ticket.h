#pragma once
// Acting-user tickets: proof, signed with a key kept in the data folder, that
// the page signed this user in. A ticket is the user id, its end time and an
// HMAC-SHA256 over both and the account's current ticket value (see
// db/user.h), so it ends with its time, with the account, when the account is
// deactivated and when its password changes. It stays valid across restarts
// of the program.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/store/database.h"
#include "platform/own_path.h"

namespace orven::app {

// How long a ticket lives: a shop's day, so a sign-in lasts a whole shift.
inline constexpr std::chrono::seconds kTicketLifetime = std::chrono::hours(24);

class ActorTickets {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  // The account's current ticket value; none when it has none.
  using NonceOf = std::function<std::optional<std::string>(std::int64_t user_id)>;

  // The signing key of this data folder, created (mode 0600) when missing and
  // replaced, with a warning in the log, when damaged. Throws
  // std::runtime_error when the file cannot be read or written.
  static ActorTickets load_or_create(const platform::OwnPath& data_dir);

  explicit ActorTickets(std::vector<std::uint8_t> key) : key_(std::move(key)) {}

  // A ticket for the user, with the account's current value (made when it
  // has none). Throws DbError.
  std::string issue(db::Db& db, std::int64_t user_id) const;
  // The user id a ticket was issued for; none when it is malformed, forged,
  // expired or its account's value has changed. Throws DbError.
  std::optional<std::int64_t> verify(db::Db& db, std::string_view ticket) const;

  // The same with the account's value and the time given.
  std::string issue_actor_ticket(std::int64_t user_id, std::string_view nonce,
                                 TimePoint now = std::chrono::system_clock::now()) const;
  std::optional<std::int64_t> verify(std::string_view ticket, const NonceOf& nonce_of,
                                     TimePoint now = std::chrono::system_clock::now()) const;

 private:
  std::string signature(std::int64_t user_id, std::int64_t expires, std::string_view nonce) const;
  std::vector<std::uint8_t> key_;
};

}  // namespace orven::app
