/*
 * Checks that a SingleInstance claim on a name is seen by a later claim on the same name in the
 * same process, is not seen by a claim on another name, and ends once its holder is destroyed.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tandor {
namespace {

// A name no other test run holds.
std::string UniqueName() {
  // The random_device draw gives each call its own suffix, so separate runs and tests do not meet
  // on one name.
  return "TandorUpdateTest," + std::to_string(std::random_device{}());
}

TEST(SingleInstance, SecondClaimInOneProcessSeesTheFirst) {
  const std::string name = UniqueName();
  SingleInstance first(name);
  EXPECT_FALSE(first.AlreadyRunning());
  SingleInstance second(name);
  EXPECT_TRUE(second.AlreadyRunning());
  SingleInstance other(UniqueName() + "-other");
  EXPECT_FALSE(other.AlreadyRunning());
}

TEST(SingleInstance, NameIsFreeAgainOnceTheHolderIsGone) {
  const std::string name = UniqueName();
  {
    SingleInstance first(name);
    ASSERT_FALSE(first.AlreadyRunning());
  }
  SingleInstance again(name);
  EXPECT_FALSE(again.AlreadyRunning());
}

}  // namespace
}  // namespace tandor
