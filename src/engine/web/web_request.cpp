/*
 * Runs HTTP requests through libcurl on a background thread and hands the results back to their
 * owners. A WebRequest shares a Transfer with its engine's Worker; Submit and Cancel only queue
 * that pointer under a mutex and wake the thread, which does the work on the curl handles.
 * Whichever side calls Transfer::End first, owner or worker, fixes the result, and readers look at
 * it only after done reads true. Failures arrive as an outcome and a message.
 */
#include "engine/web/web_request.hpp"

// Only libcurl's declarations: the library itself is opened at the first request (Curl()).
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/log.hpp"
#include "engine/core/shared_library.hpp"

namespace zem::web {

namespace {

// libcurl, opened when the first request of the process starts: a run that sends none never
// maps it, nor the TLS, Kerberos, LDAP and name libraries it pulls in (about 8 MiB resident).
// Without the library every request fails as a connection error.
struct CurlLibrary {
  const SharedLibrary lib{"libcurl.so.4"};
  bool loaded = false;
  std::string failure;
  // These pointers may be called only when loaded is true. Worker checks that once and otherwise
  // leaves multi_ null, which keeps its other methods away from them.
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  CURLM* (*multi_init)() = nullptr;
  CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
  CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd*, unsigned, int, int*) = nullptr;
  CURLMcode (*multi_wakeup)(CURLM*) = nullptr;
  CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;

  CurlLibrary() {
    if (!lib.open()) {
      failure = lib.error();
      return;
    }
    bool all = true;
    // Find stands before && so that the lookup still runs after an earlier name was missing.
    auto find = [&](auto& fn, const char* name) { all = lib.Find(fn, name) && all; };
    find(global_init, "curl_global_init");
    find(easy_init, "curl_easy_init");
    find(easy_setopt, "curl_easy_setopt");
    find(easy_getinfo, "curl_easy_getinfo");
    find(easy_strerror, "curl_easy_strerror");
    find(easy_cleanup, "curl_easy_cleanup");
    find(multi_init, "curl_multi_init");
    find(multi_add_handle, "curl_multi_add_handle");
    find(multi_remove_handle, "curl_multi_remove_handle");
    find(multi_perform, "curl_multi_perform");
    find(multi_info_read, "curl_multi_info_read");
    find(multi_poll, "curl_multi_poll");
    find(multi_wakeup, "curl_multi_wakeup");
    find(multi_cleanup, "curl_multi_cleanup");
    find(slist_append, "curl_slist_append");
    find(slist_free_all, "curl_slist_free_all");
    if (!all) {
      failure = "libcurl lacks a function the web requests need (7.68 or newer is)";
      return;  // kept open: it stays loaded for the process anyway
    }
    // Has to succeed before libcurl is used for anything else. The static in Curl() makes it run
    // once, and other threads wait for it.
    loaded = global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!loaded) failure = "libcurl does not start";
  }
};

const CurlLibrary& Curl() {
  static const CurlLibrary library;  // opened once, by whichever thread asks first
  return library;
}

}  // namespace

// Held by shared pointers in the request, the worker and a waiting routine's predicate, so it
// outlives whichever lets go first. The settings are const, so the worker reads them without a
// lock.
struct WebRequest::Transfer {
  explicit Transfer(RequestSettings s) : settings(std::move(s)) {}

  const RequestSettings settings;
  std::atomic<bool> done{false};       // results below are final once this reads true
  std::atomic<bool> cancelled{false};  // the owner let go: drop the transfer
  std::mutex mutex;                    // whoever ends the transfer first writes the results
  Outcome outcome = Outcome::InProgress;
  long status = 0;
  std::string body, error;

  // Worker thread only.
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string received;
  bool oversized = false;
  // libcurl writes here through a raw pointer, so the buffer must live as long as the easy handle.
  // It stays empty when libcurl has no detail to give.
  char errorBuffer[CURL_ERROR_SIZE] = {};

  // Writes the results unless the transfer already ended; true when these were written.
  bool End(Outcome o, long s, std::string b, std::string e) {
    std::lock_guard lock(mutex);
    // Relaxed is enough because writers already exclude each other through the mutex.
    if (done.load(std::memory_order_relaxed)) return false;
    outcome = o;
    status = s;
    body = std::move(b);
    error = std::move(e);
    // Comes last, with release order: a reader that sees true with an acquire load also sees the
    // four results written above.
    done.store(true, std::memory_order_release);
    return true;
  }
};

namespace {

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Letters, digits, '-' and '_' only, so a method or header name cannot hold a colon, space or line
// break that would change the lines of the request.
bool IsToken(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Why a request cannot be sent, or "" when it can.
std::string Malformed(const RequestSettings& settings) {
  if (settings.url.empty()) return "no URL";
  // The URL goes to libcurl as a C string, which would end at an embedded NUL, so such a URL is
  // refused and not shortened.
  if (HasLineBreak(settings.url) || settings.url.find('\0') != std::string::npos) return "the URL holds a line break";
  if (!IsToken(settings.method)) return "bad method \"" + settings.method + "\"";
  for (const Header& h : settings.headers)
    if (!IsToken(h.name) || HasLineBreak(h.value) || h.value.find('\0') != std::string::npos)
      return "bad header \"" + h.name + "\"";
  return "";
}

long Millis(float seconds) {
  // A limit of 0 would mean "none" to libcurl: every request keeps one.
  const double ms = double(seconds) * 1000.0;
  // Keeps the result between 1 ms and one day: 0 or a negative limit gives 1, and 2.5 seconds
  // gives 2500.
  return ms < 1 ? 1 : ms > 86400000.0 ? 86400000L : long(ms);
}

// libcurl calls this on the worker thread for each piece of the body, already decoded. Returning
// anything other than the piece's size makes it abort the transfer.
std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<WebRequest::Transfer*>(user);
  const std::size_t n = size * count;
  if (t->cancelled.load(std::memory_order_relaxed)) return 0;
  // Compares the piece with the room left, since adding sizes could overflow, and min keeps the
  // subtraction from going below zero. With a limit of 100 and 90 received, 10 more bytes fit and
  // 11 abort.
  if (n > t->settings.limits.maxResponseBytes - std::min(t->received.size(), t->settings.limits.maxResponseBytes)) {
    t->oversized = true;
    return 0;  // aborts the transfer
  }
  t->received.append(data, n);
  return n;
}

}  // namespace

// The transfers of one engine, on a thread of their own around one libcurl multi handle.
struct WebRequest::Worker {
  Worker() {
    if (!Curl().loaded) {
      Log::Error("web requests: " + Curl().failure);
      return;
    }
    multi_ = Curl().multi_init();
    // Started in the constructor's body, when every member exists, because Run uses them at once.
    // If multi_init gave null there is no thread.
    if (multi_) thread_ = std::thread([this] { Run(); });
  }

  // The order matters: set the flag, wake the thread out of its poll, join it, and only then free
  // the multi handle it was using.
  ~Worker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    if (multi_) Curl().multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
    if (multi_) Curl().multi_cleanup(multi_);
  }

  void Submit(std::shared_ptr<Transfer> t) {
    // No thread will ever pick the transfer up, so it is ended here and never counted as active.
    if (!multi_) {
      t->End(Outcome::ConnectionError, 0, {}, "the web worker could not start");
      return;
    }
    // Counted before it is queued: the worker could otherwise finish it first and take the
    // unsigned counter below zero.
    active.fetch_add(1);
    {
      std::lock_guard lock(mutex_);
      adds_.push_back(std::move(t));
    }
    // This libcurl call may come from another thread. It ends the poll early, which could
    // otherwise delay the start by up to a second.
    Curl().multi_wakeup(multi_);
  }

  // Frees the connection early; the owner already has its result from End. Without a worker thread
  // there is nothing to free.
  void Cancel(std::shared_ptr<Transfer> t) {
    if (!multi_) return;
    {
      std::lock_guard lock(mutex_);
      cancels_.push_back(std::move(t));
    }
    Curl().multi_wakeup(multi_);
  }

  std::atomic<std::size_t> active{0};

 private:
  void Run() {
    for (;;) {
      std::vector<std::shared_ptr<Transfer>> adds, cancels;
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
        // Both queues are swapped out so that the lock is not held during network work and callers
        // of Submit and Cancel do not wait for it.
        adds.swap(adds_);
        cancels.swap(cancels_);
      }
      // A transfer added and cancelled in the same round is not running yet, so Remove skips it.
      // Its cancelled flag, set before the cancel was queued, then drops it in the loop below.
      for (auto& t : cancels) Remove(t);
      for (auto& t : adds) {
        if (t->cancelled.load()) {
          active.fetch_sub(1);
          continue;
        }
        Start(std::move(t));
      }
      int stillRunning = 0;
      Curl().multi_perform(multi_, &stillRunning);
      int queued = 0;
      while (CURLMsg* m = Curl().multi_info_read(multi_, &queued)) {
        if (m->msg != CURLMSG_DONE) continue;
        auto it =
            std::find_if(running_.begin(), running_.end(), [&](const auto& t) { return t->easy == m->easy_handle; });
        if (it == running_.end()) continue;
        // A copy of the pointer, because Remove erases the element that it points to.
        std::shared_ptr<Transfer> t = *it;
        // The message belongs to libcurl and does not survive the removal of its handle, so the
        // result is read before Remove.
        Finish(*t, m->data.result);
        Remove(t);
      }
      // Sleeps until a socket is ready, libcurl has a timeout due, a wakeup arrives or 1000 ms
      // have passed.
      Curl().multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // The engine is going: whatever still runs is dropped.
    std::vector<std::shared_ptr<Transfer>> left = running_;
    // Loops over a copy, since Remove erases from running_.
    for (auto& t : left) {
      t->End(Outcome::ConnectionError, 0, {}, "cancelled: the engine stopped");
      Remove(t);
    }
    std::lock_guard lock(mutex_);
    // Transfers still queued never got a handle, so they only need a result and their count taken
    // back. Without a result their owners would wait forever.
    for (auto& t : adds_) {
      t->End(Outcome::ConnectionError, 0, {}, "cancelled: the engine stopped");
      active.fetch_sub(1);
    }
    adds_.clear();
  }

  // Runs on the worker thread. Each way out either puts the transfer into running_ or ends it and
  // takes it off the active count.
  void Start(std::shared_ptr<Transfer> t) {
    CURL* e = Curl().easy_init();
    if (!e) {
      t->End(Outcome::ConnectionError, 0, {}, "could not make a transfer");
      active.fetch_sub(1);
      return;
    }
    const RequestSettings& s = t->settings;
    t->easy = e;
    Curl().easy_setopt(e, CURLOPT_URL, s.url.c_str());
    // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
    // threads.
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Limits redirects to 0 to 5: 9 becomes 5 and -1 becomes 0, where libcurl itself would read -1
    // as no limit.
    const long redirects = std::clamp(long(s.limits.maxRedirects), 0L, 5L);
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, redirects > 0 ? 1L : 0L);
    Curl().easy_setopt(e, CURLOPT_MAXREDIRS, redirects);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, Millis(s.limits.connectSeconds));
    Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, Millis(s.limits.totalSeconds));
    // Refuses a response whose declared size is too large. OnData still counts, because the size
    // may not be declared and decoding can make the body grow.
    Curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(s.limits.maxResponseBytes));
    Curl().easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");  // whatever libcurl can decode
    Curl().easy_setopt(e, CURLOPT_USERAGENT, "zem-cleaner");
    Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData);
    // A raw pointer: running_ holds the transfer until Remove has freed the easy handle, so it
    // stays valid during callbacks.
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, t.get());

    if (s.method == "GET") {
      Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (s.method == "HEAD") {
      // A response to HEAD carries no body, so libcurl must not wait for one.
      Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
      // CUSTOMREQUEST replaces only the method's name. A PUT with a body is therefore set up like
      // a POST and sent as PUT, while a DELETE without a body sets the name alone.
      if (s.method != "POST") Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, s.method.c_str());
      if (s.method == "POST" || !s.body.empty()) {
        // The explicit size lets a body contain NUL bytes and gives an empty POST a length of 0.
        Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(s.body.size()));
        // libcurl does not copy these bytes. They stay valid because the settings are const and
        // live in the Transfer.
        Curl().easy_setopt(e, CURLOPT_POSTFIELDS, s.body.data());
      }
    }
    curl_slist* list = Curl().slist_append(nullptr, "Expect:");  // no 100-continue round trip
    for (const Header& h : s.headers) {
      // "Name;" is libcurl's way to send a header with an empty value.
      const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
      if (curl_slist* next = Curl().slist_append(list, line.c_str())) list = next;
    }
    t->headers = list;
    // The list is not copied either, so Release frees it only after the easy handle is gone.
    Curl().easy_setopt(e, CURLOPT_HTTPHEADER, list);

    // The transfer is not in running_ yet and Remove would ignore it, so its handles and count are
    // undone here.
    if (Curl().multi_add_handle(multi_, e) != CURLM_OK) {
      t->End(Outcome::ConnectionError, 0, {}, "could not start the transfer");
      Release(*t);
      active.fetch_sub(1);
      return;
    }
    running_.push_back(std::move(t));
  }

  // Turns libcurl's code and the HTTP status into an outcome. If the owner cancelled in the
  // meantime, End keeps the earlier result.
  void Finish(Transfer& t, CURLcode code) {
    long status = 0;
    Curl().easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const std::string detail = t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(Curl().easy_strerror(code));
    // Tested first: an abort by OnData comes back as a write error, which would otherwise count as
    // a connection error.
    if (t.oversized || code == CURLE_FILESIZE_EXCEEDED) {
      t.End(Outcome::DataProcessingError, status, {},
            "the response is larger than " + std::to_string(t.settings.limits.maxResponseBytes) + " bytes");
    } else if (code == CURLE_BAD_CONTENT_ENCODING) {
      t.End(Outcome::DataProcessingError, status, {}, detail);
    } else if (code != CURLE_OK) {
      t.End(Outcome::ConnectionError, status, {}, detail);
    } else if (status >= 400 || (status >= 300 && t.settings.limits.maxRedirects <= 0)) {
      // The body is kept so the caller can read the server's explanation. A 302 ends here only
      // when redirects are off; with them on, a remaining 3xx such as 304 counts as success.
      t.End(Outcome::ProtocolError, status, std::move(t.received), "HTTP status " + std::to_string(status));
    } else {
      t.End(Outcome::Success, status, std::move(t.received), {});
    }
  }

  // Takes a running transfer out of the multi handle and frees its handles.
  void Remove(const std::shared_ptr<Transfer>& t) {
    auto it = std::find(running_.begin(), running_.end(), t);
    if (it == running_.end()) return;  // not started yet, or already ended
    // The easy handle has to leave the multi handle before Release cleans it up.
    Curl().multi_remove_handle(multi_, t->easy);
    Release(*t);
    running_.erase(it);
    active.fetch_sub(1);
  }

  // Frees the handle before the header list it refers to, and nulls both so that nothing is freed
  // twice.
  static void Release(Transfer& t) {
    if (t.easy) Curl().easy_cleanup(t.easy);
    t.easy = nullptr;
    if (t.headers) Curl().slist_free_all(t.headers);
    t.headers = nullptr;
    t.received.clear();
    // The owner may keep the Transfer for long, so the buffer's memory is given back now.
    t.received.shrink_to_fit();
  }

  CURLM* multi_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;  // guards the three members below
  std::vector<std::shared_ptr<Transfer>> adds_, cancels_;
  bool stop_ = false;
  std::vector<std::shared_ptr<Transfer>> running_;  // worker thread only
};

namespace {
// The worker of one engine, made by its first request.
struct WebState {
  // The engine's state owns the worker. Requests keep a reference they must lock first, so a
  // request that outlives the engine does not keep the thread running.
  std::shared_ptr<WebRequest::Worker> worker;
};
}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::InProgress:
      return "InProgress";
    case Outcome::Success:
      return "Success";
    case Outcome::ConnectionError:
      return "ConnectionError";
    case Outcome::ProtocolError:
      return "ProtocolError";
    case Outcome::DataProcessingError:
      return "DataProcessingError";
  }
  // Reached only for a value that is none of the enumerators.
  return "InProgress";
}

WebRequest WebRequest::Get(std::string url, Limits limits) {
  RequestSettings s;
  s.url = std::move(url);
  s.limits = limits;
  return WebRequest(std::move(s));
}

WebRequest WebRequest::Send(std::string method, std::string url, std::vector<Header> headers, std::string body,
                            Limits limits) {
  RequestSettings s;
  s.method = std::move(method);
  s.url = std::move(url);
  s.headers = std::move(headers);
  s.body = std::move(body);
  s.limits = limits;
  return WebRequest(std::move(s));
}

// Ends at once, so awaiting a default request does not hang.
WebRequest::WebRequest() : transfer_(std::make_shared<Transfer>(RequestSettings{})) {
  transfer_->End(Outcome::ConnectionError, 0, {}, "no request");
}

WebRequest::WebRequest(RequestSettings settings) : transfer_(std::make_shared<Transfer>(std::move(settings))) {
  // Refused before the worker is looked up, so a malformed request never opens libcurl or starts a
  // thread.
  if (std::string why = Malformed(transfer_->settings); !why.empty()) {
    transfer_->End(Outcome::ConnectionError, 0, {}, why);
    return;
  }
  Engine* engine = StaticEngine();
  if (!engine) {
    transfer_->End(Outcome::ConnectionError, 0, {}, "no engine");
    return;
  }
  WebState& state = engine->State<WebState>();
  // Later requests of the same engine share this worker and its thread.
  if (!state.worker) state.worker = std::make_shared<Worker>();
  worker_ = state.worker;
  state.worker->Submit(transfer_);
}

// Leaves other without a transfer, which the accessors report as ended with "no request" and which
// its destructor does not cancel.
WebRequest::WebRequest(WebRequest&& other) noexcept
    : transfer_(std::move(other.transfer_)), worker_(std::move(other.worker_)) {}

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
  if (this != &other) {
    // The transfer being replaced would have no owner left to read it, so it is dropped first.
    Cancel();
    transfer_ = std::move(other.transfer_);
    worker_ = std::move(other.worker_);
  }
  return *this;
}

WebRequest::~WebRequest() { Cancel(); }

// The acquire load pairs with the release in End; the accessors below go through it before they
// touch the results.
bool WebRequest::done() const { return !transfer_ || transfer_->done.load(std::memory_order_acquire); }

Outcome WebRequest::outcome() const {
  if (!transfer_) return Outcome::ConnectionError;
  return done() ? transfer_->outcome : Outcome::InProgress;
}

long WebRequest::status() const { return transfer_ && done() ? transfer_->status : 0; }

// The reference points into the Transfer, so it must not be used after this request is destroyed
// or assigned to.
const std::string& WebRequest::body() const {
  static const std::string kEmpty;
  return transfer_ && done() ? transfer_->body : kEmpty;
}

const std::string& WebRequest::error() const {
  static const std::string kMoved = "no request";
  if (!transfer_) return kMoved;
  static const std::string kEmpty;
  return done() ? transfer_->error : kEmpty;
}

void WebRequest::Cancel() {
  if (!transfer_ || done()) return;
  // Gives the owner its result at once, without waiting for the worker. If the worker ended the
  // transfer just before, its result stands.
  transfer_->End(Outcome::ConnectionError, 0, {}, "cancelled");
  transfer_->cancelled.store(true);
  // The lock fails when the engine and its worker are already gone, and then nothing is left to
  // free.
  if (auto worker = worker_.lock()) worker->Cancel(transfer_);
}

void WebRequest::await_suspend(Routine::Handle h) {
  // The predicate holds the Transfer and not this, since the request may be moved or destroyed
  // while the routine waits. Cancelling sets done too, so the wait still ends.
  std::shared_ptr<Transfer> t = transfer_;
  h.promise().wait = WaitKind::Predicate;
  h.promise().predicate = [t] { return !t || t->done.load(std::memory_order_acquire); };
}

// Counts queued transfers as well as running ones. A cancelled one counts until the worker drops
// it, and asking never creates a worker.
std::size_t ActiveTransfers() {
  Engine* e = StaticEngine();
  WebState* s = e ? e->FindState<WebState>() : nullptr;
  return s && s->worker ? s->worker->active.load() : 0;
}

}  // namespace zem::web
