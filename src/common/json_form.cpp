#include "common/json_form.h"

#include <cstdio>

#include "common/text.h"

namespace taldrin {
namespace {

void append_escape(std::string& out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit);
  out += buf;
}

void append_string(std::string& out, const std::string& s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned cp = decode_utf8_one(s, i);
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
    }
    if (cp < 0x20) {
      append_escape(out, cp);
    } else if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
      append_escape(out, cp);
    } else {
      cp -= 0x10000;
      append_escape(out, 0xD800 + (cp >> 10));
      append_escape(out, 0xDC00 + (cp & 0x3FF));
    }
  }
  out += '"';
}

void write(std::string& out, const Json& v, int indent, int depth) {
  const bool pretty = indent > 0;
  // Only called in pretty mode; it writes indent * level spaces, so with indent 2 a member at
  // depth 1 starts two spaces in.
  auto newline = [&](int level) {
    out += '\n';
    out.append(static_cast<size_t>(indent * level), ' ');
  };
  switch (v.type()) {
    case Json::value_t::object: {
      if (v.empty()) { out += "{}"; return; }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += pretty ? "," : ", ";
        first = false;
        if (pretty) newline(depth + 1);
        append_string(out, it.key());
        out += ": ";
        write(out, it.value(), indent, depth + 1);
      }
      if (pretty) newline(depth);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (v.empty()) { out += "[]"; return; }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += pretty ? "," : ", ";
        first = false;
        if (pretty) newline(depth + 1);
        write(out, item, indent, depth + 1);
      }
      if (pretty) newline(depth);
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_string(out, v.get_ref<const std::string&>());
      return;
    default:
      out += v.dump();  // numbers, booleans, null
  }
}

}  // namespace

std::string json_line(const Json& value) {
  std::string out;
  write(out, value, 0, 0);
  return out;
}

std::string json_indented(const Json& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}

std::optional<Json> json_parse(std::string_view text) {
  // nlohmann skips a byte-order mark by itself; our files never carry one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace taldrin
