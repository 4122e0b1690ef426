/*
 * Turns a bundle into kernel-ready weights and runs cells through them in parallel. build_encoder
 * refuses an architecture the kernels do not compute, checks tensor sizes, transposes the layer
 * matrices and folds the first projection; the result still points into the bundle, which must
 * outlive it. encode_cells then checks the tokens, allocates the whole output and lets run_chunked
 * hand ranges of cells to worker_task. Workers share the encoder and tokens read-only and write
 * separate rows, so they need no lock.
 */
#include "core/model/encoder.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace morvantix::model {

namespace {

// The message can be read only by rethrowing. The pointer must not be null, and the text is copied
// out because the exception may not outlive the handler.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

Result<void> run_chunked(std::size_t cells, const std::function<void(std::size_t, std::size_t)>& body,
                         std::size_t processors) {
  const std::exception_ptr error = parallel::run_chunks(cells, plan_chunks(cells, processors), body);
  // An error held here comes from a chunk or from starting its thread; turning it into a Result
  // keeps exceptions from reaching the caller.
  if (error)
    return fail(CoreError::model(fmt::format("the gating model task failed to complete: {}", describe(error))));
  return {};
}

}  // namespace morvantix::model

namespace morvantix::model::encoder {

namespace {

// The order is a contract: build_encoder pairs entry i with sizes[i] and later reads the tensors
// by index. Entries 0, 2, 4 and 6 are matrices and get transposed; the others are used in place
// from the bundle.
constexpr std::array<std::string_view, 12> kLayerSuffixes = {"self_attn.in_proj_weight",
                                                             "self_attn.in_proj_bias",
                                                             "self_attn.out_proj.weight",
                                                             "self_attn.out_proj.bias",
                                                             "linear1.weight",
                                                             "linear1.bias",
                                                             "linear2.weight",
                                                             "linear2.bias",
                                                             "norm1.weight",
                                                             "norm1.bias",
                                                             "norm2.weight",
                                                             "norm2.bias"};

// A lookup error passes through unchanged. The count must match exactly, since later code works on
// raw pointers that carry no length.
Result<std::span<const float>> sized_tensor(const ModelBundle& b, std::string_view name, std::size_t expected) {
  auto t = bundle::tensor(b, name);
  if (!t) return t;
  if (t->size() != expected) {
    return fail(CoreError::model(fmt::format("GX-4 bundle tensor {} has {} element(s) where the architecture needs {}",
                                             name, t->size(), expected)));
  }
  return t;
}

// The first layer's projection folded with its layer norm and the embedding (see
// kernels::EncoderWeights): token table (vocabulary x 3d), value part and bias (3d each), computed
// in double precision.
std::vector<float> fold_first_projection(std::span<const float> embedding, std::span<const float> value_weight,
                                         std::span<const float> value_bias, std::span<const float> in_proj,
                                         std::span<const float> in_bias, std::span<const float> norm_weight,
                                         std::span<const float> norm_bias, std::size_t d) {
  // Centring, scaling by the norm's weight and projecting are all linear, so a token's part and
  // the value's part can be projected ahead of time and added per cell. Only the division by the
  // row's deviation depends on the cell, and it is not applied here. The two extra rows hold the
  // value part and the bias. The width d must not be zero.
  const std::size_t n3 = 3 * d, vocabulary = embedding.size() / d;
  std::vector<float> folded((vocabulary + 2) * n3);
  auto project_centred = [&](const std::vector<double>& u, float* out) {
    double mean = 0;
    for (const double x : u) mean += x;
    mean /= static_cast<double>(d);
    for (std::size_t o = 0; o < n3; ++o) {
      double acc = 0;
      // Summed in double and rounded to float once per output, so the error does not grow with d.
      for (std::size_t c = 0; c < d; ++c) acc += double(in_proj[o * d + c]) * double(norm_weight[c]) * (u[c] - mean);
      out[o] = static_cast<float>(acc);
    }
  };
  std::vector<double> u(d);
  for (std::size_t k = 0; k < vocabulary; ++k) {
    // The value projection's bias is the same for every token, so it is folded into the token rows
    // and needs no term of its own.
    for (std::size_t c = 0; c < d; ++c) u[c] = double(embedding[k * d + c]) + double(value_bias[c]);
    project_centred(u, folded.data() + k * n3);
  }
  // The row for a value of 1; a cell's own value multiplies it.
  for (std::size_t c = 0; c < d; ++c) u[c] = value_weight[c];
  project_centred(u, folded.data() + vocabulary * n3);
  float* bias = folded.data() + (vocabulary + 1) * n3;
  for (std::size_t o = 0; o < n3; ++o) {
    // The norm's bias is added after the division by the deviation, so its projection is constant
    // and joins the projection's own bias.
    double acc = in_bias[o];
    for (std::size_t c = 0; c < d; ++c) acc += double(in_proj[o * d + c]) * double(norm_bias[c]);
    bias[o] = static_cast<float>(acc);
  }
  return folded;
}

}  // namespace

Result<Encoder> build_encoder(const ModelBundle& b) {
  const bundle::Architecture& a = b.manifest.architecture;
  if (a.activation != "gelu_exact") {
    return fail(CoreError::model(fmt::format(
        "bundle declares activation {}; this build implements the exact erf gelu only (the tanh approximation "
        "differs by ~1e-3)",
        a.activation)));
  }
  if (!a.norm_first) {
    return fail(CoreError::model("bundle declares post-LN (norm_first=false); this build implements pre-LN"));
  }
  if (a.final_encoder_norm) {
    return fail(CoreError::model("bundle declares a final encoder norm; the trained model has none"));
  }
  if (a.pooling != "mean_over_tokens") {
    return fail(
        CoreError::model(fmt::format("bundle declares pooling {}; this build implements mean_over_tokens", a.pooling)));
  }
  // Zero heads must be tested first, as the remainder by zero is undefined.
  if (a.n_heads == 0 || a.d_model % a.n_heads != 0) {
    return fail(CoreError::model(fmt::format("d_model {} is not divisible by n_heads {}", a.d_model, a.n_heads)));
  }
  // A width of 0 passes the divisibility test above, yet the code below divides by it.
  if (a.d_model == 0) return fail(CoreError::model("bundle declares d_model 0; the encoder needs at least one value"));

  Encoder e;
  // Borrowed, not owned: the bundle must stay in place as long as the encoder is used.
  e.bundle = &b;
  e.d_model = a.d_model;
  e.heads = a.n_heads;
  e.head_width = a.d_model / a.n_heads;
  e.ff_width = a.ff;
  e.eps = a.layer_norm_eps;
  const std::size_t d = e.d_model, ff = e.ff_width;
  // In the order of kLayerSuffixes. With d = 4 and ff = 8: 48, 12, 16, 4, 32, 8, 32, 4, then 4 for
  // each of the four norm tensors.
  const std::array<std::size_t, 12> sizes = {3 * d * d, 3 * d, d * d, d, ff * d, ff, d * ff, d, d, d, d, d};

  std::vector<std::array<std::span<const float>, 12>> layers;
  for (std::uint64_t layer = 0; layer < a.n_layers; ++layer) {
    std::array<std::span<const float>, 12> t;
    for (std::size_t i = 0; i < kLayerSuffixes.size(); ++i) {
      auto found = sized_tensor(b, fmt::format("encoder.layers.{}.{}", layer, kLayerSuffixes[i]), sizes[i]);
      if (!found) return fail(found.error());
      t[i] = *found;
    }
    layers.push_back(t);
  }
  auto embedding = bundle::tensor(b, "marker_emb.weight");
  if (!embedding) return fail(embedding.error());
  // The vocabulary size is not declared but derived from this tensor, so a partial last row would
  // make it wrong.
  if (embedding->size() % d != 0) {
    return fail(CoreError::model(
        fmt::format("GX-4 bundle tensor marker_emb.weight has {} element(s), not a whole number of rows of {}",
                    embedding->size(), d)));
  }
  auto value_weight = sized_tensor(b, "val_proj.weight", d);
  if (!value_weight) return fail(value_weight.error());
  auto value_bias = sized_tensor(b, "val_proj.bias", d);
  if (!value_bias) return fail(value_bias.error());

  e.vocabulary_size = embedding->size() / d;
  const std::size_t per_layer = 3 * d * d + d * d + ff * d + d * ff;
  std::vector<float> matrices;
  matrices.reserve(per_layer * layers.size());
  for (const auto& t : layers) {
    // These four appends must keep the order in which the pointers are stepped through the buffer
    // below.
    kernels::append_transposed(matrices, t[0].data(), 3 * d, d);
    kernels::append_transposed(matrices, t[2].data(), d, d);
    kernels::append_transposed(matrices, t[4].data(), ff, d);
    kernels::append_transposed(matrices, t[6].data(), d, ff);
  }
  // Filled completely before any pointer into it is taken; growing it later could move the data
  // and leave the layers' pointers dangling.
  e.transposed.assign(matrices.begin(), matrices.end());
  kernels::EncoderWeights& w = e.weights;
  w.d_model = d;
  w.heads = e.heads;
  w.head_width = e.head_width;
  w.ff = ff;
  w.eps = e.eps;
  // The usual scaling of dot-product attention: a head width of 16 gives 0.25.
  w.attention_scale = 1.0f / std::sqrt(static_cast<float>(e.head_width));
  w.marker_embedding = embedding->data();
  w.value_weight = value_weight->data();
  w.value_bias = value_bias->data();
  const float* transposed = e.transposed.data();
  for (const auto& t : layers) {
    kernels::LayerWeights lw;
    lw.in_proj_t = transposed;
    lw.out_proj_t = lw.in_proj_t + 3 * d * d;
    lw.linear1_t = lw.out_proj_t + d * d;
    lw.linear2_t = lw.linear1_t + ff * d;
    // The next layer starts where this one ends. With d = 4 and ff = 8 the matrices lie at 0, 48,
    // 64 and 96, and the next layer at 128.
    transposed = lw.linear2_t + d * ff;
    lw.in_proj_bias = t[1].data();
    lw.out_proj_bias = t[3].data();
    lw.linear1_bias = t[5].data();
    lw.linear2_bias = t[7].data();
    lw.norm1_weight = t[8].data();
    lw.norm1_bias = t[9].data();
    lw.norm2_weight = t[10].data();
    lw.norm2_bias = t[11].data();
    w.layers.push_back(lw);
  }
  // A bundle with no layers has no first projection to fold.
  if (!layers.empty()) {
    const auto& first = layers.front();
    const std::vector<float> folded = fold_first_projection(*embedding, *value_weight, *value_bias, first[0], first[1],
                                                            first[8], first[9], d);
    e.folded.assign(folded.begin(), folded.end());
    const std::size_t n3 = 3 * d;
    w.first_qkv_token = e.folded.data();
    // The value row follows the token rows, and the bias row follows it: with d = 4 and 10 tokens,
    // they start at 120 and 132 of 144 floats.
    w.first_qkv_value = e.folded.data() + e.vocabulary_size * n3;
    w.first_qkv_bias = e.folded.data() + (e.vocabulary_size + 1) * n3;
  }
  return e;
}

void forward_chunk(const Encoder& encoder, std::span<const std::uint32_t> tokens, std::span<const float> values,
                   std::span<float> out, EncoderScratch& scratch) {
  const std::size_t t = tokens.size();
  // Guards the division below. That division would drop a partial last cell, so the values must
  // already be whole cells, as checked_tokens ensures for encode_cells.
  if (t == 0) return;
  kernels::encode_batch(encoder.isa, encoder.weights, tokens.data(), t, values.data(), values.size() / t, out.data(),
                        scratch);
}

void worker_task(const Encoder& encoder, std::span<const std::uint32_t> tokens, std::span<const float> values,
                 std::span<float> out) {
  // Local to the call, so chunks running at once never share working memory.
  EncoderScratch scratch;
  forward_chunk(encoder, tokens, values, out, scratch);
}

Result<std::vector<std::uint32_t>> checked_tokens(const Encoder& encoder, std::span<const std::uint64_t> tokens,
                                                  std::span<const float> values) {
  const std::size_t t = tokens.size();
  if (t == 0) return fail(CoreError::model("the encoder needs at least one marker token per cell"));
  // An empty value buffer passes and means zero cells.
  if (values.size() % t != 0) {
    return fail(CoreError::model(
        fmt::format("value buffer length {} is not a multiple of the {}-token set", values.size(), t)));
  }
  std::vector<std::uint32_t> token32(t);
  for (std::size_t j = 0; j < t; ++j) {
    // Compared before narrowing to 32 bits, so a huge index cannot wrap round to a valid one.
    if (tokens[j] >= encoder.vocabulary_size) {
      return fail(CoreError::model(
          fmt::format("token index {} is outside the {}-entry marker vocabulary", tokens[j], encoder.vocabulary_size)));
    }
    token32[j] = static_cast<std::uint32_t>(tokens[j]);
  }
  return token32;
}

Result<std::vector<float>> encode_cells(const Encoder& encoder, std::span<const std::uint64_t> tokens,
                                        std::span<const float> values, std::size_t processors) {
  auto checked = checked_tokens(encoder, tokens, values);
  if (!checked) return fail(checked.error());
  const std::vector<std::uint32_t>& token32 = *checked;
  const std::size_t t = tokens.size();
  const std::size_t cells = values.size() / t;
  const std::size_t d = encoder.d_model;
  std::vector<float> out;
  // Embeddings for all cells are allocated up front, so running out of memory here becomes a Model
  // error before any worker starts.
  try {
    out.assign(cells * d, 0.0f);
  } catch (const std::bad_alloc&) {
    return fail(CoreError::model(fmt::format("not enough memory for the embeddings of {} cells", cells)));
  }
  auto run = run_chunked(
      cells,
      [&](std::size_t begin, std::size_t end) {
        // Ranges are in cells, so inputs scale by t and outputs by d. With t = 3 and d = 4, cells
        // 1024 to 2047 read values 3072 to 6143 and write 4096 to 8191.
        worker_task(encoder, token32, values.subspan(begin * t, (end - begin) * t),
                    std::span<float>(out).subspan(begin * d, (end - begin) * d));
      },
      processors);
  if (!run) return fail(run.error());
  return out;
}

void layer_norm_rows(std::span<const float> x, std::size_t d_model, std::span<const float> weight,
                     std::span<const float> bias, float eps, std::span<float> y) {
  // Avoids dividing by zero for the row count; y must have room for as many values as x.
  if (d_model == 0) return;
  kernels::layer_norm(x.data(), x.size() / d_model, d_model, weight.data(), bias.data(), eps, y.data());
}

}  // namespace morvantix::model::encoder
