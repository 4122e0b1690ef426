#pragma once
// Single-precision kernels of the marker-set encoder and the gate heads.
//
// Every output value is computed by one fixed sequence of IEEE operations (no fused multiply-add,
// no reordered sums), whatever the processor's vector width, the number of rows computed together
// or the thread: each instruction set below gives the same results bit for bit. The wider sets only
// compute more values at once.

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace morvantix::model::kernels {

enum class Isa : std::uint8_t { Generic, Avx2, Avx512 };

Isa best_isa();                     // the widest set this processor runs
std::vector<Isa> supported_isas();  // every set this processor runs, Generic first

// y[r][o] = bias[o] + x[r][0]·wt[0][o] + x[r][1]·wt[1][o] + ..., added in that order; wt is the
// weight matrix transposed (`in` rows of `out` values), x is rows x in and y rows x out.
void linear(Isa isa, const float* x, std::size_t rows, std::size_t in, const float* wt, const float* bias,
            std::size_t out, float* y);

// The transpose of a rows x columns matrix (row-major), appended to `out`: the form `linear` takes.
void append_transposed(std::vector<float>& out, const float* m, std::size_t rows, std::size_t columns);

// Storage starting on a 64-byte boundary, so that rows whose length is a multiple of 16 values are
// read and written without vectors straddling cache lines.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kAlignment); }
  template <class U>
  bool operator==(const CacheLineAllocator<U>&) const {
    return true;
  }
};
using AlignedFloats = std::vector<float, CacheLineAllocator<float>>;

// GELU in place: x · 0.5 · (1 + erf(x ÷ √2)), the division and erf in double precision, erf's
// result rounded to single precision, the rest in single precision; the same bits on every
// instruction set. NaN stays NaN.
inline constexpr double kGeluDivisor = 1.4142135623730951;  // √2 as a double
// 1 ÷ kGeluDivisor as a 29-bit head and a tail: for a float x, x·head is exact and x·head + x·tail
// rounds to exactly x ÷ kGeluDivisor, which the kernels compute so, without a division.
inline constexpr double kInvGeluDivisorHead = 0x1.6a09e66p-1;
inline constexpr double kInvGeluDivisorTail = 0x1.fcef3084597d9p-31;
void gelu(Isa isa, float* values, std::size_t count);
float gelu(float x);

// The error function for GELU, whose result is rounded to single precision: within 3e-16 of erf on
// (-4, 4) (piecewise polynomials), ±1 beyond (where erf rounds to ±1 in single precision anyway),
// NaN for NaN.
double erf(double z);

// e^x in single precision (about 1 ulp), the same on every processor and library.
float exp(float x);

// Layer normalisation of `rows` rows of d values: mean = (Σ x) ÷ d, variance = (Σ (x − mean)²) ÷ d,
// both summed from the first element to the last; y = (x − mean) × (1 ÷ √(variance + eps)) × weight + bias.
void layer_norm(const float* x, std::size_t rows, std::size_t d, const float* weight, const float* bias, float eps,
                float* y);

// One encoder layer's weights; matrices transposed for `linear`.
struct LayerWeights {
  const float* in_proj_t;  // d x 3d
  const float* in_proj_bias;
  const float* out_proj_t;  // d x d
  const float* out_proj_bias;
  const float* linear1_t;  // d x ff
  const float* linear1_bias;
  const float* linear2_t;  // ff x d
  const float* linear2_bias;
  const float* norm1_weight;
  const float* norm1_bias;
  const float* norm2_weight;
  const float* norm2_bias;
};

struct EncoderWeights {
  std::size_t d_model = 0;
  std::size_t heads = 0;
  std::size_t head_width = 0;
  std::size_t ff = 0;
  float eps = 0;
  float attention_scale = 0;
  const float* marker_embedding = nullptr;  // vocabulary x d
  const float* value_weight = nullptr;      // d
  const float* value_bias = nullptr;        // d
  std::vector<LayerWeights> layers;
  // When set, the first layer's query-key-value projection of a token row is
  // first_qkv_bias + rstd · (first_qkv_token[token] + value · first_qkv_value), rstd being the
  // row's 1 ÷ √(variance + eps): the layer norm and projection folded into the embedding.
  const float* first_qkv_token = nullptr;  // vocabulary x 3d
  const float* first_qkv_value = nullptr;  // 3d
  const float* first_qkv_bias = nullptr;   // 3d
};

// Seconds spent in each stage of the encoder (filled only when a workspace points at one).
struct StageTimes {
  double embedding = 0, layer_norm = 0, qkv_projection = 0, attention = 0, output_projection = 0, feed_forward = 0,
         gelu = 0, pooling = 0;
};

// Buffers of one worker, grown to the largest batch it encodes and reused.
struct Workspace {
  AlignedFloats state, normed, qkv, scores, queries_t, row_mean, row_rstd;
  StageTimes* times = nullptr;
};

// Encodes `cells` cells of t tokens each (values: cells x t) into out (cells x d_model).
void encode_batch(Isa isa, const EncoderWeights& w, const std::uint32_t* tokens, std::size_t t, const float* values,
                  std::size_t cells, float* out, Workspace& workspace);

}  // namespace morvantix::model::kernels
