#pragma once
// Hot kernels in two builds: the baseline x86-64 instruction set (two doubles per register) and
// AVX2 (four), chosen at run time by what the processor offers; a few have a third, in AVX-512
// (eight), chosen by widest().
//
// Both builds of a kernel come from one body, which does the same IEEE operations in the same order
// for every value: the build turns contraction into fused multiply-adds off and never reassociates,
// so the wider registers only do more values at once and every result is identical bit for bit.
//
//   MORVANTIX_WIDE_KERNEL(void, scale, (double* v, std::size_t n, double f), (v, n, f)) {
//     for (std::size_t i = 0; i < n; ++i) v[i] *= f;
//   }
//
// defines scale(v, n, f), which runs the AVX2 build where it can.

#include <atomic>

namespace morvantix::simd {

// 0: the widest build the processor runs; 1: the baseline build only; 2: AVX2 at most. Meant for
// tests that compare the builds.
inline std::atomic<int> width_limit{0};

// True when the AVX2 build is to run.
inline bool wide() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool available = __builtin_cpu_supports("avx2");
  return available && width_limit.load(std::memory_order_relaxed) != 1;
#else
  return false;
#endif
}

// True when the AVX-512 build of a kernel that has one is to run.
inline bool widest() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool available = __builtin_cpu_supports("avx512f");
  return available && width_limit.load(std::memory_order_relaxed) == 0;
#else
  return false;
#endif
}

}  // namespace morvantix::simd

#if defined(__x86_64__) && defined(__GNUC__)
// Declares `name` with the given return type, parameters and argument list, and opens the body that
// both builds share.
#define MORVANTIX_WIDE_KERNEL(result, name, parameters, arguments)                                              \
  [[gnu::always_inline]] inline result name##_body parameters;                                                  \
  [[gnu::target("avx2"), gnu::noinline]] inline result name##_avx2 parameters { return name##_body arguments; } \
  [[gnu::noinline]] inline result name##_baseline parameters { return name##_body arguments; }                  \
  inline result name parameters {                                                                               \
    return ::morvantix::simd::wide() ? name##_avx2 arguments : name##_baseline arguments;                       \
  }                                                                                                             \
  [[gnu::always_inline]] inline result name##_body parameters
#else
#define MORVANTIX_WIDE_KERNEL(result, name, parameters, arguments) result name parameters
#endif
