#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace tandor {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The pauses between two looks at the output queue while a write drains: short at first, since
// a pseudo-terminal or a USB device takes a buffer in microseconds, then doubling up to a
// millisecond, so that a slow line is not looked at needlessly often.
constexpr auto kFirstDrainPause = std::chrono::microseconds(20);
constexpr auto kLongestDrainPause = std::chrono::microseconds(1000);

int RemainingMs(SteadyClock::time_point deadline) {
  const auto left = deadline - SteadyClock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

std::string ResolveComPath(PortList* ports, int com_number) {
  if (ports == nullptr || com_number <= 0) return {};
  std::vector<PortInfo> present;
  if (!ports->Enumerate(present)) return {};
  // A stale registry entry may carry the number of a live port: the live one is meant.
  std::string stale;
  for (const PortInfo& port : present) {
    if (ComNumberSuffix(port.name) != com_number) continue;
    if (IsLivePort(port)) return port.device_path;
    if (stale.empty()) stale = port.device_path;
  }
  return stale;
}

}  // namespace

PosixSerialPort::PosixSerialPort(PortList* ports) : ports_(ports) {}

PosixSerialPort::~PosixSerialPort() {
  Close();
}

bool PosixSerialPort::Fail(const char* operation) {
  last_error_ = OsError{operation, errno != 0 ? errno : EIO};
  return false;
}

bool PosixSerialPort::Open(int com_number) {
  if (IsOpen()) return true;
  const std::string path = ResolveComPath(ports_, com_number);
  if (path.empty()) {
    last_error_ = OsError{"resolve COM port", ENOENT};
    return false;
  }
  return OpenPath(path);
}

bool PosixSerialPort::OpenPath(const std::string& device_path) {
  if (IsOpen()) return true;
  fd_ = ::open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return Fail("open");
  // Exclusive use, as Win32's share mode 0: a second opener is refused.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || !Configure()) {
    const OsError error = OsError{"configure", errno != 0 ? errno : EIO};
    ::close(fd_);
    fd_ = -1;
    last_error_ = error;
    return false;
  }
  last_error_ = {};
  return true;
}

bool PosixSerialPort::Configure() {
  termios settings{};
  if (::tcgetattr(fd_, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0) {
    return false;
  }
  return ::tcsetattr(fd_, TCSANOW, &settings) == 0;
}

void PosixSerialPort::Close() {
  if (!IsOpen()) return;
  ::tcflush(fd_, TCIFLUSH);
  ::close(fd_);  // also releases the flock
  fd_ = -1;
}

bool PosixSerialPort::RaiseDtr() {
  if (!IsOpen()) return false;
  last_error_ = {};
  int lines = TIOCM_DTR;
  if (::ioctl(fd_, TIOCMBIS, &lines) != 0) return Fail("TIOCMBIS");
  return true;
}

bool PosixSerialPort::Purge(uint32_t flags) {
  if (!IsOpen()) return false;
  last_error_ = {};
  // Writes are synchronous (drained before Write returns), so the transmit flags have nothing
  // left to discard. Flushing a pseudo-terminal's output would instead throw away bytes the
  // other side has not read yet, so only the receive side is flushed.
  if ((flags & (kPurgeRxAbort | kPurgeRxClear)) != 0 && ::tcflush(fd_, TCIFLUSH) != 0) {
    return Fail("tcflush");
  }
  return true;
}

bool PosixSerialPort::WaitReady(short events, int timeout_ms) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd entry{fd_, events, 0};
    const int ready = ::poll(&entry, 1, RemainingMs(deadline));
    if (ready > 0) {
      if ((entry.revents & events) != 0) return true;
      // Hung up or failed without the event asked for: the trace says so instead of showing
      // what looks like a silent device.
      last_error_ = OsError{"poll", (entry.revents & POLLHUP) != 0 ? ENXIO : EIO};
      return false;
    }
    if (ready == 0) return false;
    if (errno != EINTR) return Fail("poll");
  }
}

size_t PosixSerialPort::Write(std::span<const uint8_t> bytes) {
  if (!IsOpen()) return 0;
  last_error_ = {};
  const auto deadline = SteadyClock::now() +
                        std::chrono::milliseconds(SerialLinkSettings::WriteBudgetMs(bytes.size()));
  const size_t handed_over = HandOver(bytes, deadline);
  if (last_error_.failed()) {
    if (last_error_.code == ETIMEDOUT) DiscardOutput();
    return handed_over;
  }
  const size_t unsent = Drain(deadline);
  return handed_over - std::min(unsent, handed_over);
}

size_t PosixSerialPort::HandOver(std::span<const uint8_t> bytes, SteadyClock::time_point deadline) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN) {
      Fail("write");
      break;
    }
    if (!WaitReady(POLLOUT, RemainingMs(deadline))) {
      if (!last_error_.failed()) last_error_ = OsError{"write", ETIMEDOUT};
      break;
    }
  }
  return written;
}

// tcdrain would do the same without a bound: a USB serial device that stops taking data keeps it
// waiting for ever. The output queue is polled instead, until it is empty or the write's budget
// is spent.
size_t PosixSerialPort::Drain(SteadyClock::time_point deadline) {
  auto pause = kFirstDrainPause;
  for (;;) {
    int queued = 0;
    // A driver that cannot count its output leaves nothing to wait for here.
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return 0;
    const auto now = SteadyClock::now();
    if (now >= deadline) {
      last_error_ = OsError{"drain output", ETIMEDOUT};
      DiscardOutput();
      return static_cast<size_t>(queued);
    }
    std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestDrainPause);
  }
}

// Bytes that could not leave within the budget are not sent later, when the next request is
// already on its way.
void PosixSerialPort::DiscardOutput() {
  ::tcflush(fd_, TCOFLUSH);
}

size_t PosixSerialPort::Read(std::span<uint8_t> buffer) {
  if (!IsOpen() || buffer.empty()) return 0;
  last_error_ = {};
  if (QueuedInput() == 0 &&
      !WaitReady(POLLIN, static_cast<int>(SerialLinkSettings::kReadTimeoutMs))) {
    return 0;
  }
  for (;;) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<size_t>(count);
    if (errno == EINTR) continue;
    if (errno != EAGAIN) Fail("read");
    return 0;
  }
}

size_t PosixSerialPort::WaitForInput(uint32_t timeout_ms) {
  if (!IsOpen()) return 0;
  const size_t queued = QueuedInput();
  if (queued > 0 || last_error_.failed()) return queued;
  if (!WaitReady(POLLIN, static_cast<int>(std::min<uint32_t>(timeout_ms, INT32_MAX)))) return 0;
  return QueuedInput();
}

size_t PosixSerialPort::QueuedInput() {
  if (!IsOpen()) return 0;
  last_error_ = {};
  int queued = 0;
  if (::ioctl(fd_, FIONREAD, &queued) != 0) {
    Fail("FIONREAD");
    return 0;
  }
  return queued > 0 ? static_cast<size_t>(queued) : 0;
}

}  // namespace tandor
