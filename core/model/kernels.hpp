#pragma once
// Single-precision kernels of the marker-set encoder and the gate heads.
//
// Every output value is computed by one fixed sequence of IEEE operations (no fused multiply-add,
// no reordered sums), whatever the processor's vector width, the number of rows computed together
// or the thread: each instruction set below gives the same results bit for bit. The wider sets only
// compute more values at once.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvantix::model::kernels {

enum class Isa : std::uint8_t { Generic, Avx2, Avx512 };

Isa best_isa();                     // the widest set this processor runs
std::vector<Isa> supported_isas();  // every set this processor runs, Generic first

// y[r][o] = bias[o] + x[r][0]·wt[0][o] + x[r][1]·wt[1][o] + ..., added in that order; wt is the
// weight matrix transposed (`in` rows of `out` values), x is rows x in and y rows x out.
void linear(Isa isa, const float* x, std::size_t rows, std::size_t in, const float* wt, const float* bias,
            std::size_t out, float* y);

// GELU in place: x · 0.5 · (1 + erf(x ÷ √2)), the division and erf in double precision, erf's
// result rounded to single precision, the rest in single precision.
void gelu(Isa isa, float* values, std::size_t count);
float gelu(float x);

// The error function in double precision (absolute error below 2e-16): piecewise polynomials on
// [0, 4), ±1 beyond, NaN for NaN.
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
};

// Buffers of one worker, grown to the largest batch it encodes and reused.
struct Workspace {
  std::vector<float> state, normed, qkv, attention, projection, feed_forward, scores, keys_t;
};

// Encodes `cells` cells of t tokens each (values: cells x t) into out (cells x d_model).
void encode_batch(Isa isa, const EncoderWeights& w, const std::uint32_t* tokens, std::size_t t, const float* values,
                  std::size_t cells, float* out, Workspace& workspace);

}  // namespace morvantix::model::kernels
