// The HTTP transport on Windows: WinHTTP with the system's proxy settings,
// without its own redirect handling and cookie store.
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "common/text.h"
#include "platform/http.h"

namespace taldrin {
namespace {

constexpr const wchar_t* USER_AGENT = L"Taldrin-Tracker";
// The reason texts that HttpTransportError carries; REASON_RESOLVE gets the host name appended.
constexpr const char* REASON_TIMEOUT = "Zeitüberschreitung";
constexpr const char* REASON_REFUSED = "Verbindung abgelehnt";
constexpr const char* REASON_UNREACHABLE = "Netz oder Rechner nicht erreichbar";
constexpr const char* REASON_RESOLVE = "Name nicht auflösbar: ";
constexpr const char* REASON_CERTIFICATE = "Zertifikat des Servers nicht vertrauenswürdig";
constexpr const char* REASON_TLS = "sichere Verbindung (TLS) fehlgeschlagen";
constexpr const char* REASON_LOST = "Verbindung unterbrochen";
constexpr const char* REASON_BAD_ANSWER = "ungültige Antwort";

// With this deleter, http_send's handles close in reverse order of declaration (request,
// connection, session), whether it returns or throws.
struct HandleCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Looks the code up in winhttp.dll's message table as well as the system's, since WinHTTP codes
// are described there; with no text it falls back to "Fehler" and the number, e.g. "Fehler 12345".
std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0,
                           reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = n ? wide_to_utf8(std::wstring(buffer, n)) : "";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text.empty() ? "Fehler " + std::to_string(code) : text;
}

// Reads GetLastError first, so it must be called right after the failing WinHTTP call; socket
// codes share the reasons of their WinHTTP counterparts.
[[noreturn]] void fail(const std::string& host) {
  DWORD code = GetLastError();
  switch (code) {
    // Some WinHTTP builds (Wine's among them) pass the socket's own codes on.
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT: throw HttpTransportError(REASON_TIMEOUT);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case WSAHOST_NOT_FOUND: throw HttpTransportError(REASON_RESOLVE + host);
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED: throw HttpTransportError(REASON_REFUSED);
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: throw HttpTransportError(REASON_UNREACHABLE);
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case WSAECONNRESET:
    case WSAECONNABORTED: throw HttpTransportError(REASON_LOST);
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: throw HttpTransportError(REASON_BAD_ANSWER);
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: throw HttpTransportError(REASON_CERTIFICATE);
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: throw HttpTransportError(REASON_TLS);
    default: throw HttpTransportError(system_text(code));
  }
}

// The session: the system's automatic proxy where Windows has it, else the
// configured default proxy.
Handle open_session() {
  // When the automatic-proxy access type is refused, the session is opened again with the default
  // proxy settings.
  HINTERNET h = WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h)
    h = WinHttpOpen(USER_AGENT, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0);
  return Handle(h);
}

std::string raw_headers(HINTERNET request) {
  DWORD size = 0;
  // Called without a buffer, this only reports the size needed in bytes; zero means there are no
  // headers.
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return "";
  // One wide character more than the byte count gives room for the terminator; the resize below
  // trims to what was actually returned.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                           text.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return "";
  text.resize(size / sizeof(wchar_t));
  return wide_to_utf8(text);
}

std::string read_body(HINTERNET request, const std::string& host) {
  std::string body;
  // Each round asks how many bytes are ready and reads that many; zero available marks the end of
  // the body, and only the bytes actually read are appended.
  for (;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) fail(host);
    if (available == 0) return body;
    std::string chunk(available, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(request, chunk.data(), available, &read)) fail(host);
    body.append(chunk, 0, read);
  }
}

}  // namespace

// Sends one request and returns status, headers and body: a bad address throws
// std::invalid_argument, a transport failure HttpTransportError, while any HTTP status, redirects
// included, comes back as a response since redirects are never followed.
HttpResponse http_send(const HttpRequest& request) {
  const std::string host = http_host_of(request.url);
  if (host.empty()) throw std::invalid_argument("not an http(s) address: " + request.url);
  std::wstring wide_url = utf8_to_wide(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 make WinHttpCrackUrl point into wide_url instead of copying, so the pointers in
  // parts live only as long as wide_url.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
      parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts))
    throw std::invalid_argument("not an http(s) address: " + request.url);
  std::wstring wide_host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  Handle session = open_session();
  if (!session) fail(host);
  // The wait limit's count is passed as milliseconds to the resolve, connect, send and receive
  // timeouts.
  int limit = static_cast<int>(request.wait_limit.count());
  WinHttpSetTimeouts(session.get(), limit, limit, limit, limit);
  // Redirects are switched off on the session here and again on the request below, together with
  // the cookie store.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

  Handle connection(WinHttpConnect(session.get(), wide_host.c_str(), parts.nPort, 0));
  if (!connection) fail(host);
  // The port comes from the address, or the scheme's default that WinHttpCrackUrl fills in; HTTPS
  // needs the secure flag.
  DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  std::wstring method = utf8_to_wide(request.method);
  Handle req(WinHttpOpenRequest(connection.get(), method.c_str(), target.c_str(), nullptr,
                                WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!req) fail(host);
  // Every wait on the server, the wait for the answer's headers included.
  WinHttpSetTimeouts(req.get(), limit, limit, limit, limit);
  DWORD header_limit = static_cast<DWORD>(limit);
  WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &header_limit, sizeof header_limit);
  DWORD features = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(req.get(), WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof features);

  std::wstring headers;
  for (const auto& [name, value] : request.headers)
    headers += utf8_to_wide(name) + L": " + utf8_to_wide(value) + L"\r\n";
  const std::string& body = request.body ? *request.body : std::string();
  DWORD body_size = static_cast<DWORD>(body.size());
  // A header length of -1 means the string is null-terminated; the whole body goes as optional
  // data, so its length equals the total length.
  if (!WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          static_cast<DWORD>(-1L),
                          body_size ? const_cast<char*>(body.data()) : WINHTTP_NO_REQUEST_DATA,
                          body_size, body_size, 0))
    fail(host);
  if (!WinHttpReceiveResponse(req.get(), nullptr)) fail(host);

  HttpResponse response;
  DWORD status = 0, size = sizeof status;
  // A failed status query leaves status at 0.
  WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  response.status = static_cast<int>(status);
  response.headers = parse_header_lines(raw_headers(req.get()));
  response.body = read_body(req.get(), host);
  return response;
}

}  // namespace taldrin
