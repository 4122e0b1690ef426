#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <stdexcept>

#include "app/shell/startup.hpp"

namespace morvantix::app {
namespace {

TEST(Startup, TheContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  std::size_t stack = 0;
  const auto context = build_context_on_large_stack([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return platform::generate_context();
  });
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(context.version, "0.5.0");
  EXPECT_EQ(context.identifier, "com.morvantix.fcs");
  EXPECT_EQ(context.window.width, 1400);
  EXPECT_EQ(context.window.min_height, 768);
}

TEST(Startup, TheUpdateKeyIsTheBuildsWhateverTheEnvironmentSays) {
  // The tests run with MORVANTIX_TEST=1; a key in the environment must still not replace the one
  // update packages are checked against.
  const std::string built = platform::generate_context().updater.public_key;
  ASSERT_EQ(::setenv("MORVANTIX_TEST", "1", 1), 0);
  ASSERT_EQ(::setenv("MORVANTIX_UPDATE_PUBKEY", "dW50cnVzdGVkIGNvbW1lbnQ6IGEgdGVzdCdzIG93biBrZXk=", 1), 0);
  const std::string with_variable = platform::generate_context().updater.public_key;
  ::unsetenv("MORVANTIX_UPDATE_PUBKEY");
  EXPECT_EQ(with_variable, built);
}

TEST(StartupDeathTest, AFailingContextStopsTheProgramWithStatus101) {
  EXPECT_EXIT(build_context_on_large_stack([]() -> platform::AppContext { throw std::runtime_error("no page"); }),
              ::testing::ExitedWithCode(101), "the generated application context failed during creation: no page");
}

}  // namespace
}  // namespace morvantix::app
