// Web requests awaited by routines, against local servers: what a finished request reports
// for each kind of answer, and what happens to a request whose routine goes away.
#include "engine/web/web_request.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"
#include "local_server.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using web::Outcome;
using web::WebRequest;

class Plain : public Component {};

// What a routine saw once its request ended.
struct Seen {
  // The defaults are values a finished request is not expected to give, so a routine that never
  // resumed also fails the later checks: the outcome stays InProgress, and a status of -1 differs
  // from the 0 that stands for no answer received.
  bool resumed = false;
  Outcome outcome = Outcome::InProgress;
  long status = -1;
  std::string body, error;
  std::thread::id thread;
};

// The request is made inside the routine, so it lives in the routine's frame and goes away with
// it; the cancellation test relies on that. make is taken by value because the caller's lambda is
// a temporary that ends before the routine does. seen is a reference and must outlive the routine.
// The results are copied out after the await because the request ends with the frame.
Routine Await(std::function<WebRequest()> make, Seen& seen) {
  WebRequest request = make();
  co_await request;
  seen.resumed = true;
  seen.outcome = request.outcome();
  seen.status = request.status();
  seen.body = request.body();
  seen.error = request.error();
  seen.thread = std::this_thread::get_id();
}

class WebRequestTest : public SceneTest {
 protected:
  // The routes are registered before Start, so the server has all of them when the first request
  // comes in. The holder comes last and needs the engine, so the base SetUp runs first.
  void SetUp() override {
    SceneTest::SetUp();
    server.server.Get("/hello",
                      [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_header("X-Seen-Token", req.get_header_value("X-Token"));
      res.set_content(req.method + " " + req.get_header_value("Content-Type") + " " + req.body, "text/plain");
    });
    server.server.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + req.body, "text/plain");
    });
    server.server.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("broken", "text/plain");
    });
    server.server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Counted before the wait, so a test that sees the count rise knows the request has reached
      // the server and is being held there.
      ++slowCalls;
      server.Linger(10);
      res.set_content("late", "text/plain");
    });
    server.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(256 * 1024, 'x'), "text/plain");
    });
    server.server.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      // Sends 16 chunks of 16 KiB, 256 KiB in all like /big, but with no length declared up front.
      // A client can notice that the body is too large only while it arrives. A failed write means
      // the client has gone, and returning false ends the answer.
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        const std::string chunk(16 * 1024, 'y');
        for (int i = 0; i < 16; ++i)
          if (!sink.write(chunk.data(), chunk.size())) return false;
        sink.done();
        return true;
      });
    });
    ASSERT_TRUE(server.Start());
    holder = &engine->CreateObject("holder").AddComponent<Plain>();
  }
  void TearDown() override {
    SceneTest::TearDown();  // the engine's worker closes its kept-alive connections first
    server.Stop();
  }

  // Frames until pred holds; a generous wall-clock bound keeps a broken build from hanging.
  bool RunUntil(const std::function<bool()>& pred, double wallSeconds = 20) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (!pred() && std::chrono::steady_clock::now() < until) {
      // Frames are driven by hand, since a waiting routine moves on only when the engine runs one.
      // The short sleep leaves time for the network threads between frames, so engine time and
      // wall time do not match here.
      engine->RunFrame(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so a condition that came true in the last frame before the deadline still
    // counts.
    return pred();
  }

  Seen Run(std::function<WebRequest()> make) {
    Seen seen;
    holder->StartRoutine(Await(std::move(make), seen));
    // EXPECT and not ASSERT, because fatal assertions work only in functions returning void. After
    // a timeout the defaults of Seen are returned, and the caller's own checks fail on them.
    EXPECT_TRUE(RunUntil([&] { return seen.resumed; }));
    return seen;
  }

  LocalServer server;
  Plain* holder = nullptr;
  // Atomic because the server's handler raises it on another thread while the test reads it.
  std::atomic<int> slowCalls{0};
};

TEST_F(WebRequestTest, GetResumesOnTheFrameThreadWithStatusAndBody) {
  const Seen seen = Run([&] { return WebRequest::Get(server.Url("/hello")); });
  EXPECT_EQ(seen.outcome, Outcome::Success);
  EXPECT_EQ(seen.status, 200);
  EXPECT_EQ(seen.body, "hello");
  EXPECT_EQ(seen.error, "");
  // The routine must go on in the thread that calls RunFrame, not in the one that did the
  // transfer, since it may touch scene objects.
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(web::ActiveTransfers(), 0u);
}

TEST_F(WebRequestTest, MethodHeadersAndRawBodyReachTheServer) {
  // The length is given because construction from a plain literal would stop at the zero byte and
  // leave just "a".
  const std::string body("a\0b\xff", 4);  // binary safe: a zero byte and a high byte
  Seen seen = Run([&] {
    return WebRequest::Send("POST", server.Url("/echo"),
                            {{"Content-Type", "application/octet-stream"}, {"X-Token", "t1"}}, body);
  });
  EXPECT_EQ(seen.outcome, Outcome::Success);
  EXPECT_EQ(seen.status, 201);
  EXPECT_EQ(seen.body, "POST application/octet-stream " + body);

  // The PUT route echoes only method and body, so no content type is expected in the answer.
  seen = Run([&] { return WebRequest::Send("PUT", server.Url("/echo"), {}, "{\"k\":1}"); });
  EXPECT_EQ(seen.outcome, Outcome::Success);
  EXPECT_EQ(seen.body, "PUT {\"k\":1}");
}

struct FailureCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and made of
  // letters and digits.
  const char* name;
  std::string path;  // "" = a port nobody listens on
  web::Limits limits;
  Outcome outcome;
  long status;
  // What the routine may see of the body. A body over the cap is dropped whole, not cut: those
  // cases expect status 200 with an empty body.
  std::string body;
};

class WebFailureTest : public WebRequestTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebFailureTest, EndsWithTheOutcomeOfWhatWentWrong) {
  const FailureCase& c = GetParam();
  std::string url;
  if (c.path.empty()) {
    LocalServer closed;  // a port that was just free: nothing listens on it now
    ASSERT_TRUE(closed.Start());
    // The URL is copied out before closed is destroyed at the end of this block, which frees the
    // port again.
    url = closed.Url("/hello");
  } else {
    url = server.Url(c.path);
  }
  const Seen seen = Run([&] { return WebRequest::Get(url, c.limits); });
  EXPECT_EQ(seen.outcome, c.outcome) << seen.error;
  EXPECT_EQ(seen.status, c.status);
  EXPECT_EQ(seen.body, c.body);
  if (c.outcome != Outcome::Success) {
    EXPECT_FALSE(seen.error.empty());
  }
  EXPECT_EQ(web::ActiveTransfers(), 0u);
}

// Only the total time is set; the other limits keep their defaults, so a case tests one limit at a
// time.
web::Limits Total(float seconds) {
  web::Limits l;
  l.totalSeconds = seconds;
  return l;
}
web::Limits Cap(std::size_t bytes) {
  web::Limits l;
  l.maxResponseBytes = bytes;
  return l;
}

// The cap is inclusive: 256 KiB passes under a cap of 256 KiB. Under 64 KiB, /big is over by its
// declared length, while /big-chunked reaches exactly 64 KiB after four chunks and goes over with
// the fifth. An answer with an error status keeps its body, as "broken" shows, and a timeout
// reports status 0 because no answer came.
INSTANTIATE_TEST_SUITE_P(
    Answers, WebFailureTest,
    ::testing::Values(
        FailureCase{"ConnectionRefused", "", {}, Outcome::ConnectionError, 0, ""},
        FailureCase{"ServerError", "/fail", {}, Outcome::ProtocolError, 500, "broken"},
        FailureCase{"NotFound", "/nowhere", {}, Outcome::ProtocolError, 404, ""},
        FailureCase{"SlowerThanTheTimeLimit", "/slow", Total(0.3f), Outcome::ConnectionError, 0, ""},
        FailureCase{"DeclaredBodyOverTheCap", "/big", Cap(64 * 1024), Outcome::DataProcessingError, 200, ""},
        FailureCase{"ChunkedBodyOverTheCap", "/big-chunked", Cap(64 * 1024), Outcome::DataProcessingError, 200, ""},
        FailureCase{"BodyAtTheCap", "/big", Cap(256 * 1024), Outcome::Success, 200, std::string(256 * 1024, 'x')}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(WebRequestTest, RequestsThatCannotBeSentEndAtOnce) {
  struct Bad {
    std::string method, url;
    std::vector<web::Header> headers;
  };
  // The last three use a URL that works, so only the method or header can be the reason for
  // refusal. A line break in a header value would otherwise start a second header on the wire.
  const Bad cases[] = {
      {"GET", "", {}},
      {"GET", "file:///etc/hostname", {}},  // only http and https
      {"GE T", server.Url("/hello"), {}},
      {"GET", server.Url("/hello"), {{"X-A", "1\r\nX-Injected: 2"}}},
      {"GET", server.Url("/hello"), {{"Bad Name", "1"}}},
  };
  for (const Bad& b : cases) {
    // Even a request refused at once is awaited like the others, so the routine must still resume.
    const Seen seen = Run([&] { return WebRequest::Send(b.method, b.url, b.headers, ""); });
    EXPECT_EQ(seen.outcome, Outcome::ConnectionError) << b.method << " " << b.url;
    EXPECT_FALSE(seen.error.empty());
  }
}

TEST_F(WebRequestTest, RequestOfADestroyedObjectIsCancelledNotResumed) {
  Seen seen;
  // Started directly and not through Run, which would wait for a resume that must not happen.
  holder->StartRoutine(Await([&] { return WebRequest::Get(server.Url("/slow")); }, seen));
  ASSERT_TRUE(RunUntil([&] { return slowCalls.load() == 1; }));  // the server holds it open
  EXPECT_EQ(web::ActiveTransfers(), 1u);

  holder->object().Destroy();
  engine->RunFrame(1.0f / 60);  // the routine stops with its object; its request is dropped
  // The transfer winds down outside the frame that dropped it, so its end is waited for. The ten
  // frames after it give a wrong resume the chance to show.
  EXPECT_TRUE(RunUntil([] { return web::ActiveTransfers() == 0; }));
  engine->RunFrames(10);
  EXPECT_FALSE(seen.resumed);
}

TEST_F(WebRequestTest, DestroyingTheRequestCancelsIt) {
  std::optional<WebRequest> request = WebRequest::Get(server.Url("/slow"));
  ASSERT_TRUE(RunUntil([&] { return slowCalls.load() == 1; }));
  EXPECT_FALSE(request->done());
  request->Cancel();
  // Cancel takes effect on the request at once, with no frame in between; only the transfer behind
  // it may need longer to go away.
  EXPECT_TRUE(request->done());
  EXPECT_EQ(request->outcome(), Outcome::ConnectionError);
  EXPECT_EQ(request->error(), "cancelled");
  EXPECT_TRUE(RunUntil([] { return web::ActiveTransfers() == 0; }));

  request = WebRequest::Get(server.Url("/slow"));
  // The count runs on from the first half of the test, so the second request is the one that makes
  // it 2.
  ASSERT_TRUE(RunUntil([&] { return slowCalls.load() == 2; }));
  // Destroyed in mid-transfer without a Cancel, which must end the transfer just the same.
  request.reset();
  EXPECT_TRUE(RunUntil([] { return web::ActiveTransfers() == 0; }));
}

TEST_F(WebRequestTest, EngineTeardownDropsWhatStillRuns) {
  WebRequest request = WebRequest::Get(server.Url("/slow"));
  ASSERT_TRUE(RunUntil([&] { return slowCalls.load() == 1; }));
  // The request outlives the engine here, so its state must stay readable and already be final
  // once reset returns.
  engine.reset();  // the worker stops with the engine's state while the request is held
  EXPECT_TRUE(request.done());
  EXPECT_EQ(request.outcome(), Outcome::ConnectionError);
}

}  // namespace
}  // namespace zem::test
