#include "com_claims.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "platform/sha256.h"
#include "platform/text_format.h"

namespace tandor::sim {
namespace {

// Digits of the registry's digest in a claim's name: enough to tell registries apart, short
// enough for a socket name whatever the registry's path.
constexpr size_t kRegistryDigits = 32;

// The same registry named by other paths (relative, through a link) gives the same key.
std::string RegistryKey(const std::string& registry) {
  std::error_code ignored;
  std::filesystem::create_directories(registry, ignored);
  std::string path = std::filesystem::weakly_canonical(registry, ignored).string();
  if (path.empty()) path = registry;
  const auto* bytes = reinterpret_cast<const uint8_t*>(path.data());
  return Sha256Hex(std::span(bytes, path.size())).substr(0, kRegistryDigits);
}

// Binds a socket to `name` in the abstract namespace (a name that starts with a zero byte); the
// socket, or nullptr with the error number in `failure`.
std::unique_ptr<Descriptor> BindAbstract(const std::string& name, int& failure) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() + 1 > sizeof(address.sun_path)) {
    failure = ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  auto socket = std::make_unique<Descriptor>(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket->get() < 0 ||
      ::bind(socket->get(), reinterpret_cast<const sockaddr*>(&address), size) != 0) {
    failure = errno;  // before the socket is closed
    return nullptr;
  }
  return socket;
}

}  // namespace

bool ComClaims::Claim(const std::string& registry, const std::vector<int>& numbers,
                      std::string& error) {
  const std::string key = RegistryKey(registry);
  std::vector<std::unique_ptr<Descriptor>> claims;
  for (int com : numbers) {
    int failure = 0;
    auto claim = BindAbstract(Format("tandor-sim/%s/COM%d", key.c_str(), com), failure);
    if (!claim) {
      error = failure == EADDRINUSE
                  ? Format("COM%d is in use by another tandor-sim on %s", com, registry.c_str())
                  : Format("cannot claim COM%d on %s: %s", com, registry.c_str(),
                           std::strerror(failure));
      return false;
    }
    claims.push_back(std::move(claim));
  }
  for (auto& claim : claims)
    held_.push_back(std::move(claim));
  return true;
}

}  // namespace tandor::sim
