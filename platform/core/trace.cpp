/*
 * Builds one JSON object per record in memory and writes it as a single line to the stream set in
 * the platform's configuration. The TraceRecord constructor opens the object with the time and the
 * call name, the chained methods each append a comma, a key and a value, and emit adds the closing
 * brace and writes the whole text. So emit comes last, and once per record.
 */
#include "zorb/trace.h"

#include <cstdio>

#include "zorb/run_state.h"

namespace zorb {

// The order matters: the configuration is looked at only while the platform runs.
bool trace_enabled() { return platform_running() && platform_config().trace != nullptr; }

void json_string(std::ostream& out, const char* s) {
  out << '"';
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
    unsigned char c = *p;
    if (c == '"' || c == '\\') {
      out << '\\' << char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // Windows character set codes 128..255 map to the same Unicode code points
      // for the characters this program uses (Latin-1).
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out << buf;
    } else {
      out << char(c);
    }
  }
  out << '"';
}

TraceRecord::TraceRecord(const char* call) {
  out_ << "{\"t\": " << (platform_running() ? now_ms() : 0) << ", \"call\": ";
  json_string(out_, call);
}

TraceRecord& TraceRecord::str(const char* key, const char* value) {
  out_ << ", ";
  json_string(out_, key);
  out_ << ": ";
  if (value)
    json_string(out_, value);
  else
    out_ << "null";
  return *this;
}

TraceRecord& TraceRecord::num(const char* key, long long value) {
  out_ << ", ";
  json_string(out_, key);
  out_ << ": " << value;
  return *this;
}

TraceRecord& TraceRecord::boolean(const char* key, bool value) {
  out_ << ", ";
  json_string(out_, key);
  out_ << ": " << (value ? "true" : "false");
  return *this;
}

TraceRecord& TraceRecord::null(const char* key) {
  out_ << ", ";
  json_string(out_, key);
  out_ << ": null";
  return *this;
}

TraceRecord& TraceRecord::array4(const char* key, int a, int b, int c, int d) {
  out_ << ", ";
  json_string(out_, key);
  out_ << ": [" << a << ", " << b << ", " << c << ", " << d << "]";
  return *this;
}

TraceRecord& TraceRecord::array2(const char* key, int a, int b) {
  out_ << ", ";
  json_string(out_, key);
  out_ << ": [" << a << ", " << b << "]";
  return *this;
}

void TraceRecord::emit() {
  if (!trace_enabled()) return;
  out_ << "}\n";
  std::ostream& o = *platform_config().trace;
  o << out_.str();
  o.flush();
}

}  // namespace zorb
