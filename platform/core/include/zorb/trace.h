// The call trace: one JSON object a line, in call order, each with "t"
// (milliseconds since start) and "call". Other tools read these keys.
#pragma once

#include <optional>
#include <sstream>
#include <string>

#include "win16.h"

namespace zorb {

bool trace_enabled();

class TraceRecord {
 public:
  explicit TraceRecord(const char* call);
  TraceRecord& str(const char* key, const char* value);  // null pointer: JSON null
  TraceRecord& num(const char* key, long long value);
  TraceRecord& boolean(const char* key, bool value);
  TraceRecord& null(const char* key);
  TraceRecord& array4(const char* key, int a, int b, int c, int d);
  TraceRecord& array2(const char* key, int a, int b);
  void emit();

 private:
  std::ostringstream out_;
};

// Writes a string as a JSON string literal (bytes above 127 as \u00XX of
// the Windows character set's code).
void json_string(std::ostream& out, const char* s);

}  // namespace zorb
