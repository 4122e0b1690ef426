/*
 * Builds the application context on a POSIX thread, because std::thread has no way to ask for a
 * stack size. The caller's stack holds the job that carries the builder in and the context or the
 * failure text out, and joining the thread keeps that job alive long enough.
 */
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "app/shell/startup.hpp"
#include "core/common/error.hpp"

namespace morvantix::app {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

struct ContextJob {
  const std::function<platform::AppContext()>* build;
  std::optional<platform::AppContext> context;
  std::string failure;
};

void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  // An exception that left the thread's start function would end the program, so it is turned into
  // text for the caller to print.
  try {
    job->context = (*job->build)();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

}  // namespace

platform::AppContext build_context_on_large_stack(const std::function<platform::AppContext()>& build) {
  ContextJob job{&build, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attributes, build_context, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                 os_error_text({rc, std::system_category()}).c_str());
    std::exit(101);
  }
  // Linux allows 15 characters in a thread name, and this one has exactly 15.
  pthread_setname_np(thread, "gen-app-context");
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", job.failure.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace morvantix::app
