#pragma once
// A small deterministic mutation driver shared by the loader fuzz targets.
//
//   <target> [seconds=10] [seed=1] [max_seconds_per_input=5] [max_rss_mib_per_input=1024]
//
// Each round picks an input from the pool (the target's seeds plus inputs that were accepted),
// mutates it with a seeded PRNG (bit flips, byte inserts and deletions, splices, and rewrites of
// little-endian size fields with boundary values), keeps it at most 64 KiB and hands it to the
// target. A watchdog thread measures every input: its wall time and the peak resident memory it
// added (the kernel's high-water mark is reset before each input, so no resource limit is needed,
// which the sanitizers would not tolerate). An input past either bound fails the run at once, with
// the input written to "fuzz-failure-<target>.bin" in the working directory; a crash or sanitizer
// report fails it through the sanitizer. At the end the run prints the slowest input and the one
// that cost the most memory.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fuzz {

inline constexpr std::size_t kMaxInputBytes = 64 * 1024;

struct DriverOptions {
  double seconds = 10;
  std::uint64_t seed = 1;
  double max_seconds_per_input = 5;
  std::uint64_t max_rss_bytes_per_input = std::uint64_t{1024} << 20;
};

inline DriverOptions driver_options(int argc, char** argv) {
  DriverOptions o;
  if (argc > 1) o.seconds = std::atof(argv[1]);
  if (argc > 2) o.seed = std::strtoull(argv[2], nullptr, 10);
  if (argc > 3) o.max_seconds_per_input = std::atof(argv[3]);
  if (argc > 4) o.max_rss_bytes_per_input = std::strtoull(argv[4], nullptr, 10) << 20;
  return o;
}

// The resident-set figure `field` ("VmRSS:" or "VmHWM:") of this process, in bytes.
inline std::uint64_t status_bytes(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  std::uint64_t kib = 0;
  const std::size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, len) == 0) {
      kib = std::strtoull(line + len, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return kib * 1024;
}

// Resets the kernel's peak-RSS mark to the current RSS.
inline void reset_peak_rss() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return;
  std::fputs("5", f);
  std::fclose(f);
}

inline std::uint64_t interesting_value(std::mt19937_64& rng, std::uint64_t old) {
  switch (rng() % 12) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 0xFFFFFFFFull;
    case 3:
      return 0x7FFFFFFFull;
    case 4:
      return 0x80000000ull;
    case 5:
      return ~0ull;
    case 6:
      return old + 1;
    case 7:
      return old - 1;
    case 8:
      return old << (1 + rng() % 8);
    case 9:
      return std::uint64_t{1} << (rng() % 64);
    case 10:
      return old * 1000;
    default:
      return rng();
  }
}

// One to four edits of `s`; `splice` offers bytes of another pool input.
inline std::string mutate(std::mt19937_64& rng, std::string s, std::string_view splice) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t pos = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 8) {
      case 0:
        if (!s.empty()) s[pos] = static_cast<char>(s[pos] ^ (1u << (rng() % 8)));
        break;
      case 1:
        if (!s.empty()) s[pos] = static_cast<char>(rng());
        break;
      case 2:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(s.empty() ? 0 : pos), 1 + rng() % 8,
                 static_cast<char>(rng()));
        break;
      case 3:
        if (!s.empty()) s.erase(pos, 1 + rng() % 16);
        break;
      case 4: {
        if (splice.empty()) break;
        const std::size_t from = rng() % splice.size();
        s.insert(s.empty() ? 0 : pos, splice.substr(from, 1 + rng() % 64));
        break;
      }
      case 5:
      case 6: {
        // A size field: 1, 2, 4 or 8 little-endian bytes set to a boundary value.
        const std::size_t width = std::size_t{1} << (rng() % 4);
        if (s.size() < width) break;
        const std::size_t at = rng() % (s.size() - width + 1);
        std::uint64_t old = 0;
        std::memcpy(&old, s.data() + at, width);
        const std::uint64_t v = interesting_value(rng, old);
        std::memcpy(s.data() + at, &v, width);
        break;
      }
      default:
        if (!s.empty()) s.resize(pos);
        break;
    }
  }
  if (s.size() > kMaxInputBytes) s.resize(kMaxInputBytes);
  return s;
}

// Measures each input and ends the process when one passes a bound.
class Watchdog {
 public:
  Watchdog(std::string target, const DriverOptions& options)
      : target_(std::move(target)), options_(options), thread_([this] { watch(); }) {}
  ~Watchdog() {
    stop_ = true;
    thread_.join();
  }

  // Brackets one input; `input` is what gets written out if the input passes a bound.
  void begin(const std::string& input) {
    {
      const std::lock_guard lock(mutex_);
      input_ = input;
    }
    reset_peak_rss();
    base_rss_ = status_bytes("VmRSS:");
    started_ = std::chrono::steady_clock::now().time_since_epoch().count();
    running_ = true;
  }
  void end(std::size_t input_size) {
    running_ = false;
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch() -
                                      std::chrono::steady_clock::duration(started_.load()))
            .count();
    const std::uint64_t peak = status_bytes("VmHWM:");
    const std::uint64_t added = peak > base_rss_ ? peak - base_rss_ : 0;
    if (took > slowest_) {
      slowest_ = took;
      slowest_size_ = input_size;
    }
    if (added > most_memory_) {
      most_memory_ = added;
      most_memory_size_ = input_size;
    }
    if (added > options_.max_rss_bytes_per_input) fail("memory");
  }

  void report(std::size_t inputs, std::size_t accepted) const {
    std::printf(
        "%s: %zu inputs, %zu accepted, seed %llu; slowest input %.3f s (%zu bytes); most memory "
        "%.1f MiB above the baseline (%zu bytes)\n",
        target_.c_str(), inputs, accepted, static_cast<unsigned long long>(options_.seed), slowest_,
        slowest_size_, static_cast<double>(most_memory_) / (1 << 20), most_memory_size_);
  }

 private:
  [[noreturn]] void fail(const char* bound) {
    const std::string name = "fuzz-failure-" + target_ + ".bin";
    {
      const std::lock_guard lock(mutex_);
      std::ofstream(name, std::ios::binary) << input_;
    }
    std::fprintf(stderr, "FAIL: %s: an input passed the %s bound; it is saved as %s\n",
                 target_.c_str(), bound, name.c_str());
    std::_Exit(1);
  }

  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!running_) continue;
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch() -
                                        std::chrono::steady_clock::duration(started_.load()))
              .count();
      if (took > options_.max_seconds_per_input) fail("time");
      const std::uint64_t rss = status_bytes("VmRSS:");
      if (rss > base_rss_ + options_.max_rss_bytes_per_input) fail("memory");
    }
  }

  std::string target_;
  DriverOptions options_;
  std::mutex mutex_;
  std::string input_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  std::atomic<std::chrono::steady_clock::rep> started_{0};
  std::atomic<std::uint64_t> base_rss_{0};
  double slowest_ = 0;
  std::size_t slowest_size_ = 0;
  std::uint64_t most_memory_ = 0;
  std::size_t most_memory_size_ = 0;
  std::thread thread_;
};

// Runs `check` on every seed and then on mutated inputs until the time is up. `check` returns
// whether the target accepted the input (accepted inputs join the pool). `mutator` may replace
// the generic mutation (it gets the generic one to build on).
using Check = std::function<bool(const std::string&)>;
using Mutator =
    std::function<std::string(std::mt19937_64&, const std::string&, std::string_view splice)>;

inline int run_driver(const std::string& target, int argc, char** argv,
                      std::vector<std::string> seeds, const Check& check,
                      const Mutator& mutator = mutate) {
  const DriverOptions options = driver_options(argc, argv);
  std::mt19937_64 rng(options.seed);
  Watchdog watchdog(target, options);
  std::vector<std::string> pool = std::move(seeds);
  std::size_t inputs = 0;
  std::size_t accepted = 0;
  auto run_one = [&](const std::string& input) {
    watchdog.begin(input);
    const bool ok = check(input);
    watchdog.end(input.size());
    ++inputs;
    return ok;
  };
  for (const auto& seed : std::vector<std::string>(pool)) accepted += run_one(seed) ? 1 : 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(options.seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string& base = pool[rng() % pool.size()];
    const std::string& other = pool[rng() % pool.size()];
    std::string input = mutator(rng, base, other);
    if (run_one(input)) {
      ++accepted;
      if (pool.size() < 512) pool.push_back(std::move(input));
    }
  }
  watchdog.report(inputs, accepted);
  return 0;
}

}  // namespace fuzz
