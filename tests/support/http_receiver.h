// A tiny HTTP server on 127.0.0.1 for tests: serves pages and takes posts
// through one handler, and records every request it received.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace taldrin::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string content_type;
  std::string body;
  std::string control_key;  // the X-Taldrin-Key header, "" when absent
};

struct ReceiverAnswer {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
};

class HttpReceiver {
 public:
  using Handler = std::function<ReceiverAnswer(const ReceivedRequest&)>;
  // Listens on a free loopback port at once; answers through `handler`.
  explicit HttpReceiver(Handler handler);
  ~HttpReceiver();
  HttpReceiver(const HttpReceiver&) = delete;
  HttpReceiver& operator=(const HttpReceiver&) = delete;

  std::string url() const;  // "http://127.0.0.1:PORT"
  std::vector<ReceivedRequest> requests() const;
  std::vector<ReceivedRequest> requests_to(const std::string& path) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with connections still open
};

}  // namespace taldrin::testing
