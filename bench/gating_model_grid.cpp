// Runs the built-in gating model on each FCS file named on the command line, as the prediction
// command does, and prints one JSON line per file: the file, and the prediction as the command
// answers it (or the failure text). The training program's grid of simulated samples reads it.

#include <cstdio>
#include <string>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/ai/gating_model/prediction.hpp"
#include "app/ai/gating_model/prediction_cache.hpp"
#include "core/common/json_writer.hpp"

int main(int argc, char** argv) {
  using namespace morvantix;
  for (int i = 1; i < argc; ++i) {
    app::prediction_cache::Stores stores;
    const std::string path = argv[i];
    json::OrderedJson line = json::OrderedJson::object();
    line["file"] = path;
    const auto outcome = app::gating_model::run_prediction(path, std::nullopt, stores);
    if (outcome) {
      line["prediction"] = app::gating_model::to_json(*outcome);
    } else {
      line["error"] = outcome.error();
    }
    std::printf("%s\n", line.dump().c_str());
    std::fflush(stdout);
  }
  return 0;
}
