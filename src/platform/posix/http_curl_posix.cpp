// The HTTP transport on Linux: libcurl, one easy handle per request.
#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/http.h"

namespace taldrin {
namespace {

constexpr const char* REASON_TIMEOUT = "Zeitüberschreitung";
constexpr const char* REASON_REFUSED = "Verbindung abgelehnt";
constexpr const char* REASON_UNREACHABLE = "Netz oder Rechner nicht erreichbar";
constexpr const char* REASON_CONNECT = "Verbindung nicht möglich";
constexpr const char* REASON_RESOLVE = "Name nicht auflösbar: ";
constexpr const char* REASON_PROXY = "Proxy nicht auflösbar";
constexpr const char* REASON_CERTIFICATE = "Zertifikat des Servers nicht vertrauenswürdig";
constexpr const char* REASON_TLS = "sichere Verbindung (TLS) fehlgeschlagen";
constexpr const char* REASON_NOTHING = "Verbindung ohne Antwort geschlossen";
constexpr const char* REASON_LOST = "Verbindung unterbrochen";

using Clock = std::chrono::steady_clock;

// Per-request state that the libcurl callbacks share through their user pointer: the header and
// body text collected so far, and the idle timer that on_progress keeps.
struct Transfer {
  std::string headers_text;
  std::string body;
  std::chrono::milliseconds wait_limit{};
  Clock::time_point last_progress = Clock::now();
  // Starts at -1 so the first progress call, even at 0 bytes, counts as movement and starts the
  // timer.
  curl_off_t last_bytes = -1;
  bool idle_too_long = false;
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) t->headers_text.clear();  // a new (possibly final) answer
  t->headers_text.append(line);
  // Returning less than size*count would make libcurl abort the transfer.
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

// Ends the transfer once nothing moved for longer than the wait limit.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  // Upload and download bytes are summed, so movement in either direction resets the idle timer.
  curl_off_t bytes = dlnow + ulnow;
  auto now = Clock::now();
  if (bytes != t->last_bytes) {
    t->last_bytes = bytes;
    t->last_progress = now;
    return 0;
  }
  // Example: the wait limit is 10 s and the byte count last changed at t=0. A call at t=10.5 s
  // with the same count returns 1, and libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK.
  t->idle_too_long = now - t->last_progress > t->wait_limit;
  return t->idle_too_long ? 1 : 0;
}

std::string reason_for(CURLcode code, CURL* curl, const std::string& host, const char* detail) {
  // The OS errno of the failed connect separates refused, unreachable and timed-out connections
  // within CURLE_COULDNT_CONNECT.
  long os_errno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    // An abort by on_progress is reported as a timeout, because that callback aborts only when the
    // transfer has been idle too long.
    case CURLE_ABORTED_BY_CALLBACK: return REASON_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST: return REASON_RESOLVE + host;
    case CURLE_COULDNT_RESOLVE_PROXY: return REASON_PROXY;
    case CURLE_COULDNT_CONNECT:
      if (os_errno == ECONNREFUSED) return REASON_REFUSED;
      if (os_errno == ENETUNREACH || os_errno == EHOSTUNREACH) return REASON_UNREACHABLE;
      if (os_errno == ETIMEDOUT) return REASON_TIMEOUT;
      return REASON_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return REASON_CERTIFICATE;
    case CURLE_SSL_CONNECT_ERROR: return REASON_TLS;
    case CURLE_GOT_NOTHING: return REASON_NOTHING;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return REASON_LOST;
    // libcurl's error buffer text is used when it was filled; otherwise the generic text for the
    // code.
    default: return detail[0] ? detail : curl_easy_strerror(code);
  }
}

void set_method_and_body(CURL* curl, const HttpRequest& request) {
  const auto& body = request.body;
  // A GET that has a body falls through and is sent with CUSTOMREQUEST "GET" plus that body.
  if (request.method == "GET" && !body) {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    return;
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    return;
  }
  if (request.method == "POST") curl_easy_setopt(curl, CURLOPT_POST, 1L);
  else curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  // A POST without a body sends an explicit empty body of length 0.
  if (body || request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
    // libcurl does not copy POSTFIELDS, so the body must outlive curl_easy_perform. It does,
    // because `request` is held by the caller for the whole call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body->data() : "");
  }
}

}  // namespace

HttpResponse http_send(const HttpRequest& request) {
  static std::once_flag global_init;
  // libcurl's global setup runs once per process, on the first request from any thread.
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::string host = http_host_of(request.url);
  if (host.empty()) throw std::invalid_argument("not an http(s) address: " + request.url);

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) throw HttpTransportError(REASON_CONNECT);
  CURL* curl = handle.get();
  Transfer transfer;
  transfer.wait_limit = request.wait_limit;
  // libcurl fills this with a detailed message on failure. Starting it empty lets reason_for tell
  // whether it was filled.
  char error_text[CURL_ERROR_SIZE] = "";

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Only http and https are allowed.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals, for example for resolver timeouts, since the signal handlers
  // are process-wide.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Redirects are not followed, so a 3xx reaches the caller as an ordinary response.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
  // Only the connect phase has a fixed timeout. After that only the idle check in on_progress
  // limits the transfer, so a slow download that keeps moving is not cut off.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.wait_limit.count()));
  // Progress callbacks are off by default; without this line on_progress would not run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  set_method_and_body(curl, request);

  curl_slist* list = curl_slist_append(nullptr, "Expect:");  // no 100-continue round trip
  for (const auto& [name, value] : request.headers)
    list = curl_slist_append(list, (name + ": " + value).c_str());
  // Frees the header list on every exit, including when perform fails and the function throws.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

  CURLcode code = curl_easy_perform(curl);
  // Transport failures throw; any HTTP status, even 500, comes back as a normal response.
  if (code != CURLE_OK) throw HttpTransportError(reason_for(code, curl, host, error_text));
  HttpResponse response;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  response.headers = parse_header_lines(transfer.headers_text);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace taldrin
