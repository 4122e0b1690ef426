// A stand-in for Ollama, for the tests of the local models: "ollama serve" listens on the
// host:port of OLLAMA_HOST, writes its process id to FAKE_OLLAMA_PIDFILE, and answers
//   GET  /api/tags  the models of FAKE_OLLAMA_MODELS ("name=cap+cap,name2=,name3" — a name
//                   without "=" has no capabilities list)
//   POST /api/show  {"capabilities": [...]} for a listed model, 404 for any other
//   POST /api/pull  200 for a non-empty "name", else 400 with an error body
// FAKE_OLLAMA_START_MS delays the listening, as a service that takes a moment to come up.

#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    const auto at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "serve") return 2;
  if (const std::string pidfile = env("FAKE_OLLAMA_PIDFILE"); !pidfile.empty()) std::ofstream(pidfile) << ::getpid();
  std::vector<std::pair<std::string, std::optional<std::vector<std::string>>>> models;
  for (const auto& item : split(env("FAKE_OLLAMA_MODELS"), ',')) {
    const auto equals = item.find('=');
    if (equals == std::string::npos) {
      models.push_back({item, std::nullopt});
    } else {
      std::vector<std::string> capabilities;
      for (const auto& c : split(item.substr(equals + 1), '+')) {
        if (!c.empty()) capabilities.push_back(c);
      }
      models.push_back({item.substr(0, equals), capabilities});
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(env("FAKE_OLLAMA_START_MS").c_str())));
  const std::string host = env("OLLAMA_HOST");
  const auto colon = host.rfind(':');
  httplib::Server server;
  server.Get("/api/tags", [&](const httplib::Request&, httplib::Response& response) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, _] : models) list.push_back({{"name", name}, {"model", name}, {"size", 1}});
    response.set_content(nlohmann::json{{"models", list}}.dump(), "application/json");
  });
  server.Post("/api/show", [&](const httplib::Request& request, httplib::Response& response) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    const std::string name = body.is_object() && body.contains("model") ? body["model"].get<std::string>() : "";
    for (const auto& [model, capabilities] : models) {
      if (model != name) continue;
      nlohmann::json reply{{"modelfile", "FROM x"}};
      if (capabilities) reply["capabilities"] = *capabilities;
      response.set_content(reply.dump(), "application/json");
      return;
    }
    response.status = 404;
    response.set_content(R"({"error":"model not found"})", "application/json");
  });
  server.Post("/api/pull", [&](const httplib::Request& request, httplib::Response& response) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.value("name", std::string()).size()) {
      response.status = 400;
      response.set_content(R"({"error":"invalid model name"})", "application/json");
      return;
    }
    response.set_content(R"({"status":"success"})", "application/json");
  });
  if (!server.bind_to_port(host.substr(0, colon), std::atoi(host.substr(colon + 1).c_str()))) return 1;
  server.listen_after_bind();
  return 0;
}
