#pragma once
// HTTP client over libcurl. Asynchronous requests run on background threads;
// their results (and download progress) wait in a queue until poll() hands
// them to the main thread at the Network stage, so callbacks never race game
// code. One blocking request exists for start-up checks.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/loop.h"

namespace engine::net {

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;             // http: or https: only
  std::string body;            // sent with POST
  std::vector<std::pair<std::string, std::string>> headers;
  long timeoutMs = 30000;  // whole transfer; 0 = no limit
};

struct HttpResponse {
  bool isError = false;  // no HTTP answer at all (refused, time-out, bad address ...)
  bool timedOut = false;
  long status = 0;  // HTTP status when there was an answer
  std::string body;
  std::string error;  // curl's message when isError
  std::string url;
};

struct DownloadEvent {
  enum class Phase { Began, Progress, Ended };
  Phase phase = Phase::Began;
  bool isError = false;
  long status = 0;
  std::int64_t bytesTransferred = 0;
  std::int64_t bytesEstimated = -1;  // -1 when the server gave no length
  std::filesystem::path file;
  std::string error;
  const char* phaseName() const {
    return phase == Phase::Began ? "began" : phase == Phase::Progress ? "progress" : "ended";
  }
};

class HttpClient {
 public:
  using RequestId = std::uint64_t;
  using ResponseHandler = std::function<void(const HttpResponse&)>;
  using DownloadHandler = std::function<void(const DownloadEvent&)>;

  // With a loop, results are handed over in its Network stage.
  explicit HttpClient(Loop* loop = nullptr);
  ~HttpClient();  // cancels what is still running and waits for the threads
  void attachTo(Loop& loop);
  void detach();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  RequestId request(HttpRequest req, ResponseHandler onDone);
  RequestId get(const std::string& url, ResponseHandler onDone);
  RequestId post(const std::string& url, std::string body, ResponseHandler onDone);

  // The body goes to `file` only for a 2xx answer, through a temporary file
  // renamed at the end, so a failed transfer never leaves a torn file.
  // Events: "began" once the answer starts, "progress" while it flows,
  // "ended" last (also on failure).
  RequestId download(HttpRequest req, std::filesystem::path file, DownloadHandler onEvent);

  // The handler of a cancelled request is never called.
  void cancel(RequestId id);

  // Network stage: hands every queued result to its handler, in arrival order.
  void poll();
  // Requests whose final result has not been handed over yet.
  std::size_t pending() const;
  // Blocks until a result is queued or the time passes (tests, tools).
  bool waitForResult(long timeoutMs);

  // Performs the request on the calling thread.
  static HttpResponse blockingRequest(const HttpRequest& req);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  Loop* loop_ = nullptr;
  Loop::HookId hook_ = 0;
};

// Percent-encodes a query component (everything but A-Z a-z 0-9 - . _ ~).
std::string percentEncode(std::string_view s);
// "k1=v1&k2=v2" with each part percent-encoded, in the order given.
std::string buildQuery(const std::vector<std::pair<std::string, std::string>>& params);

}  // namespace engine::net
