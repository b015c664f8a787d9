// The oldest-first layer logic on a queue held in memory.

#include "db/fifo.h"
#include "db/store/money.h"

namespace orven::db {

void ReplayQueue::push(std::int64_t qty, std::int64_t cost) {
  if (qty < 1) return;
  last_pushed_ = Layer{qty, cost};
  if (shortfall_ > 0) {
    // Stock taken before it was received is paid off by the next receipt.
    std::int64_t m = std::min(qty, shortfall_);
    shortfall_ -= m;
    if (m >= qty) return;
    cost -= prorata_share(cost, m, qty);
    qty -= m;
  }
  layers_.push_back({qty, cost});
}

ReplayQueue::Taken ReplayQueue::take(std::int64_t qty, const UnitPrice& price) {
  if (qty <= 0) return {};
  std::int64_t value = 0;
  while (head_ < layers_.size()) {
    Layer& front = layers_[head_];
    std::int64_t t = std::min(front.jumlah, qty);
    if (qty < front.jumlah) {
      std::int64_t share = prorata_share(front.nilai, t, front.jumlah);
      front = {front.jumlah - t, front.nilai - share};
      value = saturating_add(value, share);
    } else {
      value = saturating_add(value, front.nilai);
      drop_front();
    }
    qty -= t;
    if (qty <= 0) return {value, false};
  }
  std::int64_t rest_value =
      last_pushed_ ? prorata_share(last_pushed_->nilai, qty, std::max<std::int64_t>(last_pushed_->jumlah, 1))
                   : price.value_of(qty);
  shortfall_ = saturating_add(shortfall_, qty);
  return {saturating_add(value, rest_value), true};
}

void ReplayQueue::reset() {
  layers_.clear();
  head_ = 0;
  shortfall_ = 0;
  last_pushed_.reset();
}

void ReplayQueue::drop_front() {
  ++head_;
  if (head_ == layers_.size()) {
    layers_.clear();
    head_ = 0;
  } else if (2 * head_ >= layers_.size()) {
    // At most as many open layers move as used-up ones go, so a product that
    // never runs dry holds at most twice its open layers.
    layers_.erase(layers_.begin(), layers_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

}  // namespace orven::db
