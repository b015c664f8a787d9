#pragma once
// The process-wide gate of pos.db. Every connection to pos.db holds it shared
// while in use; the restore holds it alone while it swaps the file, so that
// no write can land in the old file after its last copy was taken.
//
// A thread that already holds the gate (shared or alone) takes it again
// without waiting, so nested connections never deadlock. While someone waits
// to hold it alone, new holders on other threads wait too: the restore is not
// starved by a stream of commands.

#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace orven::db {

class GateShare;
class GateExclusive;

// Waits until no one holds the gate alone or waits to, unless this thread
// already holds it.
[[nodiscard]] GateShare share_database_gate();

// Waits at most `wait` until no other thread holds the gate; none when the
// time ran out (then nothing is held and waiting sharers go on).
[[nodiscard]] std::optional<GateExclusive> take_database_gate(std::chrono::milliseconds wait);

// Whether a thread holds the gate alone or has claimed it and waits for the
// sharers to leave: whoever asks for it alone after that comes next.
[[nodiscard]] bool database_gate_claimed_alone();

// How many threads wait at the gate now, to share it or to hold it alone: what
// a caller that orders threads around the gate waits for.
[[nodiscard]] int database_gate_waiters();

class GateShare {
 public:
  GateShare(GateShare&& other) noexcept : owner_(std::exchange(other.owner_, std::nullopt)) {}
  GateShare& operator=(GateShare&& other) noexcept;
  ~GateShare() { release(); }
  void release() noexcept;

 private:
  friend GateShare share_database_gate();
  explicit GateShare(std::thread::id owner) : owner_(owner) {}
  std::optional<std::thread::id> owner_;  // released on behalf of this thread wherever it ends
};

class GateExclusive {
 public:
  GateExclusive(GateExclusive&& other) noexcept : active_(std::exchange(other.active_, false)) {}
  GateExclusive& operator=(GateExclusive&&) = delete;
  ~GateExclusive() { release(); }
  void release() noexcept;

 private:
  friend std::optional<GateExclusive> take_database_gate(std::chrono::milliseconds wait);
  GateExclusive() = default;
  bool active_ = true;
};

}  // namespace orven::db
