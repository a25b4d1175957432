// HTTP client of the browser build: the browser's fetch through emscripten.
// Transfers run in the browser and their callbacks arrive on the main thread
// between frames; results still wait in the queue until poll() hands them over
// at the Network stage, in arrival order, as the native client does.
#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>

#include "engine/net/http.h"

namespace engine::net {

namespace {

struct WebQueue {
  struct Item {
    HttpClient::RequestId id;
    bool final;
    std::function<void()> deliver;
  };
  std::deque<Item> queue;
  std::map<HttpClient::RequestId, bool> live;  // not yet handed over
  HttpClient::RequestId next = 1;
};

}  // namespace

struct HttpClient::Shared : WebQueue {};

namespace {

// One transfer in flight. Owned by the fetch's user data until a callback
// runs; the weak pointer drops results that outlive their client.
struct Transfer {
  std::weak_ptr<WebQueue> shared;
  HttpClient::RequestId id = 0;
  HttpRequest req;
  std::vector<std::string> headerStore;
  std::vector<const char*> headerPtrs;
  HttpClient::ResponseHandler onDone;
  HttpClient::DownloadHandler onEvent;
  std::filesystem::path file;  // downloads only
  bool began = false;
};

void push(Transfer& t, bool final, std::function<void()> f) {
  if (auto s = t.shared.lock()) s->queue.push_back({t.id, final, std::move(f)});
}

HttpResponse responseOf(emscripten_fetch_t* f, const Transfer& t) {
  HttpResponse r;
  r.url = t.req.url;
  // status 0: no answer at all (refused, blocked by the browser, time-out).
  if (f->status == 0) {
    r.isError = true;
    r.error = f->statusText[0] != '\0' ? f->statusText : "no answer from " + t.req.url;
    r.timedOut = std::strstr(f->statusText, "imeout") != nullptr;
  } else {
    r.status = f->status;
    r.body.assign(f->data, static_cast<std::size_t>(f->numBytes));
  }
  return r;
}

void finishRequest(emscripten_fetch_t* f) {
  auto* t = static_cast<Transfer*>(f->userData);
  HttpResponse r = responseOf(f, *t);
  emscripten_fetch_close(f);
  push(*t, true, [onDone = std::move(t->onDone), r = std::move(r)] {
    if (onDone) onDone(r);
  });
  delete t;
}

void emitDownload(Transfer& t, DownloadEvent e, bool final) {
  e.file = t.file;
  auto handler = t.onEvent;
  push(t, final, [handler, e] {
    if (handler) handler(e);
  });
}

void downloadProgress(emscripten_fetch_t* f) {
  auto* t = static_cast<Transfer*>(f->userData);
  const std::int64_t total = f->totalBytes > 0 ? static_cast<std::int64_t>(f->totalBytes) : -1;
  if (!t->began) {
    t->began = true;
    DownloadEvent b;
    b.phase = DownloadEvent::Phase::Began;
    b.bytesEstimated = total;
    emitDownload(*t, b, false);
  }
  DownloadEvent p;
  p.phase = DownloadEvent::Phase::Progress;
  p.bytesTransferred = static_cast<std::int64_t>(f->dataOffset + f->numBytes);
  p.bytesEstimated = total;
  emitDownload(*t, p, false);
}

void finishDownload(emscripten_fetch_t* f) {
  auto* t = static_cast<Transfer*>(f->userData);
  HttpResponse r = responseOf(f, *t);
  emscripten_fetch_close(f);
  DownloadEvent ended;
  ended.phase = DownloadEvent::Phase::Ended;
  ended.status = r.status;
  ended.bytesTransferred = static_cast<std::int64_t>(r.body.size());
  ended.isError = r.isError;
  ended.error = r.error;
  if (!r.isError && r.status >= 200 && r.status < 300) {
    // Same as native: a temporary file renamed at the end, so a failed
    // write never leaves a torn file.
    const std::filesystem::path part = t->file.string() + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(r.body.data(), static_cast<std::streamsize>(r.body.size()));
    out.close();
    std::error_code ec;
    if (!out) {
      ended.isError = true;
      ended.error = "cannot write " + part.string();
    } else {
      std::filesystem::rename(part, t->file, ec);
      if (ec) {
        ended.isError = true;
        ended.error = "cannot replace " + t->file.string() + ": " + ec.message();
      }
    }
    std::filesystem::remove(part, ec);
  }
  if (!t->began && !ended.isError) {
    DownloadEvent b;
    b.phase = DownloadEvent::Phase::Began;
    emitDownload(*t, b, false);
  }
  emitDownload(*t, ended, true);
  delete t;
}

void start(Transfer* t, bool download) {
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", t->req.method.c_str());
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.userData = t;
  attr.timeoutMSecs = t->req.timeoutMs > 0 ? static_cast<unsigned long>(t->req.timeoutMs) : 0;
  for (const auto& [k, v] : t->req.headers) {
    t->headerStore.push_back(k);
    t->headerStore.push_back(v);
  }
  for (const auto& s : t->headerStore) t->headerPtrs.push_back(s.c_str());
  t->headerPtrs.push_back(nullptr);
  attr.requestHeaders = t->headerPtrs.data();
  if (t->req.method == "POST") {
    attr.requestData = t->req.body.data();
    attr.requestDataSize = t->req.body.size();
  }
  if (download) {
    attr.onsuccess = finishDownload;
    attr.onerror = finishDownload;
    attr.onprogress = downloadProgress;
  } else {
    attr.onsuccess = finishRequest;
    attr.onerror = finishRequest;
  }
  emscripten_fetch(&attr, t->req.url.c_str());
}

// A synchronous request on the page's main thread: the one start-up probe.
// Browsers allow it there, without a time-out of its own.
EM_JS(int, syncRequest, (const char* method, const char* url, const char* body, int* statusOut), {
  try {
    var xhr = new XMLHttpRequest();
    xhr.open(UTF8ToString(method), UTF8ToString(url), false);
    xhr.send(body ? UTF8ToString(body) : null);
    HEAP32[statusOut >> 2] = xhr.status;
    var text = xhr.responseText || "";
    var len = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(len);
    stringToUTF8(text, ptr, len);
    return ptr;
  } catch (e) {
    HEAP32[statusOut >> 2] = 0;
    return 0;
  }
});

}  // namespace

HttpClient::HttpClient(Loop* loop) : shared_(std::make_shared<Shared>()) {
  if (loop != nullptr) attachTo(*loop);
}

void HttpClient::attachTo(Loop& loop) {
  detach();
  loop_ = &loop;
  hook_ = loop.addStageHook(FrameStage::Network, [this](double) { poll(); });
}

void HttpClient::detach() {
  if (loop_ != nullptr) loop_->removeStageHook(hook_);
  loop_ = nullptr;
}

// Transfers still in the browser hold only a weak pointer: their results are
// dropped when they arrive.
HttpClient::~HttpClient() { detach(); }

HttpClient::RequestId HttpClient::request(HttpRequest req, ResponseHandler onDone) {
  const RequestId id = shared_->next++;
  shared_->live[id] = true;
  auto* t = new Transfer;
  t->shared = shared_;
  t->id = id;
  t->req = std::move(req);
  t->onDone = std::move(onDone);
  start(t, false);
  return id;
}

HttpClient::RequestId HttpClient::download(HttpRequest req, std::filesystem::path file, DownloadHandler onEvent) {
  const RequestId id = shared_->next++;
  shared_->live[id] = true;
  auto* t = new Transfer;
  t->shared = shared_;
  t->id = id;
  t->req = std::move(req);
  t->onEvent = std::move(onEvent);
  t->file = std::move(file);
  start(t, true);
  return id;
}

void HttpClient::cancel(RequestId id) { shared_->live.erase(id); }

void HttpClient::poll() {
  auto items = std::move(shared_->queue);
  shared_->queue.clear();
  for (auto& item : items) {
    const auto it = shared_->live.find(item.id);
    if (it == shared_->live.end()) continue;  // cancelled
    if (item.final) shared_->live.erase(it);
    item.deliver();
  }
}

std::size_t HttpClient::pending() const { return shared_->live.size(); }

// Nothing can arrive while the page's thread waits: results come between frames.
bool HttpClient::waitForResult(long) { return !shared_->queue.empty(); }

HttpResponse HttpClient::blockingRequest(const HttpRequest& req) {
  HttpResponse r;
  r.url = req.url;
  int status = 0;
  char* text = reinterpret_cast<char*>(
      syncRequest(req.method.c_str(), req.url.c_str(), req.method == "POST" ? req.body.c_str() : nullptr, &status));
  if (status == 0) {
    r.isError = true;
    r.error = "no answer from " + req.url;
  } else {
    r.status = status;
  }
  if (text != nullptr) {
    r.body = text;
    std::free(text);
  }
  return r;
}

}  // namespace engine::net
