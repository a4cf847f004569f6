#include "options.h"

#include "numbers.h"

#include <cstdlib>

namespace zorb {

namespace {

bool parse_hex(const std::string& s, uint64_t max, uint64_t& out) {
  if (s.empty() || s.size() > 16) return false;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * 16 + uint64_t(d);
  }
  if (v > max) return false;
  out = v;
  return true;
}

// Seconds as digits with an optional fraction: "60", "2.5".
bool parse_seconds(const std::string& s, double& out) {
  const size_t dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  uint64_t w = 0;
  if (!parse_number(whole, 1'000'000, w)) return false;
  if (dot != std::string::npos) {
    if (frac.empty() || frac.size() > 9) return false;
    uint64_t f = 0;
    if (!parse_number(frac, 999'999'999, f)) return false;
  }
  out = std::strtod(s.c_str(), nullptr);
  return true;
}

}  // namespace

bool parse_window_id(const std::string& s, unsigned long& out) {
  uint64_t v = 0;
  bool ok = (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
                ? parse_hex(s.substr(2), 0xFFFFFFFFu, v)
                : parse_number(s, 0xFFFFFFFFu, v);
  if (!ok || v == 0) return false;
  out = static_cast<unsigned long>(v);
  return true;
}

bool parse_run_options(const std::vector<std::string>& args, RunOptions& out, std::string& error) {
  const char* env = std::getenv("XSCREENSAVER_WINDOW");
  return parse_run_options(args, env ? std::optional<std::string>(env) : std::nullopt, out, error);
}

bool parse_run_options(const std::vector<std::string>& args,
                       const std::optional<std::string>& xscreensaver_window, RunOptions& out,
                       std::string& error) {
  RunOptions o;
  size_t i = 0;
  // Options whose value comes from the next argument (or after '=').
  auto value_of = [&](const std::string& arg, const std::string& name, std::string& value) {
    if (arg.size() > name.size() && arg[name.size()] == '=') {
      value = arg.substr(name.size() + 1);
      return true;
    }
    if (i + 1 >= args.size()) {
      error = "option '" + name + "' needs a value";
      return false;
    }
    value = args[++i];
    return true;
  };
  auto bad = [&](const std::string& name, const std::string& value, const char* expected) {
    error = "bad value '" + value + "' for " + name + ": expected " + expected;
    return false;
  };
  auto is = [](const std::string& arg, const char* name) {
    const size_t n = std::char_traits<char>::length(name);
    return arg.compare(0, n, name) == 0 && (arg.size() == n || arg[n] == '=');
  };

  bool seen_headless_only = false;
  std::string headless_only;  // the first option that only the headless host honours
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.empty() || a[0] != '-') break;  // the program's command line begins
    // The screen-saver switches of the desktop settings, written with a
    // dash ("-c", "-s", "-p", "-a", optionally ":" and a value).
    if (a.size() >= 2 && std::string("cCsSpPaA").find(a[1]) != std::string::npos &&
        (a.size() == 2 || a[2] == ':'))
      break;

    std::string v;
    auto take_name = [&](const std::string& name) {
      if (!value_of(a, name, v)) return false;
      if (v.empty()) {
        error = "option '" + name + "' needs a value";
        return false;
      }
      return true;
    };
    auto flag = [&](const char* name, bool& field) {
      if (a != name) {
        error = "option '" + std::string(name) + "' takes no value";
        return false;
      }
      field = true;
      return true;
    };

    if (is(a, "--headless")) {
      if (!flag("--headless", o.headless)) return false;
    } else if (is(a, "--window")) {
      if (!flag("--window", o.window)) return false;
    } else if (is(a, "--desktop")) {
      if (!flag("--desktop", o.desktop)) return false;
    } else if (is(a, "--root") || is(a, "-root")) {
      if (!flag(a.compare(0, 2, "--") == 0 ? "--root" : "-root", o.root)) return false;
    } else if (is(a, "--window-id") || is(a, "-window-id")) {
      const std::string name = a.compare(0, 2, "--") == 0 ? "--window-id" : "-window-id";
      if (!take_name(name)) return false;
      unsigned long id = 0;
      if (!parse_window_id(v, id)) return bad(name, v, "a window id (hex 0x... or decimal)");
      o.window_id = id;
    } else if (is(a, "--scale")) {
      if (!take_name("--scale")) return false;
      uint64_t n = 0;
      if (!parse_number(v, 16, n) || n < 1) return bad("--scale", v, "a whole number from 1 to 16");
      o.scale = int(n);
    } else if (is(a, "--screen")) {
      if (!take_name("--screen")) return false;
      const size_t x = v.find_first_of("xX");
      uint64_t w = 0, h = 0;
      if (x == std::string::npos || !parse_number(v.substr(0, x), 8192, w) ||
          !parse_number(v.substr(x + 1), 8192, h) || w < 1 || h < 1)
        return bad("--screen", v, "WIDTHxHEIGHT, each from 1 to 8192");
      o.screen_w = int(w);
      o.screen_h = int(h);
    } else if (is(a, "--windir")) {
      if (!take_name("--windir")) return false;
      o.windir = v;
    } else if (is(a, "--clock")) {
      if (!take_name("--clock")) return false;
      uint64_t t = 0;
      if (!parse_number(v, 253402300799ull, t))
        return bad("--clock", v, "seconds since 1970 (a whole number)");
      o.clock_seconds = int64_t(t);
      if (!seen_headless_only) headless_only = "--clock";
      seen_headless_only = true;
    } else if (is(a, "--for")) {
      if (!take_name("--for")) return false;
      double s = 0;
      if (!parse_seconds(v, s) || !(s > 0) || s > 1e6)
        return bad("--for", v, "seconds, more than 0 and at most 1000000");
      o.for_seconds = s;
    } else if (is(a, "--input")) {
      if (!take_name("--input")) return false;
      o.input_file = v;
      if (!seen_headless_only) headless_only = "--input";
      seen_headless_only = true;
    } else if (is(a, "--screenshot")) {
      if (!take_name("--screenshot")) return false;
      o.screenshot_file = v;
    } else if (is(a, "--record")) {
      if (!take_name("--record")) return false;
      o.record_file = v;
      if (!seen_headless_only) headless_only = "--record";
      seen_headless_only = true;
    } else if (is(a, "--trace")) {
      if (!take_name("--trace")) return false;
      o.trace_file = v;
    } else if (a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else {
      error = "unknown option '" + a + "' (see zorb --help)";
      return false;
    }
  }

  // XScreenSaver hands over the window through the environment with -root.
  if (o.root && !o.window_id && xscreensaver_window) {
    unsigned long id = 0;
    if (!parse_window_id(*xscreensaver_window, id)) {
      error = "bad value '" + *xscreensaver_window +
              "' for XSCREENSAVER_WINDOW: expected a window id (hex 0x... or decimal)";
      return false;
    }
    o.window_id = id;
  }

  const bool xss = o.root || o.window_id.has_value();
  const char* display = xss        ? (o.window_id ? "--window-id" : "-root")
                        : o.window  ? "--window"
                        : o.desktop ? "--desktop"
                                    : nullptr;
  if (o.headless && display) {
    error = std::string("--headless cannot be used with ") + display;
    return false;
  }
  if ((o.window || o.desktop) && xss) {
    error = std::string(o.window ? "--window" : "--desktop") + " cannot be used with " +
            (o.window_id ? "--window-id" : "-root");
    return false;
  }
  if (display && seen_headless_only) {
    error = headless_only + " needs the headless host and cannot be used with " + display;
    return false;
  }

  std::string cmd;
  for (size_t k = i; k < args.size(); ++k) {
    if (k > i) cmd += ' ';
    cmd += args[k];
  }
  // Under XScreenSaver the program always runs as the saver.
  o.command_line = xss ? "/s" : cmd;
  out = std::move(o);
  return true;
}

}  // namespace zorb
