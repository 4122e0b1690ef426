#include "core/fcs/types.hpp"

#include <algorithm>
#include <new>

#include "core/common/unicode.hpp"

namespace morvantix::fcs {

std::string_view version_text(FcsVersion version) {
  switch (version) {
    case FcsVersion::Fcs2_0: return "FCS2.0";
    case FcsVersion::Fcs3_0: return "FCS3.0";
    case FcsVersion::Fcs3_1: return "FCS3.1";
  }
  return "FCS3.1";
}

std::string_view mode_name(FcsMode mode) {
  switch (mode) {
    case FcsMode::List: return "List";
    case FcsMode::Histogram: return "Histogram";
    case FcsMode::Uncorrelated: return "Uncorrelated";
  }
  return "List";
}

const std::string* FcsText::keyword(std::string_view name) const {
  const auto it = keywords.find(unicode::to_upper(name));
  return it == keywords.end() ? nullptr : &it->second;
}

Result<EventMatrix> EventMatrix::uninitialized(std::size_t rows, std::size_t columns) {
  EventMatrix m;
  std::size_t count = 0;
  if (__builtin_mul_overflow(rows, columns, &count) || count > SIZE_MAX / sizeof(double)) {
    return fail(CoreError::fcs_parse("event matrix of " + std::to_string(rows) + " events x " +
                                     std::to_string(columns) + " parameters is too large"));
  }
  if (!memory::LargeArray<double>::allocate(count, m.values_)) {
    return fail(CoreError::other("Not enough memory for an event matrix of " + std::to_string(rows) + " events x " +
                                 std::to_string(columns) + " parameters"));
  }
  m.rows_ = rows;
  m.columns_ = columns;
  return m;
}

Result<EventMatrix> EventMatrix::zeros(std::size_t rows, std::size_t columns) {
  auto m = uninitialized(rows, columns);
  if (m && !m->values_.zeroed()) memory::parallel_zero(m->data(), m->size() * sizeof(double));
  return m;
}

Result<EventMatrix> EventMatrix::try_clone() const {
  auto copy = uninitialized(rows_, columns_);
  if (copy && size() > 0) memory::parallel_copy(copy->data(), data(), size() * sizeof(double));
  return copy;
}

EventMatrix::EventMatrix(const EventMatrix& other) {
  auto copy = other.try_clone();
  if (!copy) throw std::bad_alloc();
  *this = std::move(*copy);
}

EventMatrix& EventMatrix::operator=(const EventMatrix& other) {
  if (this != &other) {
    EventMatrix copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::vector<double> EventMatrix::column(std::size_t j) const {
  std::vector<double> out(rows_);
  for (std::size_t i = 0; i < rows_; ++i) out[i] = values_[i * columns_ + j];
  return out;
}

const FcsParameter* find_parameter(std::span<const FcsParameter> parameters, std::string_view name) {
  const std::string wanted = unicode::to_upper(name);
  for (const auto& p : parameters) {
    if (unicode::to_upper(p.name) == wanted) return &p;
    if (p.label && unicode::to_upper(*p.label) == wanted) return &p;
  }
  return nullptr;
}

}  // namespace morvantix::fcs
