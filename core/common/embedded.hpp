/*
 * Turns a pair of symbols marking the start and end of a data blob into a read-only byte span.
 */
#pragma once
// Access to data files embedded at build time with morvantix_embed() (cmake/morvantix.cmake).

#include <cstddef>
#include <span>
#include <string_view>

// Use it at global namespace scope: a linkage specification cannot stand inside a function.
// Nothing is copied.
#define MORVANTIX_EMBEDDED(symbol)                                                                \
  extern "C" const unsigned char morvantix_embed_##symbol[];                                      \
  extern "C" const unsigned char morvantix_embed_##symbol##_end[];                                \
  inline std::span<const unsigned char> embedded_##symbol() {                                     \
    return {morvantix_embed_##symbol,                                                             \
            static_cast<std::size_t>(morvantix_embed_##symbol##_end - morvantix_embed_##symbol)}; \
  }
