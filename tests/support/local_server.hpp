#pragma once
// A cpp-httplib server on 127.0.0.1 and a free port, running on a thread of its own for the
// life of the object. Only for test executables that link PkgConfig::HTTPLIB.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace zem::test {

class LocalServer {
 public:
  LocalServer() = default;
  ~LocalServer() { Stop(); }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Add routes to server before Start().
  httplib::Server server;

  // Binds a free port on 127.0.0.1 and serves; false when no port could be bound.
  bool Start() {
    server.set_keep_alive_max_count(1);  // one request per connection: Stop() never waits on an idle one
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.is_running();
  }
  // Stops serving and closes the port; handlers should watch stopping() to return early.
  void Stop() {
    stopping_ = true;
    if (thread_.joinable()) {
      server.stop();
      thread_.join();
    }
  }
  bool stopping() const { return stopping_; }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Waits in small steps while the server is not stopping, up to seconds (slow handlers).
  void Linger(double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!stopping_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 private:
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  int port_ = -1;
};

}  // namespace zem::test
