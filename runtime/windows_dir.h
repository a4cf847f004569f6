// The program's Windows directory on the host: the one --windir names, else
// $XDG_CONFIG_HOME/zorb, else ~/.config/zorb (default_windows_dir).
#pragma once

#include <string>

namespace zorb {

// The Windows directory `dir` as an absolute path in `resolved`: checked,
// touching nothing, or (with `make`) made when it does not exist yet. False
// with the one line to print: "bad value ... for --windir: why" when it was
// `given`, else "cannot make the Windows directory DIR: why".
bool windows_dir(const std::string& dir, bool given, bool make, std::string& resolved,
                 std::string& error);

// Where the Windows directory lives on the host when --windir is not given:
// $XDG_CONFIG_HOME/zorb, else ~/.config/zorb; empty when there is no home
// directory to be had (never one that other users may write).
std::string default_windows_dir();

}  // namespace zorb
