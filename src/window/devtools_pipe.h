// The DevTools protocol over a browser's private pipe: each message one JSON
// text ended by a NUL byte. Commands carry an "id" and get an answer with the
// same id; messages without an id are events and are passed over. A reader
// thread takes the browser's messages in, so commands can come from several
// threads and each waits for its own answer with a time limit.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "common/json_form.h"
#include "platform/pipe_stream.h"

namespace taldrin {

class DevToolsPipe {
 public:
  // Starts reading from `stream`, whose child ends the browser holds already.
  explicit DevToolsPipe(std::unique_ptr<PipeStream> stream);
  // Waits a short while for the stream to end (the browser has exited)
  // and otherwise leaves the reader to finish on its own.
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // Sends one command and returns its answer's "result". TaldrinError when the
  // browser reports an error, gives no answer within `limit`, or has gone.
  // `session` addresses an attached page ("" for the browser itself).
  Json call(const std::string& method, const Json& params, const std::string& session,
            std::chrono::milliseconds limit);
  // Sends a command without waiting for its answer; false when the pipe is gone.
  bool send(const std::string& method, const Json& params = Json::object());

  // True once the browser's end of the stream has closed.
  bool ended() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The "targetId" of the first target of type "page" in a Target.getTargets
// result; "" when there is none.
std::string page_target(const Json& get_targets_result);

// The value of a Runtime.evaluate result made with returnByValue. TaldrinError
// when the script threw; an undefined or absent value is null.
Json evaluated_value(const Json& evaluate_result);

}  // namespace taldrin
