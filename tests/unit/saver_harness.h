// Running the whole program in-process and reading back what it did: the
// trace records, the screen, and settings files for the Windows directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"

namespace zorb_test {

// One trace record: scalar values as text (strings unquoted, null as
// "null"), arrays as lists of integers.
struct Rec {
  std::map<std::string, std::string> v;
  std::map<std::string, std::vector<long long>> a;
  const std::string& call() const { return v.at("call"); }
  // Throws when the key is absent or its text does not start with a number, so asking for a value
  // recorded as null ends the test with an exception.
  long long num(const std::string& k) const { return std::stoll(v.at(k)); }
  bool has(const std::string& k) const { return v.count(k) || a.count(k); }
  const std::string& str(const std::string& k) const { return v.at(k); }
  const std::vector<long long>& arr(const std::string& k) const { return a.at(k); }
};

// Reads one flat record per line with a single cursor, i, that the helpers below share and move.
// Values may be strings, bare scalars or arrays of integers; a nested object has no place here,
// since a bare scalar ends at the first comma or brace.
inline std::vector<Rec> parse_trace(const std::string& text) {
  std::vector<Rec> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    Rec r;
    size_t i = 0;
    auto skip = [&] { while (i < line.size() && (line[i] == ' ' || line[i] == ',')) ++i; };
    // Expects the cursor on the opening quote and leaves it just past the closing one.
    auto read_string = [&] {
      std::string s;
      ++i;  // opening quote
      while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\' && i + 1 < line.size()) {
          ++i;
          if (line[i] == 'u') {
            s += char(std::stoi(line.substr(i + 1, 4), nullptr, 16));
            i += 4;
          } else {
            s += line[i];
          }
        } else {
          s += line[i];
        }
        ++i;
      }
      ++i;
      return s;
    };
    // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function returning void.
    EXPECT_EQ(line[0], '{') << line;
    i = 1;
    for (;;) {
      skip();
      // The end of the line also ends the record, which keeps the members read so far.
      if (i >= line.size() || line[i] == '}') break;
      std::string key = read_string();
      while (i < line.size() && (line[i] == ':' || line[i] == ' ')) ++i;
      if (line[i] == '"') {
        r.v[key] = read_string();
      } else if (line[i] == '[') {
        ++i;
        std::vector<long long> vals;
        while (line[i] != ']') {
          skip();
          if (line[i] == ']') break;
          size_t used = 0;
          vals.push_back(std::stoll(line.substr(i), &used));
          i += used;
        }
        ++i;
        r.a[key] = vals;
      } else {
        // Stops on the delimiter without consuming it: in {"t":12,"n":null} the first value is
        // "12" and the comma is left for skip, the second is "null" and the brace ends the loop.
        size_t e = line.find_first_of(",}", i);
        r.v[key] = line.substr(i, e - i);
        i = e;
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

inline std::vector<Rec> calls(const std::vector<Rec>& all, const std::string& name) {
  std::vector<Rec> out;
  for (const Rec& r : all)
    if (r.call() == name) out.push_back(r);
  return out;
}

// An environment variable set while this lives, then put back as it was.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive this object; a string literal
  // does.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // An empty old value is still a value and is set again; only a variable that was absent is
    // unset.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorb-test-XXXXXX").string();
    // mkdtemp fills in the X's in place, hence the writable local string.
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken the directory's permissions away, and removing its entries needs them.
    // The error code keeps the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string sub(const std::string& name) const {
    std::filesystem::create_directories(path_ + "/" + name);
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

// The settings file as the setup window writes it.
inline std::string ini_text(int option, int speed, int speedexp, const std::vector<int>& cats) {
  std::string s = "[Screen Saver.Zorb]\r\nRevision=A.04\r\nSpeed Flashing=" +
                  std::to_string(speed) + "\r\nSpeed Expanding=" + std::to_string(speedexp) +
                  "\r\nOption=" + std::to_string(option) +
                  "\r\nNumber of cats=" + std::to_string(cats.size()) + "\r\nCats=";
  // Every number is followed by a space, the last too: {3, 7} gives "Cats=3 7 ".
  for (int c : cats) s += std::to_string(c) + " ";
  s += "\r\n";
  // Pushed as a character, since appending the literal "\0" would add nothing.
  s.push_back('\0');
  return s;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  // Replaces an existing file; the directory must already exist. Binary mode keeps the bytes as
  // given.
  std::ofstream o(path, std::ios::binary);
  o << bytes;
}

// A run of the program with its own Windows directory and lock directory.
struct SaverRun {
  // Must stay the first member: the two paths below are made from it during initialisation.
  TempDir dir;
  std::string windir = dir.sub("windows");
  std::string lockdir = dir.sub("run");
  // Without it the run finds its Windows directory as a user's run does.
  bool give_windir = true;
  zorb::RunResult result;
  std::vector<Rec> trace;

  void settings(const std::string& bytes) { write_file(windir + "/vozorb.ini", bytes); }

  // Input script lines ("MS keydown NAME", ...).
  std::string script(const std::vector<std::string>& lines) {
    // One fixed name, so a later script replaces an earlier one. The returned path is for the
    // arguments of run.
    std::string p = dir.path() + "/input.txt";
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_file(p, text);
    return p;
  }

  // The directories outlast the call, so a second run on the same object finds the files the first
  // one left. The result and trace are replaced each time, and the returned reference then shows
  // the newer run.
  const zorb::RunResult& run(std::vector<std::string> args, zorb::TimerFaults timer_faults = {}) {
    std::vector<std::string> full = {"--headless"};
    if (give_windir) full.insert(full.end(), {"--windir", windir});
    full.insert(full.end(), args.begin(), args.end());
    zorb::RunHooks hooks;
    hooks.lock_dir = lockdir;
    hooks.capture_trace = true;
    hooks.timer_faults = timer_faults;
    result = zorb::run_program(zorb::linked_program, full, hooks);
    trace = parse_trace(result.trace);
    return result;
  }

  std::vector<Rec> of(const std::string& name) const { return calls(trace, name); }
};

}  // namespace zorb_test
