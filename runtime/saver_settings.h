// The saver's settings for one run: what vozorb.ini holds (or the defaults),
// with the command line's choices in their place, handed to the program as
// a read-only settings file in memory that hides the user's. The user's
// file is only read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "options.h"

namespace zorb {

// The values a settings file carries; initially the program's defaults.
struct IniSettings {
  int option = 3;    // 1 still, 2 floating, 3 expanding
  int interval = 5;  // Speed Flashing
  int rate = 47;     // Speed Expanding
  std::vector<int> cats = {0, 1};

  bool operator==(const IniSettings&) const = default;
};

// The text of a settings file as the program reads it: its values when the
// program would use the file, nothing when it would fall back to the
// defaults. The same checks, in the same order, as the program's reader.
std::optional<IniSettings> read_settings_text(const std::string& bytes);

// A settings file in the layout the program writes, carrying `s`.
std::string settings_file_text(const IniSettings& s);

// What the program would read from vozorb.ini in the host directory
// `windir` (looked up without regard to case, as the file layer does), or
// the defaults.
IniSettings stored_settings(const std::string& windir);

// `stored` with the given choices in place.
IniSettings with_choices(IniSettings stored, const SettingsChoice& choice);

// Older versions kept a run's settings in a directory of their own,
// $TMPDIR/zorb-settings-XXXXXX, which a killed run left behind. Removes
// those that are ours and hold nothing but their settings file.
void remove_old_settings_dirs();

}  // namespace zorb
