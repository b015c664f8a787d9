#pragma once
// Waits for a state the test needs, read from the thing itself, rather than
// for a time that a busy machine may outlast: whether `holds()` came true
// within `limit`, asked every `every` (a check that opens a connection asks
// less often).

#include <chrono>
#include <thread>

namespace orven::test {

template <class Check>
bool eventually(Check holds, std::chrono::milliseconds limit = std::chrono::seconds(60),
                std::chrono::milliseconds every = std::chrono::milliseconds(1)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (holds()) return true;
    std::this_thread::sleep_for(every);
  }
  return holds();
}

}  // namespace orven::test
