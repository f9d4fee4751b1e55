// OpenOnceNotHeld: a file that another process holds, tried again until it lets go or the wait ends.
#include "storage/held_file_wait.h"

#include <algorithm>
#include <thread>

namespace noruteka {
std::unique_ptr<fs::File> OpenOnceNotHeld(const std::function<std::unique_ptr<fs::File>(fs::Result& result)>& open,
                                          fs::Result& result, const std::function<bool()>& holderAtWork,
                                          HeldFileWait wait) {
  // Short steps at first, so that a save just ending costs the reader nearly nothing.
  constexpr std::chrono::milliseconds kLongestStep{50};
  const auto start = std::chrono::steady_clock::now();
  std::chrono::milliseconds step{1};
  for (;;) {
    std::unique_ptr<fs::File> file = open(result);
    if (file || result.Cause != fs::Fault::Held) return file;
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= wait.Longest) return file;
    if (waited >= wait.Quiet && !(holderAtWork && holderAtWork())) return file;
    std::this_thread::sleep_for(step);
    step = std::min(step * 2, kLongestStep);
  }
}

}  // namespace noruteka
