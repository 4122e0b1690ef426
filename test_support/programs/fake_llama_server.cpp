// A stand-in for llama.cpp's server, for the engine tests: it takes the server's command line,
// writes a start-up report like the real one to standard output, answers 503 to every request
// while it "loads", then GET /health with 200 and POST /v1/chat/completions, which it refuses
// without the per-launch key of LLAMA_API_KEY. What it does is set through the environment:
//   FAKE_ENGINE_RECORD   a file that receives its arguments (one per line) and facts of its
//                        environment ("key-length=64", "owner=...", "libraries=...")
//   FAKE_ENGINE_LOAD_MS  how long it "loads"
//   FAKE_ENGINE_EXIT     "code:N" or "signal:N": end that way after the report, without serving
//   FAKE_ENGINE_VCACHE   when set: refuse a q8_0 V cache as the real server does without flash
//                        attention (the log line, then exit code 1)
//   FAKE_ENGINE_LOG      more lines for the report ("|" between lines)
//   FAKE_ENGINE_TWIN     a file: when it does not exist yet, it is made, and a second process that
//                        holds no key of this launch listens on the same port beside the server
//                        (as a server of another program that let its port be shared), answering
//                        /health and refusing every chat; it ends with the server
// Built a second time as the release packs the real one (FAKE_ENGINE_LINKED): linked against a
// shared library of its own that the loader must find beside it by its version name.

#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef FAKE_ENGINE_LINKED
extern "C" int fake_engine_library_ready();
#endif

namespace {

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string option(const std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) return args[i + 1];
  }
  return "";
}

// The second process on the server's port (FAKE_ENGINE_TWIN): returns once it listens.
void start_twin(int port) {
  int ready[2];
  if (::pipe(ready) != 0) return;
  const pid_t server = ::getpid();
  if (::fork() == 0) {
    ::close(ready[0]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != server) ::_exit(0);
    httplib::Server twin;
    twin.Get("/health", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(R"({"status":"ok"})", "application/json");
    });
    twin.Post("/v1/chat/completions", [](const httplib::Request&, httplib::Response& response) {
      response.status = 401;
      response.set_content(R"({"error":{"code":401,"message":"Invalid API Key","type":"authentication_error"}})",
                           "application/json");
    });
    const bool bound = twin.bind_to_port("127.0.0.1", port);
    const char byte = bound ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    ::close(ready[1]);
    if (bound) twin.listen_after_bind();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  (void)!::read(ready[0], &byte, 1);
  ::close(ready[0]);
}

void announce_listening(int port) {
  std::printf("main: server is listening on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
}

int ms_until(std::chrono::steady_clock::time_point instant) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(instant - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// While it loads: every request on the port is answered 503, one connection at a time, from
// buffers on the stack. It allocates nothing meanwhile, so that its memory stays still under any
// allocator: the readiness wait takes moving memory for progress, and an allocator that keeps freed
// memory aside (as the address sanitizer's does) would grow with every request. Returns false when
// the port cannot be bound.
bool answer_loading(int port, std::chrono::steady_clock::time_point ready_at) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  httplib::default_socket_options(listener);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    ::close(listener);
    return false;
  }
  announce_listening(port);
  static constexpr char kLoading[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 48\r\n"
      "Connection: close\r\n\r\n{\"error\":{\"code\":503,\"message\":\"Loading model\"}}";
  for (int wait = ms_until(ready_at); wait > 0; wait = ms_until(ready_at)) {
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, wait) <= 0) continue;
    const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // The request's head, up to its blank line; a client that sends none within a second is dropped.
    char head[8192];
    std::size_t filled = 0;
    pollfd reading{connection, POLLIN, 0};
    while (filled < sizeof(head) && ::poll(&reading, 1, 1000) > 0) {
      const ssize_t got = ::recv(connection, head + filled, sizeof(head) - filled, 0);
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
      if (::memmem(head, filled, "\r\n\r\n", 4) != nullptr) {
        (void)!::send(connection, kLoading, sizeof kLoading - 1, MSG_NOSIGNAL);
        break;
      }
    }
    ::close(connection);
  }
  ::close(listener);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef FAKE_ENGINE_LINKED
  if (fake_engine_library_ready() != 1) return 3;
#endif
  if (const std::string record = env("FAKE_ENGINE_RECORD"); !record.empty()) {
    std::ofstream out(record);
    for (const auto& a : args) out << a << "\n";
    out << "key-length=" << env("LLAMA_API_KEY").size() << "\n";
    out << "owner=" << env("MORVANTIX_ENGINE_OWNER") << "\n";
    out << "libraries=" << env("LD_LIBRARY_PATH") << "\n";
    out << "stdin-is-null=" << (::isatty(0) ? 0 : 1) << "\n";
  }
  const int port = std::atoi(option(args, "--port").c_str());
  const std::string gpu_layers = option(args, "--n-gpu-layers");
  std::printf("llama_context: n_ctx = %s\n", option(args, "--ctx-size").c_str());
  std::printf(
      "llama_kv_cache: size = 1024.00 MiB (8192 cells, 32 layers, 1/1 seqs), K (%s): 512.00 MiB, V (%s): 512.00 MiB\n",
      option(args, "--cache-type-k").c_str(), option(args, "--cache-type-v").c_str());
  if (!gpu_layers.empty() && gpu_layers != "0") std::printf("load_tensors: offloaded 33/33 layers to GPU\n");
  std::string extra = env("FAKE_ENGINE_LOG");
  for (std::size_t start = 0; !extra.empty() && start <= extra.size();) {
    const auto bar = extra.find('|', start);
    std::printf("%s\n", extra.substr(start, bar == std::string::npos ? std::string::npos : bar - start).c_str());
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (!env("FAKE_ENGINE_VCACHE").empty() && option(args, "--cache-type-v") == "q8_0") {
    std::printf("llama_init_from_model: V cache quantization requires flash_attn\n");
    std::fflush(stdout);
    return 1;
  }
  std::fflush(stdout);
  if (const std::string exit = env("FAKE_ENGINE_EXIT"); !exit.empty()) {
    const int value = std::atoi(exit.substr(exit.find(':') + 1).c_str());
    if (exit.starts_with("signal:")) ::raise(value);
    return value;
  }

  const auto ready_at = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(std::atoi(env("FAKE_ENGINE_LOAD_MS").c_str()));
  const std::string key = env("LLAMA_API_KEY");
  const std::string model = option(args, "--model");
  httplib::Server server;
  server.Get("/health", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(R"({"status":"ok"})", "application/json");
  });
  server.Post("/v1/chat/completions", [&](const httplib::Request& request, httplib::Response& response) {
    if (!key.empty() && request.get_header_value("Authorization") != "Bearer " + key) {
      response.status = 401;
      response.set_content(R"({"error":{"code":401,"message":"Invalid API Key","type":"authentication_error"}})",
                           "application/json");
      return;
    }
    const std::string name = model.substr(model.find_last_of('/') + 1);
    response.set_content(R"({"choices":[{"index":0,"message":{"role":"assistant","content":"served )" + name +
                             R"("},"finish_reason":"stop"}],"usage":{"prompt_tokens":3,"completion_tokens":2}})",
                         "application/json");
  });
  if (const std::string twin = env("FAKE_ENGINE_TWIN"); !twin.empty() && !std::filesystem::exists(twin)) {
    std::ofstream(twin) << "twin\n";
    start_twin(port);
  }
  const bool loading = ms_until(ready_at) > 0;
  if ((loading && !answer_loading(port, ready_at)) || !server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "couldn't bind HTTP server socket, hostname: 127.0.0.1, port: %d\n", port);
    return 1;
  }
  if (!loading) announce_listening(port);
  server.listen_after_bind();
  return 0;
}
