/*
 * Carries DevTools commands over a pipe stream: a detached reader thread splits incoming bytes at
 * each NUL and files every answer by its id in a shared map. call takes the next id under the
 * state lock, writes under a separate write lock, then waits on the condition variable until its
 * id is filed, the stream ends or the limit passes, and then removes its answer. The reader sets
 * ended when read_some returns zero, which wakes all waiters. The state sits in a shared_ptr so
 * the reader can keep it after the DevToolsPipe is destroyed.
 */
#include "window/devtools_pipe.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "common/errors.h"

namespace taldrin {
namespace {

constexpr char MESSAGE_END = '\0';
constexpr std::size_t READ_CHUNK = 64 * 1024;
// After the browser has exited its end of the pipe closes at once; this
// only bounds the wait for a stream that some other process still holds.
constexpr auto READER_END_WAIT = std::chrono::seconds(2);

constexpr const char* NO_ANSWER = "Browser antwortet nicht";
constexpr const char* PIPE_GONE = "Verbindung zum Browser beendet";

}  // namespace

// State shared by the reader thread and the callers; answers holds each answer until the caller
// with that id takes it.
struct DevToolsPipe::Shared {
  std::unique_ptr<PipeStream> stream;
  std::mutex write_lock;  // one message at a time on the pipe
  std::mutex lock;        // the fields below
  std::condition_variable changed;
  int next_id = 1;
  std::map<int, Json> answers;
  bool ended = false;

  void take(std::string_view text) {
    auto message = json_parse(text);
    if (!message || !message->is_object()) return;
    auto id = message->find("id");
    // Bad JSON, non-objects and messages without an integer id are dropped silently; a repeated id
    // overwrites the earlier answer.
    if (id == message->end() || !id->is_number_integer()) return;  // an event
    const int number = id->get<int>();  // before the message is moved away
    std::lock_guard guard(lock);
    answers[number] = std::move(*message);
    changed.notify_all();
  }

  void read_loop() {
    std::string pending;
    std::string chunk(READ_CHUNK, '\0');
    while (std::size_t n = stream->read_some(chunk.data(), chunk.size())) {
      pending.append(chunk.data(), n);
      std::size_t start = 0;
      // Each NUL closes one message, and bytes after the last one stay in pending: for example,
      // {"id":1} NUL {"id hands over the first message and keeps {"id for the next read.
      for (std::size_t end; (end = pending.find(MESSAGE_END, start)) != std::string::npos;
           start = end + 1) {
        take(std::string_view(pending).substr(start, end - start));
      }
      pending.erase(0, start);
    }
    std::lock_guard guard(lock);
    ended = true;
    changed.notify_all();
  }
};

DevToolsPipe::DevToolsPipe(std::unique_ptr<PipeStream> stream) : shared_(std::make_shared<Shared>()) {
  shared_->stream = std::move(stream);
  // The thread shares the state, so it may outlive this object safely.
  std::thread([shared = shared_] { shared->read_loop(); }).detach();
}

DevToolsPipe::~DevToolsPipe() {
  std::unique_lock guard(shared_->lock);
  // Returns once ended is set or after READER_END_WAIT; the reader thread isn't joined.
  shared_->changed.wait_for(guard, READER_END_WAIT, [&] { return shared_->ended; });
}

bool DevToolsPipe::ended() const {
  std::lock_guard guard(shared_->lock);
  return shared_->ended;
}

bool DevToolsPipe::send(const std::string& method, const Json& params) {
  int id;
  {
    std::lock_guard guard(shared_->lock);
    id = shared_->next_id++;
  }
  Json message{{"id", id}, {"method", method}, {"params", params}};
  // The write lock keeps messages from interleaving on the pipe and is apart from lock, so a slow
  // write never holds up the reader filing answers.
  std::lock_guard guard(shared_->write_lock);
  return shared_->stream->write_all(message.dump() + MESSAGE_END);
}

Json DevToolsPipe::call(const std::string& method, const Json& params, const std::string& session,
                        std::chrono::milliseconds limit) {
  int id;
  {
    std::lock_guard guard(shared_->lock);
    if (shared_->ended) throw TaldrinError(PIPE_GONE);
    id = shared_->next_id++;
  }
  Json message{{"id", id}};
  if (!session.empty()) message["sessionId"] = session;
  message["method"] = method;
  message["params"] = params;
  bool written;
  {
    std::lock_guard guard(shared_->write_lock);
    written = shared_->stream->write_all(message.dump() + MESSAGE_END);
  }
  if (!written) throw TaldrinError(PIPE_GONE);

  std::unique_lock guard(shared_->lock);
  const bool answered = shared_->changed.wait_for(
      guard, limit, [&] { return shared_->ended || shared_->answers.count(id) > 0; });
  auto it = shared_->answers.find(id);
  // An answer that arrived is used even if the stream ended meanwhile; without one, ended gives
  // PIPE_GONE and a timeout gives NO_ANSWER.
  if (it == shared_->answers.end()) throw TaldrinError(answered ? PIPE_GONE : NO_ANSWER);
  Json answer = std::move(it->second);
  shared_->answers.erase(it);
  guard.unlock();

  if (auto error = answer.find("error"); error != answer.end()) {
    // The error's message is preferred; when it is missing or empty, or the error isn't an object,
    // the whole error value is shown as JSON.
    std::string text = error->is_object() ? error->value("message", std::string()) : std::string();
    throw TaldrinError("Browser meldet: " + (text.empty() ? error->dump() : text));
  }
  auto result = answer.find("result");
  return result != answer.end() ? *result : Json::object();
}

std::string page_target(const Json& result) {
  auto infos = result.find("targetInfos");
  if (infos == result.end() || !infos->is_array()) return "";
  for (const auto& info : *infos) {
    if (!info.is_object() || info.value("type", std::string()) != "page") continue;
    auto id = info.find("targetId");
    if (id != info.end() && id->is_string()) return id->get<std::string>();
  }
  return "";
}

Json evaluated_value(const Json& result) {
  if (auto thrown = result.find("exceptionDetails"); thrown != result.end()) {
    std::string text = thrown->is_object() ? thrown->value("text", std::string()) : std::string();
    throw TaldrinError("Skript im Fenster fehlgeschlagen: " + text);
  }
  auto remote = result.find("result");
  if (remote == result.end() || !remote->is_object()) return nullptr;
  auto value = remote->find("value");
  return value != remote->end() ? *value : Json(nullptr);
}

}  // namespace taldrin
