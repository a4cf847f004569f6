// Words from the user as messages show them.
#include <gtest/gtest.h>

#include "printable.h"

namespace {

// One case for printable(word, max): the input, the limit and the exact text expected. Plain text
// and valid UTF-8 pass through, while control characters, direction marks and malformed bytes come
// out as \xNN, one escape for each byte. The limit counts characters of the input, not bytes or
// the longer output.
struct Shown {
  std::string word;
  size_t max;
  std::string shown;
};

class Printable : public ::testing::TestWithParam<Shown> {};

TEST_P(Printable, EscapesAndCuts) {
  EXPECT_EQ(zorb::printable(GetParam().word, GetParam().max), GetParam().shown);
}

// The doubled backslashes in the expected text stand for real ones. A backslash in the input is
// doubled too, so it can't be mistaken for an escape. The word with a NUL gives its length, since
// a plain literal would end at "a". A word of exactly max characters stays whole; one more brings
// the "...": six of six pass, seven of six are cut. Three ESC at a limit of 2 show two full
// escapes, eight characters of output, before the dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, Printable,
    ::testing::Values(
        Shown{"--scale", 64, "--scale"}, Shown{"", 64, ""},
        Shown{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x88", 64, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x88"},
        Shown{"\x1b[2J\x1b]0;title\x07", 64, "\\x1B[2J\\x1B]0;title\\x07"},
        Shown{std::string("a\0b", 3), 64, "a\\x00b"}, Shown{"tab\there\nnew\r", 64, "tab\\x09here\\x0Anew\\x0D"},
        Shown{"del\x7f", 64, "del\\x7F"},
        Shown{"c1 \xc2\x85\xc2\x9b", 64, "c1 \\xC2\\x85\\xC2\\x9B"},          // NEL, CSI
        Shown{"rtl \xe2\x80\xae \xe2\x81\xa6 \xe2\x80\x8f", 64,
              "rtl \\xE2\\x80\\xAE \\xE2\\x81\\xA6 \\xE2\\x80\\x8F"},          // overrides, marks
        Shown{"\xff\xfe", 64, "\\xFF\\xFE"},                                   // never UTF-8
        Shown{"\xc3", 64, "\\xC3"},                                            // cut short
        Shown{"\xc3(", 64, "\\xC3("},                                          // bad continuation
        Shown{"\xc0\xaf", 64, "\\xC0\\xAF"},                                   // overlong '/'
        Shown{"\xe0\x80\xaf", 64, "\\xE0\\x80\\xAF"},                          // overlong
        Shown{"\xed\xa0\x80", 64, "\\xED\\xA0\\x80"},                          // a surrogate
        Shown{"\xf4\x90\x80\x80", 64, "\\xF4\\x90\\x80\\x80"},                 // beyond U+10FFFF
        Shown{"back\\slash", 64, "back\\\\slash"},
        Shown{"abcdef", 6, "abcdef"}, Shown{"abcdefg", 6, "abcdef..."},
        Shown{"\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},          // characters, not bytes
        Shown{"\x1b\x1b\x1b", 2, "\\x1B\\x1B..."},
        Shown{std::string(1 << 20, 'x'), 64, std::string(64, 'x') + "..."}));

}  // namespace
