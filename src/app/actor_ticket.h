#pragma once
// Acting-user tickets: proof, signed with a key kept in the data folder, that
// the page signed this user in. A ticket is the user id and an HMAC-SHA256 of
// it; it stays valid across restarts of the program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orven::app {

inline constexpr const char* kActorKeyFile = "actor-ticket.key";

class ActorTickets {
 public:
  // The signing key of this data folder, created (mode 0600) when missing.
  // Throws std::runtime_error when the file cannot be read or written.
  static ActorTickets load_or_create(const std::filesystem::path& data_dir);

  explicit ActorTickets(std::vector<std::uint8_t> key) : key_(std::move(key)) {}

  std::string issue_actor_ticket(std::int64_t user_id) const;
  // The user id a ticket was issued for; none when it is malformed or forged.
  std::optional<std::int64_t> verify(std::string_view ticket) const;

 private:
  std::string signature(std::int64_t user_id) const;
  std::vector<std::uint8_t> key_;
};

}  // namespace orven::app
