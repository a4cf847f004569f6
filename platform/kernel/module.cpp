// Reading the module definition text an executable carries.
#include "zorb/module.h"

#include <cctype>
#include <string>

namespace zorb {

namespace {

// Turns module definition text into a ModuleDefinition one line at a time, and builds a display
// string from its name and description. Each line loses its comment and outer blanks, then its
// first word, in upper case, is looked up among the keywords. The helpers work on views into the
// caller's text, and next_word shortens the view it is given, so the order of calls decides what
// is left to read. A section keyword stays in force over the following lines until another keyword
// appears.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Newline is absent because the text is already split at '\n'; '\r' is here so that CRLF lines
// lose their ending when trimmed.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Takes the next blank-separated word off the front of `s`.
std::string_view next_word(std::string_view& s) {
  s = trim(s);
  size_t n = 0;
  while (n < s.size() && !is_space(s[n])) ++n;
  std::string_view w = s.substr(0, n);
  s.remove_prefix(n);
  s = trim(s);
  return w;
}

// The line without its comment: ';' outside a quoted string starts one.
std::string_view strip_comment(std::string_view line) {
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      return line.substr(0, i);
    }
  }
  return line;
}

// A decimal or 0x-hexadecimal number of at most 16 bits.
bool parse_number(std::string_view w, unsigned& out) {
  int base = 10;
  // A bare "0x" is too short for this branch and fails below as decimal, at the 'x'.
  if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
    base = 16;
    w.remove_prefix(2);
  }
  if (w.empty()) return false;
  unsigned long v = 0;
  for (char c : w) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * unsigned(base) + unsigned(d);
    // Checked at every digit, so a long number cannot overflow `v`: 65535 passes, 65536 is
    // refused.
    if (v > 0xFFFF) return false;
  }
  out = unsigned(v);
  return true;
}

// 'text' or "text"; a doubled quote inside stands for one.
bool parse_quoted(std::string_view s, std::string& out) {
  s = trim(s);
  if (s.empty() || (s[0] != '\'' && s[0] != '"')) return false;
  char q = s[0];
  out.clear();
  size_t i = 1;
  for (;;) {
    if (i >= s.size()) return false;
    if (s[i] == q) {
      // With q = ', the text 'it''s' gives it's: the pair adds one quote and skips two characters,
      // while a single quote ends the string.
      if (i + 1 < s.size() && s[i + 1] == q) {
        out += q;
        i += 2;
        continue;
      }
      break;
    }
    out += s[i++];
  }
  // Only blanks may follow the closing quote.
  return trim(s.substr(i + 1)).empty();
}

// NAME [@ordinal] [=internal] [RESIDENTNAME] [NODATA]
bool parse_export(std::string_view rest, ModuleExport& out) {
  std::string_view name = next_word(rest);
  // An attached internal name is dropped: "Foo=Bar" exports Foo, and "=Bar" fails for want of a
  // name.
  if (size_t eq = name.find('='); eq != std::string_view::npos) name = name.substr(0, eq);
  if (name.empty()) return false;
  out.name = std::string(name);
  out.ordinal = 0;
  while (!rest.empty()) {
    std::string_view w = next_word(rest);
    // `rest` was trimmed and not empty, so `w` has a first character. Words without '@' are
    // skipped.
    if (w[0] == '@') {
      w.remove_prefix(1);
      // Accepts "@ 5" as well as "@5"; a lone '@' leaves an empty word, which parse_number
      // refuses.
      if (w.empty()) w = next_word(rest);
      unsigned n;
      if (!parse_number(w, n) || n == 0) return false;
      out.ordinal = int(n);
    }
  }
  return true;
}

enum class Section { None, Exports, Imports, Segments };

}  // namespace

// `out` is not cleared first: exports are appended to those already there, and a repeated
// statement overwrites the earlier value.
bool parse_module_definition(std::string_view text, ModuleDefinition& out, std::string& error) {
  Section section = Section::None;
  int lineno = 0;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++lineno;
    std::string_view rest = trim(strip_comment(line));
    if (rest.empty()) continue;
    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(lineno) + ": " + what;
      return false;
    };

    // Works on a copy, because an export line has no keyword and parse_export needs `rest` with
    // its first word intact.
    std::string_view first = rest;
    std::string keyword = upper(next_word(first));
    static const char* const kKeywords[] = {"NAME",     "LIBRARY",   "DESCRIPTION", "EXETYPE",
                                            "PROTMODE", "REALMODE",  "CODE",        "DATA",
                                            "HEAPSIZE", "STACKSIZE", "EXPORTS",     "IMPORTS",
                                            "STUB",     "SEGMENTS"};
    bool is_keyword = false;
    for (const char* k : kKeywords) is_keyword = is_keyword || keyword == k;
    if (!is_keyword) {
      if (section == Section::Exports) {
        ModuleExport e;
        if (!parse_export(rest, e)) return fail("bad export");
        out.exports.push_back(e);
        continue;
      }
      if (section != Section::None) continue;  // imports and segments are the linker's
      return fail("unknown statement " + keyword);
    }
    // Any keyword ends the open section; EXPORTS, IMPORTS and SEGMENTS then open their own below.
    section = Section::None;
    rest = first;
    if (keyword == "NAME" || keyword == "LIBRARY") {
      std::string_view name = next_word(rest);
      if (name.empty()) return fail("NAME without a name");
      out.name = std::string(name);
    } else if (keyword == "DESCRIPTION") {
      if (!parse_quoted(rest, out.description)) return fail("DESCRIPTION needs one quoted string");
    } else if (keyword == "EXETYPE") {
      out.exetype = std::string(rest);
    } else if (keyword == "PROTMODE") {
      out.protmode = true;
    } else if (keyword == "REALMODE") {
      out.protmode = false;
    } else if (keyword == "CODE") {
      out.code = std::string(rest);
    } else if (keyword == "DATA") {
      out.data = std::string(rest);
    } else if (keyword == "HEAPSIZE" || keyword == "STACKSIZE") {
      unsigned n;
      std::string_view w = next_word(rest);
      if (!parse_number(w, n) || !rest.empty()) return fail(keyword + " needs a 16-bit number");
      (keyword == "HEAPSIZE" ? out.heapsize : out.stacksize) = n;
    } else if (keyword == "EXPORTS") {
      section = Section::Exports;
      // The first export may stand on the EXPORTS line itself.
      if (!rest.empty()) {
        ModuleExport e;
        if (!parse_export(rest, e)) return fail("bad export");
        out.exports.push_back(e);
      }
    } else if (keyword == "IMPORTS") {
      section = Section::Imports;
    } else if (keyword == "SEGMENTS") {
      section = Section::Segments;
    }
    // STUB names a DOS program that a 16-bit loader never runs here.
  }
  return true;
}

std::string version_text(const ModuleImage& image) {
  ModuleDefinition def;
  std::string error;
  // The result is ignored on purpose: a name or description read before a bad line is still shown,
  // and a null definition reads as empty text.
  parse_module_definition(image.module_definition ? image.module_definition : "", def, error);
  if (def.description.empty()) return def.name;
  if (def.name.empty()) return def.description;
  return def.name + " - " + def.description;
}

}  // namespace zorb
