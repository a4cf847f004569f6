// The program's Windows directory on the host: the one --windir names, else
// $XDG_CONFIG_HOME/zorb, else ~/.config/zorb (default_windows_dir, run.h).
#pragma once

#include <string>

namespace zorb {

// The Windows directory `dir` as an absolute path in `resolved`: checked,
// touching nothing, or (with `make`) made when it does not exist yet. False
// with the one line to print: "bad value ... for --windir: why" when it was
// `given`, else "cannot make the Windows directory DIR: why".
bool windows_dir(const std::string& dir, bool given, bool make, std::string& resolved,
                 std::string& error);

}  // namespace zorb
