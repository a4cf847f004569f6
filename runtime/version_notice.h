// The copyright and licence lines that --version prints after the program's
// name and version, as GNU programs print theirs. LICENSE in the source tree
// holds the licence text, under the same copyright line.
#pragma once

namespace zorb {

inline constexpr const char* kCopyrightLine = "Copyright (C) 2026 the Zorb maintainers";
inline constexpr const char* kVersionNotice =
    "License MIT: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace zorb
