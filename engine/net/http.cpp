/*
 * Runs each HTTP request on its own thread and hands the results to the thread that calls poll().
 * Workers never call handlers themselves: they queue closures in Shared, and poll() runs them,
 * either from the loop's Network stage or when called directly. A request is live until its final
 * item is handed over or it is cancelled, and its thread is joined by poll() or by the destructor.
 * Blocking requests use the same transfer code on the caller's thread, without the queue.
 */
#include "engine/net/http.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace engine::net {

namespace {

// Called from several threads, while curl's global setup must run once and finish before any
// transfer.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one transfer, passed to the curl callbacks by pointer. It must stay in place until
// perform returns.
struct Transfer {
  std::string body;
  std::FILE* file = nullptr;
  std::int64_t bytes = 0;
  const std::atomic<bool>* cancelled = nullptr;
  std::function<void(std::int64_t done, std::int64_t total)> onProgress;
};

size_t writeBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (t->file != nullptr) {
    // A count other than len makes curl stop with a write error, so a full disk ends the transfer.
    if (std::fwrite(data, 1, len, t->file) != len) return 0;
  } else {
    t->body.append(data, len);
  }
  t->bytes += static_cast<std::int64_t>(len);
  return len;
}

// curl calls this while no data arrives too, so a stalled transfer still notices its cancel flag.
int onXfer(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->cancelled != nullptr && t->cancelled->load()) return 1;  // aborts the transfer
  if (t->onProgress) t->onProgress(dlnow, dltotal);
  return 0;
}

// Runs one transfer; the body goes to t.file when set, else to t.body.
HttpResponse perform(const HttpRequest& req, Transfer& t) {
  initCurlOnce();
  HttpResponse r;
  r.url = req.url;
  CURL* c = curl_easy_init();
  if (c == nullptr) {
    r.isError = true;
    r.error = "curl_easy_init failed";
    return r;
  }
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  // curl copies each string, so the temporary may go, but the list itself must last until the
  // transfer is over.
  for (const auto& [k, v] : req.headers) headers = curl_slist_append(headers, (k + ": " + v).c_str());

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  // Keeps curl from using signals for timeouts, which does not work with transfers on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without this line neither progress nor cancelling would
  // work.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onXfer);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  if (req.timeoutMs > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, req.timeoutMs);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, req.timeoutMs);
  }
  if (headers != nullptr) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl keeps the pointer without copying, so req must outlive the transfer. The explicit size
    // lets the body hold zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else if (req.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  const CURLcode rc = curl_easy_perform(c);
  // Covers transport failures only: a 404 is a completed transfer with status 404 and isError
  // unset.
  if (rc != CURLE_OK) {
    r.isError = true;
    r.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    r.error = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
  } else {
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  }
  r.body = std::move(t.body);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return r;
}

}  // namespace

// Workers hold this weakly and the client strongly, so a late worker finds it gone instead of
// using freed memory. mu guards the queue, both maps and next.
struct HttpClient::Shared {
  struct Item {
    RequestId id;
    // Marks the last item of a request, on which poll() retires its thread.
    bool final;
    std::function<void()> deliver;
  };
  mutable std::mutex mu;
  std::condition_variable cv;
  std::deque<Item> queue;
  std::map<RequestId, std::shared_ptr<std::atomic<bool>>> live;  // not yet handed over
  std::map<RequestId, std::thread> threads;
  RequestId next = 1;

  void push(RequestId id, bool final, std::function<void()> f) {
    {
      std::lock_guard lk(mu);
      queue.push_back({id, final, std::move(f)});
    }
    cv.notify_all();
  }
};

HttpClient::HttpClient(Loop* loop) : shared_(std::make_shared<Shared>()) {
  initCurlOnce();
  if (loop != nullptr) attachTo(*loop);
}

void HttpClient::attachTo(Loop& loop) {
  // Leaves at most one hook. The hook captures this, so it has to be removed before the client
  // dies.
  detach();
  loop_ = &loop;
  hook_ = loop.addStageHook(FrameStage::Network, [this](double) { poll(); });
}

void HttpClient::detach() {
  if (loop_ != nullptr) loop_->removeStageHook(hook_);
  loop_ = nullptr;
}

HttpClient::~HttpClient() {
  detach();
  std::map<RequestId, std::thread> threads;
  {
    std::lock_guard lk(shared_->mu);
    // Cancelled requests are no longer in live, but cancel() has already set their flags.
    for (auto& [id, flag] : shared_->live) flag->store(true);
    threads.swap(shared_->threads);
  }
  // Joined without the lock, since a finishing worker needs mu to push its last item. Items still
  // queued are not delivered.
  for (auto& [id, t] : threads) t.join();
}

HttpClient::RequestId HttpClient::request(HttpRequest req, ResponseHandler onDone) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  RequestId id;
  // Held until the thread is stored, so a fast worker cannot have its final item polled before the
  // maps know its id.
  std::lock_guard lk(shared_->mu);
  id = shared_->next++;
  shared_->live[id] = flag;
  std::weak_ptr<Shared> weak = shared_;
  shared_->threads[id] = std::thread([weak, id, flag, req = std::move(req), onDone = std::move(onDone)]() mutable {
    Transfer t;
    t.cancelled = flag.get();
    HttpResponse r = perform(req, t);
    if (auto s = weak.lock())
      s->push(id, true, [onDone = std::move(onDone), r = std::move(r)] {
        if (onDone) onDone(r);
      });
  });
  return id;
}

// Writes to a ".part" file and moves it to the final name only on success, so a failed download
// leaves an existing file as it was. Handlers see Began, then Progress, then Ended.
HttpClient::RequestId HttpClient::download(HttpRequest req, std::filesystem::path file, DownloadHandler onEvent) {
  auto flag = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lk(shared_->mu);
  const RequestId id = shared_->next++;
  shared_->live[id] = flag;
  std::weak_ptr<Shared> weak = shared_;
  auto handler = std::make_shared<DownloadHandler>(std::move(onEvent));
  shared_->threads[id] = std::thread([weak, id, flag, handler, req = std::move(req), file = std::move(file)]() {
    auto emit = [&](DownloadEvent e, bool final) {
      e.file = file;
      if (auto s = weak.lock())
        s->push(id, final, [handler, e] {
          if (*handler) (*handler)(e);
        });
    };
    const std::filesystem::path part = file.string() + ".part";
    Transfer t;
    t.cancelled = flag.get();
    t.file = std::fopen(part.c_str(), "wb");
    DownloadEvent ended;
    ended.phase = DownloadEvent::Phase::Ended;
    // Nothing was sent, so the handler gets Ended alone, without Began.
    if (t.file == nullptr) {
      ended.isError = true;
      ended.error = "cannot write " + part.string();
      emit(ended, true);
      return;
    }
    bool began = false;
    std::int64_t lastReported = -1;
    auto lastTime = std::chrono::steady_clock::now();
    t.onProgress = [&](std::int64_t done, std::int64_t total) {
      // Waits until a byte or a size is known. curl reports an unknown total as 0, which is passed
      // on as -1.
      if (!began && (done > 0 || total > 0)) {
        began = true;
        DownloadEvent b;
        b.phase = DownloadEvent::Phase::Began;
        b.bytesEstimated = total > 0 ? total : -1;
        emit(b, false);
      }
      const auto now = std::chrono::steady_clock::now();
      // At most about 20 progress events a second.
      const bool complete = total > 0 && done == total;
      // curl repeats the same count while idle, hence the lastReported test. The complete count
      // skips the 50 ms wait, so the end is not lost.
      if (began && done != lastReported && (complete || now - lastTime >= std::chrono::milliseconds(50))) {
        lastReported = done;
        lastTime = now;
        DownloadEvent p;
        p.phase = DownloadEvent::Phase::Progress;
        p.bytesTransferred = done;
        p.bytesEstimated = total > 0 ? total : -1;
        emit(p, false);
      }
    };
    HttpResponse r = perform(req, t);
    // Buffered data is written here, so a full disk may show up only now.
    const bool flushed = std::fclose(t.file) == 0;
    ended.status = r.status;
    ended.bytesTransferred = t.bytes;
    ended.isError = r.isError || !flushed;
    ended.error = r.isError ? r.error : (!flushed ? "cannot write " + part.string() : "");
    std::error_code ec;
    // A 404 page is not moved into place: Ended then carries status 404 with isError unset.
    if (!ended.isError && r.status >= 200 && r.status < 300) {
      std::filesystem::rename(part, file, ec);
      if (ec) {
        ended.isError = true;
        ended.error = "cannot replace " + file.string() + ": " + ec.message();
      }
    }
    // Finds nothing after a successful rename, which is no error.
    std::filesystem::remove(part, ec);
    // An empty body may pass without any progress, so Began is made up for here on success.
    if (!began) {
      DownloadEvent b;
      b.phase = DownloadEvent::Phase::Began;
      if (!ended.isError) emit(b, false);
    }
    emit(ended, true);
  });
  return id;
}

// Also silences items already queued, as poll() looks the id up again. The thread stays in threads
// until its final item is polled.
void HttpClient::cancel(RequestId id) {
  std::lock_guard lk(shared_->mu);
  auto it = shared_->live.find(id);
  if (it == shared_->live.end()) return;
  it->second->store(true);
  shared_->live.erase(it);
}

void HttpClient::poll() {
  std::deque<Shared::Item> items;
  {
    std::lock_guard lk(shared_->mu);
    // Taken out in one go so that handlers run unlocked and may call request() or cancel(). Items
    // queued meanwhile wait for the next poll.
    items.swap(shared_->queue);
  }
  for (auto& item : items) {
    bool deliver = true;
    std::thread finished;
    {
      // Checked anew for each item, so a handler can cancel a request whose item comes later in
      // this batch.
      std::lock_guard lk(shared_->mu);
      auto it = shared_->live.find(item.id);
      deliver = it != shared_->live.end();  // else cancelled
      if (item.final) {
        // Erased before delivery, so pending() no longer counts the request inside its own final
        // handler.
        if (deliver) shared_->live.erase(it);
        auto th = shared_->threads.find(item.id);
        if (th != shared_->threads.end()) {
          finished = std::move(th->second);
          shared_->threads.erase(th);
        }
      }
    }
    // The thread has queued its last item and is on its way out.
    if (finished.joinable()) finished.join();
    if (deliver) item.deliver();
  }
}

std::size_t HttpClient::pending() const {
  std::lock_guard lk(shared_->mu);
  return shared_->live.size();
}

// Only waits; poll() must still be called to deliver. True may also mean an item of a cancelled
// request, which poll() then drops.
bool HttpClient::waitForResult(long timeoutMs) {
  std::unique_lock lk(shared_->mu);
  return shared_->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !shared_->queue.empty(); });
}

// No cancel flag and no progress handler, so only the timeout can cut it short.
HttpResponse HttpClient::blockingRequest(const HttpRequest& req) {
  Transfer t;
  return perform(req, t);
}

}  // namespace engine::net
