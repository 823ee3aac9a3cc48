#pragma once
// Asynchronous web requests (HTTP and HTTPS over libcurl). A WebRequest starts its transfer
// when it is made; the transfer runs on the engine's web worker thread, so nothing blocks a
// frame. A routine awaits it and resumes on the frame thread, in the routine step of the
// first frame after the transfer ended:
//
//   Routine X::CRFetch() {
//     web::WebRequest request = web::WebRequest::Get(url);
//     co_await request;                       // a named variable, never a temporary
//     if (request.outcome() == web::Outcome::Success) Use(request.body());
//   }
//
// Code that is not a routine polls done() from the frame thread instead.
//
// Ownership: the WebRequest owns its transfer. Destroying it before the transfer ended
// cancels the transfer (the connection is dropped, nothing is delivered), so a routine
// stopped with its object (deactivated, destroyed) cancels what it awaited and is never
// resumed.
//
// Safety: TLS peers and host names are verified against the system's certificates; only
// http and https are allowed, also for redirects (at most 5, or none); every request has a connect
// time limit, a total time limit and a cap on the response body. Errors are outcomes, never
// exceptions. Each engine has its own worker, started by its first request and stopped with
// the engine: a request still running then ends as a ConnectionError. Make, read and destroy
// WebRequests on the frame thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/routine.hpp"

namespace zem::web {

enum class Outcome {
  InProgress,           // the transfer has not ended
  Success,              // a response with a status below 400
  ConnectionError,      // no complete response: refused, unreachable, host not found, TLS,
                        // a time limit passed, a malformed request
  ProtocolError,        // a complete response with a status of 400 or more (body kept), or a
                        // 3xx that is not followed (Limits::maxRedirects 0)
  DataProcessingError,  // a response that could not be taken in: larger than the cap, or
                        // in an encoding that could not be decoded
};
// "Success", "ConnectionError", ... for log lines.
const char* OutcomeName(Outcome outcome);

struct Limits {
  float connectSeconds = 10;                       // to open the connection (TLS included)
  float totalSeconds = 30;                         // for the whole transfer
  std::size_t maxResponseBytes = 8 * 1024 * 1024;  // decoded body; more is a DataProcessingError
  // Redirects followed, at most 5. With 0 none is followed and a 3xx answer ends as a
  // ProtocolError: a request whose meaning a redirect would change (a POST turned into a
  // bodiless GET by a 301 or 302, or sent to another host by a 307) must not count a
  // redirect's answer as its own.
  int maxRedirects = 5;
};

struct Header {
  std::string name, value;
};

struct RequestSettings {
  std::string method = "GET";  // GET, HEAD, POST, PUT, PATCH, DELETE, ...
  std::string url;
  std::vector<Header> headers;  // names and values must not hold CR or LF
  std::string body;             // sent as is (binary safe); empty = none (POST sends an empty one)
  Limits limits;
};

class WebRequest {
 public:
  // Starts a GET of url.
  static WebRequest Get(std::string url, Limits limits = {});
  // Starts a request with a method, headers and a raw body.
  static WebRequest Send(std::string method, std::string url, std::vector<Header> headers, std::string body,
                         Limits limits = {});
  // Starts the request. Without a current engine, with an empty URL or method, or with a
  // header holding a line break it ends at once as a ConnectionError (error() says why).
  explicit WebRequest(RequestSettings settings);
  // An empty request: done, a ConnectionError.
  WebRequest();
  WebRequest(WebRequest&& other) noexcept;
  WebRequest& operator=(WebRequest&& other) noexcept;  // cancels the transfer it held
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;
  // Cancels the transfer when it has not ended.
  ~WebRequest();

  // The transfer ended (or was cancelled). The results below are final from then on.
  bool done() const;
  Outcome outcome() const;           // InProgress until done
  long status() const;               // HTTP status; 0 when no response arrived
  const std::string& body() const;   // the response body (empty until done)
  const std::string& error() const;  // why it failed, for a log line; empty on success
  // Ends the transfer now; outcome() becomes ConnectionError ("cancelled") when it had not
  // ended. Awaiting routines still resume.
  void Cancel();

  // co_await: resumes at once when done, else on the frame after the transfer ended.
  bool await_ready() const noexcept { return done(); }
  void await_suspend(Routine::Handle h);
  void await_resume() const noexcept {}

  // Internal: the transfer shared with the worker thread, and the worker.
  struct Transfer;
  struct Worker;

 private:
  std::shared_ptr<Transfer> transfer_;
  std::weak_ptr<Worker> worker_;  // the engine's; gone with the engine
};

// Transfers of the current engine's worker that have been started and not yet finished or
// cancelled (0 without an engine or worker). For tests and diagnostics.
std::size_t ActiveTransfers();

}  // namespace zem::web
