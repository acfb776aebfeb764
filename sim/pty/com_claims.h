// The COM numbers a tandor-sim process uses on its port registry, claimed for as long as it runs,
// so that a second process on the same registry cannot publish a port under a number the first
// uses (its entry would replace the other's link, and two devices would answer on one name).
// A claim is a Unix socket bound to a name in Linux's abstract namespace, made of the registry's
// path and the number: the registry holds nothing but its ports, no file is left behind, and the
// system drops the claim when the process ends, however it ends. Processes of other users on the
// same registry see the claims too. Linux only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/posix/descriptor.h"

namespace tandor::sim {

class ComClaims {
 public:
  // Claims every number of `numbers` on the registry folder `registry` (made when missing). false
  // when another process holds one of them, or the claim cannot be made, with the reason in
  // `error`; nothing is held then.
  bool Claim(const std::string& registry, const std::vector<int>& numbers, std::string& error);

 private:
  std::vector<std::unique_ptr<Descriptor>> held_;
};

}  // namespace tandor::sim
