/*
 * Drives HttpClient against an in-process HTTP server, and checks the helpers status_line,
 * quote_body and service_origin directly. The networked tests register their routes in the
 * LocalHttpServer constructor, send requests through clients built mostly from quick(), and then
 * compare the reply, or the failure kind and text, with what is expected. Where the wire itself
 * matters, the server's own record of requests is read too, so a test can tell what was sent and
 * what was held back. Handlers that stall on purpose poll a flag shared with the test, which sets
 * it once the last stalling exchange is over.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/platform/http_client.hpp"
#include "app/tests/temp_folder.hpp"
#include "test_support/local_http_server.hpp"

namespace morvantix::platform {
namespace {

using morvantix::testing::LocalHttpServer;
using namespace std::chrono_literals;

// Zero stands for a limit that is switched off, and the tests depend on that: the cancel case
// waits 200 ms on /silent with both limits at zero and must end as Cancelled, not as Timeout or
// Stalled. The connect limit stays at 2 s whatever is passed.
HttpOptions quick(std::chrono::milliseconds total = 0ms, std::chrono::seconds stall = 0s) {
  HttpOptions options;
  options.connect_timeout = 2s;
  options.total_timeout = total;
  options.stall_timeout = stall;
  return options;
}

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheWholeReply) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Post("/v1/echo", [](const httplib::Request& request, httplib::Response& response) {
      response.status = 201;
      // Sends the key back under another name, so one reply shows both that the request header
      // arrived and that reply headers can be read.
      response.set_header("X-Seen", request.get_header_value("X-Api-Key"));
      response.set_content("got:" + request.body, "text/plain");
    });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.status = 302;
      response.set_header("Location", "/v1/echo");
    });
  });
  HttpClient client(quick());
  HttpRequest request;
  request.method = "POST";
  request.url = server.origin() + "/v1/echo?limit=1000";
  request.add_header("x-api-key", "sk-secret");
  request.add_header("content-type", "application/json");
  request.body = R"({"a":1})";
  auto reply = client.send(request);
  ASSERT_TRUE(reply.has_value()) << reply.error().text;
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, R"(got:{"a":1})");
  // Header lookup ignores case, and an absent name gives nullopt, which a caller can tell from a
  // header that is present but empty.
  EXPECT_EQ(reply->header("x-seen"), "sk-secret");
  EXPECT_EQ(reply->header("X-SEEN"), "sk-secret");
  EXPECT_EQ(reply->header("x-absent"), std::nullopt);
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The query string has to reach the server unchanged, as part of the target.
  EXPECT_EQ(seen[0].target, "/v1/echo?limit=1000");
  EXPECT_EQ(seen[0].body, R"({"a":1})");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
  // With an Expect: 100-continue header the body would wait for an interim answer from the server;
  // the request has to go out without one.
  EXPECT_EQ(seen[0].header("Expect"), "");

  // A redirect is answered as it is: the key would otherwise follow it to wherever it points.
  auto moved = client.send({"GET", server.origin() + "/moved", {{"x-api-key", SecretString("sk-secret")}}, "", {}});
  ASSERT_TRUE(moved.has_value()) << moved.error().text;
  EXPECT_EQ(moved->status, 302);
  // One echo and one redirect. Had the client gone on to the Location, the server would have seen
  // a third request.
  EXPECT_EQ(server.requests().size(), 2u);
}

// A request that cannot be written to the wire as given has to fail as HttpFailure::Builder,
// before anything is sent. The check after the loop holds the whole table to that: no row may have
// reached the server.
TEST(HttpClient, RefusesBeforeSendingWhatCouldChangeTheRequest) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  });
  HttpClient client(quick());
  struct Case {
    HttpRequest request;
    std::string named;  // in the message
  };
  std::vector<Case> cases;
  // A CR LF inside a value would end its header line and turn the rest into a header of its own.
  cases.push_back({{"GET", server.origin() + "/", {{"x-api-key", SecretString("sk-1\r\nX-Injected: 1")}}, "", {}},
                   "header x-api-key"});
  // The explicit length of 3 keeps the NUL and the b. Built from the literal alone, the string
  // would stop after the a and be an ordinary value.
  cases.push_back({{"GET", server.origin() + "/", {{"authorization", SecretString(std::string("a\0b", 3))}}, "", {}},
                   "header authorization"});
  cases.push_back({{"GET", server.origin() + "/", {{"bad name", SecretString("v")}}, "", {}}, "header name"});
  cases.push_back({{"GET", "ftp://127.0.0.1/", {}, "", {}}, "not an http or https address"});
  cases.push_back({{"GET", "file:///etc/passwd", {}, "", {}}, "not an http or https address"});
  // The request line is split at spaces, so a space in the method would shift the fields after it.
  cases.push_back({{"G ET", server.origin() + "/", {}, "", {}}, "method"});
  for (const auto& tc : cases) {
    auto reply = client.send(tc.request);
    ASSERT_FALSE(reply.has_value()) << tc.request.url;
    EXPECT_EQ(reply.error().kind, HttpFailure::Builder);
    EXPECT_NE(reply.error().text.find(tc.named), std::string::npos) << reply.error().text;
    // The message may name the header but not quote its value, because error texts get shown and
    // logged. Only the first row holds sk-1, so that is the row this line really tests.
    EXPECT_EQ(reply.error().text.find("sk-1"), std::string::npos) << "a header value in " << reply.error().text;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, EndsAStalledSlowOrCancelledExchangeAndBoundsTheBody) {
  // Declared before the server, so it is destroyed after it: the handlers hold a reference to this
  // flag and may still be polling it when the test returns.
  std::atomic<bool> release{false};
  LocalHttpServer server([&](httplib::Server& s) {
    s.Get("/silent", [&](const httplib::Request&, httplib::Response& response) {
      // 400 waits of 10 ms hold the reply back for about 4 s. That is well past the 1 s, 300 ms
      // and 200 ms at which the exchanges below should end, yet bounded if the test returns before
      // release is set.
      for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(10ms);
      response.set_content("late", "text/plain");
    });
    s.Get("/trickle", [&](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
        sink.write("first", 5);
        for (int i = 0; i < 400 && !release; ++i) std::this_thread::sleep_for(10ms);
        // False ends the chunked body without its closing chunk. The client is expected to have
        // given up long before.
        return false;
      });
    });
    s.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(5000, 'x'), "text/plain");
    });
  });
  {
    // The total limit is off, so nothing but the stall limit can end this exchange.
    auto stalled = HttpClient(quick(0ms, 1s)).send({"GET", server.origin() + "/silent", {}, "", {}});
    ASSERT_FALSE(stalled.has_value());
    EXPECT_EQ(stalled.error().kind, HttpFailure::Stalled) << stalled.error().text;
    EXPECT_NE(stalled.error().text.find("no data received for 1 s"), std::string::npos) << stalled.error().text;
    // Silence after the head and a first piece of the body is a stall too, with the reply's status.
    auto trickled = HttpClient(quick(0ms, 1s)).send({"GET", server.origin() + "/trickle", {}, "", {}});
    ASSERT_FALSE(trickled.has_value());
    EXPECT_EQ(trickled.error().kind, HttpFailure::Stalled) << trickled.error().text;
    EXPECT_EQ(trickled.error().status, 200);
    // The status tells the two stalls apart: /silent had sent no head when the client gave up, so
    // its error carries 0, while /trickle had already answered 200.
    EXPECT_EQ(stalled.error().status, 0);
  }
  {
    // Here the stall limit is off and the total limit alone ends the exchange. The message has to
    // name the address, so that a timeout can be traced to its request.
    auto slow = HttpClient(quick(300ms)).send({"GET", server.origin() + "/silent", {}, "", {}});
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().kind, HttpFailure::Timeout) << slow.error().text;
    EXPECT_NE(slow.error().text.find(server.origin() + "/silent"), std::string::npos) << slow.error().text;
  }
  {
    // Shared ownership lets the flag live as long as either the request or the thread needs it.
    // The thread captures the pointer by value for that reason.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread canceller([cancel] {
      std::this_thread::sleep_for(200ms);
      *cancel = true;
    });
    HttpRequest request{"GET", server.origin() + "/silent", {}, "", cancel};
    auto cancelled = HttpClient(quick()).send(request);
    // Joined before the first ASSERT: a failed ASSERT returns from the test, and destroying a
    // thread that is still joinable calls std::terminate.
    canceller.join();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().kind, HttpFailure::Cancelled) << cancelled.error().text;
  }
  // Lets handlers that are still waiting finish now instead of running to their 4 s cap. It has to
  // come after the last exchange that needs a silent server.
  release = true;
  {
    HttpOptions options = quick();
    // The limit is inclusive: the 5000-byte body is refused at 4999 and accepted at 5000.
    options.max_body_bytes = 4999;
    auto big = HttpClient(options).send({"GET", server.origin() + "/big", {}, "", {}});
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(big.error().kind, HttpFailure::TooLarge);
    options.max_body_bytes = 5000;
    auto fits = HttpClient(options).send({"GET", server.origin() + "/big", {}, "", {}});
    ASSERT_TRUE(fits.has_value()) << fits.error().text;
    EXPECT_EQ(fits->body.size(), 5000u);
  }
}

TEST(HttpClient, StreamsTheBodyAfterTheHeadAndReportsARefusedConnection) {
  LocalHttpServer server([](httplib::Server& s) {
    s.Get("/stream", [](const httplib::Request&, httplib::Response& response) {
      response.status = 200;
      response.set_chunked_content_provider("text/event-stream", [](std::size_t, httplib::DataSink& sink) {
        for (const char* piece : {"data: one\n\n", "data: two\n\n", "data: three\n\n"}) {
          sink.write(piece, std::strlen(piece));
          std::this_thread::sleep_for(20ms);
        }
        // Writes the closing chunk. Without it, returning true would make the server call this
        // provider again and the stream would start over.
        sink.done();
        return true;
      });
    });
  });
  std::string received;
  int status_seen = 0;
  auto reply = HttpClient(quick()).send_streamed({"GET", server.origin() + "/stream", {}, "", {}},
                                                 [&](const HttpResponse& head, std::string_view piece) {
                                                   // The head comes along with each piece, so a
                                                   // callback can judge the status before it uses any
                                                   // of the body.
                                                   status_seen = head.status;
                                                   received.append(piece);
                                                   return true;
                                                 });
  ASSERT_TRUE(reply.has_value()) << reply.error().text;
  EXPECT_EQ(status_seen, 200);
  // Only the joined text is compared, since the transport may split or merge the pieces the server
  // wrote.
  EXPECT_EQ(received, "data: one\n\ndata: two\n\ndata: three\n\n");
  // The body went to the callback piece by piece, so the returned reply carries the status and
  // headers without it.
  EXPECT_TRUE(reply->body.empty());
  EXPECT_EQ(reply->header("content-type"), "text/event-stream");

  // A callback that returns false ends the exchange with the same failure kind as the request's
  // cancel flag.
  auto stopped = HttpClient(quick()).send_streamed({"GET", server.origin() + "/stream", {}, "", {}},
                                                   [](const HttpResponse&, std::string_view) { return false; });
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().kind, HttpFailure::Cancelled);

  // A port that was just given up: nothing listens there any more.
  int closed_port = 0;
  {
    LocalHttpServer gone([](httplib::Server&) {});
    closed_port = gone.port();
  }
  auto refused = HttpClient(quick()).send({"GET", "http://127.0.0.1:" + std::to_string(closed_port) + "/", {}, "", {}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, HttpFailure::Connect) << refused.error().text;
  EXPECT_TRUE(refused.error().text.starts_with("error sending request")) << refused.error().text;
}

TEST(HttpClient, StatusLinesAndQuotedBodies) {
  EXPECT_EQ(status_line(401), "401 Unauthorized");
  EXPECT_EQ(status_line(500), "500 Internal Server Error");
  EXPECT_EQ(status_line(429), "429 Too Many Requests");
  // A code without a known reason phrase keeps its number, so the line still says what the server
  // answered.
  EXPECT_EQ(status_line(599), "599 <unknown status code>");
  EXPECT_EQ(quote_body("short"), "short");
  EXPECT_EQ(quote_body(std::string(2048, 'a')), std::string(2048, 'a'));
  // The default limit is 2048 bytes: 2048 pass whole, while 2050 are cut and the remaining 2 are
  // counted in the suffix. With a limit of 3 on the six bytes of "abécd", the cut would fall
  // inside the two-byte é, so it moves back to 2 and reports 4 more.
  EXPECT_EQ(quote_body(std::string(2050, 'a')), std::string(2048, 'a') + "… (2 more bytes)");
  // A cut never splits a character; bytes that are not UTF-8 are replaced.
  EXPECT_EQ(quote_body("ab\xC3\xA9"
                       "cd",
                       3),
            "ab… (4 more bytes)");
  // The literal is split because a b right after \xFF would be read as another hex digit. The
  // invalid byte turns into U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(quote_body("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(HttpClient, ServiceOriginsMayBeReplacedButPlainHttpOnlyOnThisMachine) {
  const char* variable = "MORVANTIX_TEST_SERVICE_URL";
  struct Case {
    const char* value;
    const char* origin;  // nullptr: refused
  };
  for (const auto& tc : std::vector<Case>{
           {"", "https://api.example.com"},
           {"http://127.0.0.1:9/", "http://127.0.0.1:9"},
           {"http://localhost:8080", "http://localhost:8080"},
           {"https://gateway.corp.example/anthropic/", "https://gateway.corp.example/anthropic"},
           {"http://gateway.corp.example", nullptr},
           {"https://gateway.corp.example/?a=1", nullptr},
           {"https://user:pw@gateway.corp.example", nullptr},
           {"ftp://127.0.0.1", nullptr},
           {"gateway.corp.example", nullptr},
       }) {
    app::testing::ScopedEnv env(variable, tc.value);
    // The variable has to be read on each call: an origin remembered from the first row would fail
    // the rows after it.
    auto origin = service_origin(variable, "https://api.example.com");
    if (tc.origin) {
      ASSERT_TRUE(origin.has_value()) << tc.value << ": " << origin.error();
      EXPECT_EQ(*origin, tc.origin);
    } else {
      ASSERT_FALSE(origin.has_value()) << tc.value << " gave " << *origin;
      // The error names the variable, so the user learns which setting was refused.
      EXPECT_NE(origin.error().find(variable), std::string::npos) << origin.error();
    }
  }
}

}  // namespace
}  // namespace morvantix::platform
