/*
 * Computes a SHA-256 fingerprint from a file's keywords, its dimensions and a sample of its
 * measured values. Everything is streamed into one hash, so the order of the update calls is part
 * of the result: tag, counts, keywords, then events. Changing the order, a separator or the
 * sampling gives different fingerprints for unchanged files.
 */
#include "app/data/label_binding.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace morvantix::app {

namespace {

// Stops the build if an edit changes the tag's length, which would alter every fingerprint.
static_assert(kLabelBindingTag.size() == 26);
static_assert(std::endian::native == std::endian::little, "the fingerprint feeds values in their memory order");

// Wraps one OpenSSL digest context, freed by the unique_ptr. Use is one-way: any number of
// updates, then hex() once, because finalising ends the context's use for further data.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 is not available");
    }
  }
  void update(const void* bytes, std::size_t size) {
    // Empty input adds nothing to the hash, and skipping it avoids passing on the null pointer an
    // empty view may have.
    if (size > 0) EVP_DigestUpdate(ctx_.get(), bytes, size);
  }
  void update(std::string_view text) { update(text.data(), text.size()); }
  // The length is given explicitly because a string_view built from "\0" would be empty. The zero
  // byte keeps neighbours apart: key "A" with value "BC" hashes differently from "AB" with "C".
  void update_zero() { update("\0", 1); }
  void update_u64(std::uint64_t value) { update(&value, sizeof value); }

  std::string hex() {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char byte : digest) {
      // The high half of the byte comes first, so 0xAF becomes "af" and 32 bytes become 64 digits.
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

}  // namespace

std::string label_binding_fingerprint(const fcs::FcsFile& file) {
  const fcs::EventMatrix& events = file.events;
  const auto& parameters = file.text.parameters;
  const auto first_derived = std::find_if(parameters.begin(), parameters.end(),
                                          [](const fcs::FcsParameter& p) { return p.derived; });
  // Without a derived parameter find_if returns end(), making this the full count. With the first
  // derived one at index 10 the result is 10, whatever follows it.
  const std::uint64_t measured = static_cast<std::uint64_t>(first_derived - parameters.begin());
  const std::uint64_t rows = events.rows();

  Sha256 sha;
  sha.update(kLabelBindingTag);
  sha.update_zero();
  sha.update_u64(rows);
  sha.update_u64(measured);

  std::vector<const std::pair<const std::string, std::string>*> keywords;
  keywords.reserve(file.text.keywords.size());
  for (const auto& pair : file.text.keywords) keywords.push_back(&pair);
  // Sorting pointers avoids copying the strings and makes the hash independent of the container's
  // iteration order. Pairs compare by key, then by value.
  std::sort(keywords.begin(), keywords.end(), [](const auto* a, const auto* b) { return *a < *b; });
  for (const auto* pair : keywords) {
    sha.update(pair->first);
    sha.update_zero();
    sha.update(pair->second);
    sha.update_zero();
  }

  // An empty matrix is skipped since rows - 1 would wrap around to a huge unsigned index.
  if (rows > 0) {
    // Clamped to the columns present, so no read runs past the end of a row when the text declares
    // more parameters.
    const std::size_t width = static_cast<std::size_t>(std::min<std::uint64_t>(measured, events.columns()));
    // With 10000 rows the division gives 9, so events 0, 9, 18 and so on are fed. Below 2048 rows
    // the stride is 1 and every event is used.
    const std::uint64_t stride = std::max<std::uint64_t>(rows / 1024, 1);
    auto feed = [&](std::uint64_t row) { sha.update(events.row(row).data(), width * sizeof(double)); };
    for (std::uint64_t row = 0; row < rows; row += stride) feed(row);
    feed(rows - 1);
  }
  return sha.hex();
}

}  // namespace morvantix::app
