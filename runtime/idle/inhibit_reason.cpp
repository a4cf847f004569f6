/*
 * Judges an inhibitor's reason by its words, cut at whatever isalnum refuses and lower-cased,
 * against the starts of two fixed lists.
 */
#include "inhibit_reason.h"

#include <cctype>
#include <vector>

namespace zorb {

namespace {

// The reason's words, lower case.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::string w;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      w += char(std::tolower(static_cast<unsigned char>(c)));
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

}  // namespace

bool audio_only_reason(const std::string& reason) {
  static const char* const kAudio[] = {"audio", "music", "sound", "song", "podcast", "radio"};
  static const char* const kVideo[] = {"video", "movie", "film", "screen", "display", "game",
                                       "presentation", "fullscreen", "webrtc", "call", "camera"};
  bool audio = false;
  for (const std::string& w : words(reason)) {
    // Matching the start of a word lets "games" count as "game". One video word settles it: "Music
    // video" sets audio at its first word and still returns false at its second.
    for (const char* v : kVideo)
      if (w.rfind(v, 0) == 0) return false;
    for (const char* a : kAudio)
      if (w.rfind(a, 0) == 0) audio = true;
  }
  return audio;
}

}  // namespace zorb
