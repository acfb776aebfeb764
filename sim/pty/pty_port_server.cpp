#include "pty_port_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <vector>

namespace tandor::sim {
namespace {

constexpr int kPollMs = 2;
constexpr uint64_t kUsPerMs = 1000;
constexpr size_t kChunkBytes = 64 * 1024;
// Before a hang-up the host's write is given time to fill the terminal's buffer and stall.
constexpr int kHangUpDelayMs = 100;

// Raw 8-bit line without echo, so the first bytes either side sends are not mangled before the
// host has configured its end.
void MakeRaw(const char* slave_path) {
  const int fd = open(slave_path, O_RDWR | O_NOCTTY);
  if (fd < 0) return;
  termios settings{};
  if (tcgetattr(fd, &settings) == 0) {
    cfmakeraw(&settings);
    tcsetattr(fd, TCSANOW, &settings);
  }
  close(fd);
}

}  // namespace

PtyPortServer::PtyPortServer(SimulatedDevice& device, std::string registry_dir,
                             std::function<void(const std::string&)> event_sink)
    : device_(device),
      registry_dir_(std::move(registry_dir)),
      sink_(std::move(event_sink)),
      read_buffer_(kChunkBytes) {
  std::error_code ignored;
  std::filesystem::create_directories(registry_dir_, ignored);
}

PtyPortServer::~PtyPortServer() {
  Unpublish();
}

void PtyPortServer::Unpublish() {
  if (!published_) return;
  std::error_code ignored;
  std::filesystem::remove(link_path_, ignored);
  close(master_fd_);
  master_fd_ = -1;
  published_ = false;
  host_attached_ = false;
  sink_("registry removed " + link_path_);
}

void PtyPortServer::Publish() {
  const auto port = device_.CurrentPort();
  if (published_ && port && port->epoch == epoch_) return;
  Unpublish();
  if (!port) return;
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) {
    sink_("error: cannot create a pseudo-terminal");
    if (master_fd_ >= 0) close(master_fd_);
    master_fd_ = -1;
    return;
  }
  const std::string slave_path = ptsname(master_fd_);
  MakeRaw(slave_path.c_str());
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  link_path_ = (std::filesystem::path(registry_dir_) / port->name).string();
  std::error_code error;
  std::filesystem::remove(link_path_, error);
  std::filesystem::create_symlink(slave_path, link_path_, error);
  if (error) {
    sink_("error: cannot publish " + link_path_ + ": " + error.message());
    close(master_fd_);
    master_fd_ = -1;
    return;
  }
  epoch_ = port->epoch;
  published_ = true;
  host_attached_ = false;
  sink_("registry " + port->name + " -> " + slave_path);
}

void PtyPortServer::Pump() {
  pollfd entry{master_fd_, POLLIN, 0};
  // A reply on its way is sent when it is due, not at the end of a poll step: the device answers
  // at its own pace, whatever step the server looks at the terminal with.
  uint64_t wait_us = kPollMs * kUsPerMs;
  if (const auto next = device_.UsUntilNextOutput(epoch_)) wait_us = std::min(wait_us, *next);
  const timespec wait{0, static_cast<long>(wait_us * 1000)};
  if (ppoll(&entry, 1, &wait, nullptr) < 0) return;
  // The master reports a hang-up while no host holds the terminal open; the moment that ends is
  // the host opening the port.
  const bool attached = (entry.revents & POLLHUP) == 0;
  if (attached && !host_attached_) device_.HostOpen(epoch_);
  host_attached_ = attached;
  if (!attached) {
    poll(nullptr, 0, kPollMs);  // nothing to read until the host opens the port
  } else if ((entry.revents & POLLIN) != 0) {
    // The terminal hands its input over a few KiB at a time: take what it has, up to a chunk,
    // before the device sees it.
    size_t count = 0;
    for (;;) {
      const ssize_t got = read(master_fd_, read_buffer_.data() + count, kChunkBytes - count);
      if (got <= 0) break;
      count += size_t(got);
      if (count == kChunkBytes) break;
    }
    if (count > 0 && device_.HostWrite(epoch_, std::span(read_buffer_.data(), count)) < count) {
      if (SamePort()) return HangUp();
    }
  }
  std::vector<uint8_t> output(device_.HostQueued(epoch_));
  output.resize(device_.HostRead(epoch_, output));
  for (size_t at = 0; at < output.size();) {
    const ssize_t written = write(master_fd_, output.data() + at, output.size() - at);
    if (written > 0) {
      at += size_t(written);
    } else if (written < 0 && errno == EAGAIN) {
      poll(nullptr, 0, 1);  // the host reads slowly: let the terminal buffer drain
    } else {
      break;  // the host went away; the bytes are lost with it, as on a real port
    }
  }
}

bool PtyPortServer::SamePort() {
  const auto port = device_.CurrentPort();
  return port && port->epoch == epoch_;
}

// The device took only part of what the host wrote, but the terminal has already taken it all and
// cannot give a count back. The nearest a pseudo-terminal comes: stop reading, so that a host
// write still under way stalls, then hang up, so that it ends short with an I/O error. The port
// is then published afresh under the same name.
void PtyPortServer::HangUp() {
  sink_("short write: hanging up " + link_path_);
  poll(nullptr, 0, kHangUpDelayMs);
  Unpublish();
}

void PtyPortServer::Run(const std::atomic<bool>& stop, const std::function<void()>& each_pass) {
  while (!stop.load()) {
    if (each_pass) each_pass();
    Publish();
    if (published_) {
      Pump();
    } else {
      poll(nullptr, 0, kPollMs);
    }
  }
  Unpublish();
}

}  // namespace tandor::sim
