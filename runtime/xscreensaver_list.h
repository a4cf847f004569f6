// zorb --xscreensaver-add: Zorb on XScreenSaver's list of screen savers,
// the `programs:` resource of ~/.xscreensaver, without a hand edit.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace zorb {

// The entry added, as xscreensaver-settings writes its own (a hack found
// on PATH or in XScreenSaver's hack directory, run with --root).
constexpr const char* kXScreenSaverEntry = "\t\t\t\tzorb --root\t\t\t\t    \\n\\";

// What `text` (the whole of a ~/.xscreensaver) becomes with Zorb on its
// list: one line added after the `programs:` line, every other line kept
// as it is. When the file has no list, the list of `defaults` (the text of
// XScreenSaver's app-defaults file, `*programs:`, or empty) is written in
// with Zorb first, since a list of its own replaces XScreenSaver's. Nothing
// when Zorb is there already; `off` then says whether its entry is turned
// off (a leading "-").
std::optional<std::string> with_zorb_listed(const std::string& text, const std::string& defaults,
                                            bool& off);

// The command: ~/.xscreensaver (or the file its symbolic link names) read,
// Zorb added and the file written aside and put in place. Returns the exit
// code; an error is one line on `err`.
int add_to_xscreensaver_list(std::ostream& out, std::ostream& err);

}  // namespace zorb
