// A pseudo-terminal whose master side the test holds, as the simulator does; the slave side
// stands in for a device's serial port.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tandor {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      slave_path_ = ::ptsname(master_);
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }

  const std::string& slave_path() const { return slave_path_; }

  // Fills the line towards the master side through a descriptor of its own, as a device that
  // has stopped reading leaves it: the next write finds no room. The kernel moves bytes on to the
  // master's input a little later, freeing room again, so the filling goes on until a round
  // 20 ms after the last finds none. Returns the bytes it took.
  size_t FillTowardsMaster() {
    const int fd = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    const std::vector<uint8_t> chunk(4096, 0x55);
    size_t total = 0;
    for (size_t taken = 1; taken > 0; ::usleep(20000)) {
      taken = 0;
      for (ssize_t n; (n = ::write(fd, chunk.data(), chunk.size())) > 0;)
        taken += static_cast<size_t>(n);
      total += taken;
    }
    ::close(fd);
    return total;
  }

  void Send(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads until `count` bytes came or a second passes without any.
  std::vector<uint8_t> Receive(size_t count) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[512];
    while (bytes.size() < count) {
      pollfd entry{master_, POLLIN, 0};
      if (::poll(&entry, 1, 1000) <= 0) break;
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::string slave_path_;
};

}  // namespace tandor
