// What the kernel alone costs the sender of one large message to many loopback TCP sockets: the
// floor under the server's CPU per shared change, which sends the same SHARED_UPDATE bytes to
// every attached browser socket.
//
// The program listens on 127.0.0.1, forks PROCESSES reader processes that connect SOCKETS sockets
// between them and read everything into one buffer they keep, discarding it (each sends one byte
// back when a whole message has arrived), then runs ROUNDS rounds: in each, the sending thread(s)
// write one message of BYTES bytes to every socket the way the server does (non-blocking sockets,
// epoll for writability, SLICE bytes a write or whole remaining writes with --slice 0), then wait
// for every socket's byte back. Per round it takes the sending threads' CPU (getrusage of each
// thread, user and system) and the wall time from the first write to the last byte back.
//
//     build/release/bench/loopback_send_floor [--sockets 50] [--processes 10]
//         [--bytes 2280000] [--rounds 30] [--slice 65536] [--threads 1]
//
// It prints the sending CPU per round (p50, mean, min; with the user and system parts of the
// mean) and the wall time per round (p50, max).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace loopback_send_floor {

struct Options {
  int sockets = 50;
  int processes = 10;
  std::size_t bytes = 2'280'000;
  int rounds = 30;
  std::size_t slice = 65'536;
  int threads = 1;
};

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "%s needs a value\n", argv[i]);
      std::exit(2);
    }
    const unsigned long long value = std::strtoull(argv[++i], nullptr, 10);
    if (flag == "--sockets") {
      options.sockets = static_cast<int>(value);
    } else if (flag == "--processes") {
      options.processes = static_cast<int>(value);
    } else if (flag == "--bytes") {
      options.bytes = value;
    } else if (flag == "--rounds") {
      options.rounds = static_cast<int>(value);
    } else if (flag == "--slice") {
      options.slice = value;
    } else if (flag == "--threads") {
      options.threads = static_cast<int>(value);
    } else {
      std::fprintf(stderr, "unknown flag %s\n", argv[i - 1]);
      std::exit(2);
    }
  }
  options.processes = std::max(1, std::min(options.processes, options.sockets));
  options.threads = std::max(1, std::min(options.threads, options.sockets));
  return options;
}

// A reader process: connects `count` sockets, reads and discards, and acknowledges each whole
// message with one byte; returns when every socket has been closed by the sender.
[[noreturn]] void run_reader(std::uint16_t port, int count, std::size_t bytes) {
  const int poll = epoll_create1(0);
  if (poll < 0) fail("epoll_create1");
  std::vector<int> fds;
  std::vector<std::size_t> got(static_cast<std::size_t>(count), 0);
  for (int i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("connect");
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u32 = static_cast<std::uint32_t>(i);
    if (epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event) != 0) fail("epoll_ctl");
    fds.push_back(fd);
  }
  std::vector<char> buffer(256 * 1024);
  int open = count;
  epoll_event events[64];
  while (open > 0) {
    const int ready = epoll_wait(poll, events, 64, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("epoll_wait");
    for (int e = 0; e < ready; ++e) {
      const std::uint32_t index = events[e].data.u32;
      const ssize_t n = read(fds[index], buffer.data(), buffer.size());
      if (n <= 0) {
        if (n < 0 && errno == EAGAIN) continue;
        epoll_ctl(poll, EPOLL_CTL_DEL, fds[index], nullptr);
        close(fds[index]);
        --open;
        continue;
      }
      got[index] += static_cast<std::size_t>(n);
      while (got[index] >= bytes) {
        got[index] -= bytes;
        const char ack = 1;
        if (write(fds[index], &ack, 1) != 1) fail("ack");
      }
    }
  }
  _exit(0);
}

double thread_cpu_ms(double* user_ms, double* system_ms) {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  const double user = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3;
  const double system = usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
  if (user_ms != nullptr) *user_ms = user;
  if (system_ms != nullptr) *system_ms = system;
  return user + system;
}

// One sending thread's sockets for one round: writes the message to each, then waits for each
// acknowledgement. Adds the thread's user and system milliseconds to the given sums.
void send_round(const std::vector<int>& fds, const std::vector<char>& message, std::size_t slice,
                double* user_sum, double* system_sum) {
  double user0 = 0;
  double system0 = 0;
  thread_cpu_ms(&user0, &system0);
  const int poll = epoll_create1(0);
  if (poll < 0) fail("epoll_create1");
  std::vector<std::size_t> sent(fds.size(), 0);
  std::vector<bool> acked(fds.size(), false);
  std::size_t pending = fds.size();
  // Try every socket once at once, as the server does when an update arrives, and register the
  // ones that would block.
  auto write_some = [&](std::size_t i) {
    while (sent[i] < message.size()) {
      std::size_t size = message.size() - sent[i];
      if (slice != 0) size = std::min(size, slice);
      const ssize_t n = send(fds[i], message.data() + sent[i], size, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        fail("send");
      }
      sent[i] += static_cast<std::size_t>(n);
    }
  };
  for (std::size_t i = 0; i < fds.size(); ++i) {
    write_some(i);
    epoll_event event{};
    event.events = EPOLLIN | (sent[i] < message.size() ? EPOLLOUT : 0U);
    event.data.u64 = i;
    if (epoll_ctl(poll, EPOLL_CTL_ADD, fds[i], &event) != 0) fail("epoll_ctl");
  }
  epoll_event events[64];
  while (pending > 0) {
    const int ready = epoll_wait(poll, events, 64, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("epoll_wait");
    for (int e = 0; e < ready; ++e) {
      const std::size_t i = events[e].data.u64;
      if ((events[e].events & EPOLLOUT) != 0 && sent[i] < message.size()) {
        write_some(i);
        if (sent[i] == message.size()) {
          epoll_event event{};
          event.events = EPOLLIN;
          event.data.u64 = i;
          epoll_ctl(poll, EPOLL_CTL_MOD, fds[i], &event);
        }
      }
      if ((events[e].events & EPOLLIN) != 0 && !acked[i]) {
        char ack = 0;
        if (recv(fds[i], &ack, 1, 0) == 1) {
          acked[i] = true;
          --pending;
        }
      }
    }
  }
  close(poll);
  double user1 = 0;
  double system1 = 0;
  thread_cpu_ms(&user1, &system1);
  *user_sum += user1 - user0;
  *system_sum += system1 - system0;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size()));
  return values[std::min(values.size() - 1, at)];
}

int run(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
  if (listen(listener, 1024) != 0) fail("listen");
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);

  std::vector<pid_t> readers;
  for (int p = 0; p < options.processes; ++p) {
    const int count =
        options.sockets / options.processes + (p < options.sockets % options.processes ? 1 : 0);
    const pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) run_reader(port, count, options.bytes);
    readers.push_back(pid);
  }
  // Each thread's share of the accepted sockets, non-blocking like the server's.
  std::vector<std::vector<int>> shares(static_cast<std::size_t>(options.threads));
  for (int i = 0; i < options.sockets; ++i) {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) fail("accept");
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    shares[static_cast<std::size_t>(i % options.threads)].push_back(fd);
  }

  std::vector<char> message(options.bytes);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<char>(i * 131 + 7);

  std::vector<double> cpu;
  std::vector<double> wall;
  double user_total = 0;
  double system_total = 0;
  // One round of warm-up, not counted: the first sends grow the socket buffers.
  for (int round = -1; round < options.rounds; ++round) {
    std::vector<double> users(shares.size(), 0);
    std::vector<double> systems(shares.size(), 0);
    const auto start = std::chrono::steady_clock::now();
    if (shares.size() == 1) {
      send_round(shares[0], message, options.slice, &users[0], &systems[0]);
    } else {
      std::vector<std::thread> threads;
      for (std::size_t t = 0; t < shares.size(); ++t) {
        threads.emplace_back(send_round, std::cref(shares[t]), std::cref(message), options.slice,
                             &users[t], &systems[t]);
      }
      for (std::thread& thread : threads) thread.join();
    }
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (round < 0) continue;
    double user = 0;
    double system = 0;
    for (std::size_t t = 0; t < shares.size(); ++t) {
      user += users[t];
      system += systems[t];
    }
    user_total += user;
    system_total += system;
    cpu.push_back(user + system);
    wall.push_back(elapsed);
  }
  for (const auto& share : shares) {
    for (const int fd : share) close(fd);
  }
  for (const pid_t pid : readers) waitpid(pid, nullptr, 0);

  const double rounds = static_cast<double>(options.rounds);
  std::printf(
      "%d sockets in %d reader processes, %zu bytes each, %s, %d sending thread(s), %d "
      "rounds\n",
      options.sockets, options.processes, options.bytes,
      options.slice == 0 ? "whole writes"
                         : (std::to_string(options.slice) + "-byte writes").c_str(),
      options.threads, options.rounds);
  std::printf(
      "sender CPU per round: p50 %.1f ms, mean %.1f ms (user %.1f, system %.1f), min %.1f "
      "ms; wall per round p50 %.1f ms, max %.1f ms\n",
      percentile(cpu, 0.5), (user_total + system_total) / rounds, user_total / rounds,
      system_total / rounds, *std::min_element(cpu.begin(), cpu.end()), percentile(wall, 0.5),
      *std::max_element(wall.begin(), wall.end()));
  return 0;
}

}  // namespace loopback_send_floor

int main(int argc, char** argv) { return loopback_send_floor::run(argc, argv); }
