// lstrcpy, lstrcat, lstrlen, lstrcmpi and wsprintf.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "win16.h"

namespace {

// The buffer starts full of 'x', so a write beyond the end of a string would show. Copy and
// concatenate both return their destination.
TEST(KernelStrings, CopyConcatenateAndMeasure) {
  char buf[32] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  EXPECT_EQ(lstrcpy(buf, "Bmp"), buf);
  EXPECT_STREQ(buf, "Bmp");
  EXPECT_EQ(lstrcat(buf, "00"), buf);
  EXPECT_STREQ(buf, "Bmp00");
  EXPECT_EQ(lstrlen(buf), 5);
  EXPECT_EQ(lstrlen(""), 0);
  EXPECT_EQ(lstrlen(nullptr), 0);
  // "Bmp00" fills 0 to 4 and its terminator 5, so 6 is the first byte that must be untouched.
  EXPECT_EQ(buf[6], 'x');  // nothing written past the terminator
}

TEST(KernelStrings, CompareIgnoresCaseOfTheWindowsCharacterSet) {
  // The sign is compared exactly, so the result must be -1, 0 or 1 and not just any negative or
  // positive number. \xF7 and \xD7 differ by 0x20, just as a letter's two cases do, yet must not
  // be folded together.
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Bmp00", "BMP00", 0},   {"bmp00", "Bmp01", -1}, {"B", "a", 1},
      {"abc", "ab", 1},        {"", "", 0},            {"", "a", -1},
      {"\xC9t\xE9", "\xE9T\xC9", 0},  // accented letters fold too
      {"\xF7", "\xD7", 1},            // division and multiplication signs are no letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(lstrcmpi(c.a, c.b), c.sign);
    // Swapping the operands must flip the sign, which tests each pair in both orders.
    EXPECT_EQ(lstrcmpi(c.b, c.a), -c.sign);
  }
}

TEST(KernelStrings, WsprintfUsesSixteenBitIntsAndThirtyTwoBitLongs) {
  // Each call sits in a lambda because the variadic arguments differ in number and type. An int
  // keeps its low 16 bits: 70000 - 65536 = 4464, and -1 read as unsigned is 65535. The LONG casts
  // give %ld, %li and %lu an argument of the width they read.
  const struct {
    const char* what;
    std::function<int(char*)> call;
    const char* expected;
  } cases[] = {
      {"negative int", [](char* b) { return wsprintf(b, "%d", -5); }, "-5"},
      {"int is 16 bits", [](char* b) { return wsprintf(b, "%d", 70000); }, "4464"},
      {"long is 32 bits", [](char* b) { return wsprintf(b, "%ld", LONG(70000)); }, "70000"},
      {"negative long", [](char* b) { return wsprintf(b, "%li", LONG(-70000)); }, "-70000"},
      {"unsigned int", [](char* b) { return wsprintf(b, "%u", -1); }, "65535"},
      {"unsigned long", [](char* b) { return wsprintf(b, "%lu", LONG(-1)); }, "4294967295"},
      {"hex", [](char* b) { return wsprintf(b, "%x/%X/%#x", 255, 0xABCD, 16); }, "ff/ABCD/0x10"},
      {"zero padded", [](char* b) { return wsprintf(b, "%04d|%04X", 7, 0xAB); }, "0007|00AB"},
      {"left aligned", [](char* b) { return wsprintf(b, "%-5s|%3d", "ab", 4); }, "ab   |  4"},
      {"precision", [](char* b) { return wsprintf(b, "%.3s", "abcdef"); }, "abc"},
      {"character", [](char* b) { return wsprintf(b, "%c%c", 'O', 'k'); }, "Ok"},
      {"percent", [](char* b) { return wsprintf(b, "100%%"); }, "100%"},
      {"mixed",
       [](char* b) { return wsprintf(b, "%s%d = %ld", "nspeed", 1, LONG(123456)); },
       "nspeed1 = 123456"},
      {"lone percent", [](char* b) { return wsprintf(b, "50%"); }, "50%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char buf[64];
    // Filled so that the comparison passes only if wsprintf writes the terminator itself.
    std::memset(buf, 'x', sizeof buf);
    const int n = c.call(buf);
    EXPECT_STREQ(buf, c.expected);
    // The returned count leaves out the terminator.
    EXPECT_EQ(n, int(std::strlen(c.expected)));
  }
}

TEST(KernelStrings, WsprintfStopsAt1024BytesWithItsTerminator) {
  // "ab" and 3000 more characters ask for 3002, far over the limit. The buffer is twice the limit,
  // so a byte written too far lands inside it and can be checked.
  const std::string longer(3000, 'c');
  std::string buf(2048, 'x');
  const int n = wsprintf(buf.data(), "%s%s", "ab", longer.c_str());
  // 1023 characters and the terminator make 1024 bytes, so index 1024 still holds its 'x'.
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(buf[1023], '\0');
  EXPECT_EQ(buf[1024], 'x');
  // The cut comes at the end: the first argument is whole and the second follows it directly.
  EXPECT_EQ(buf.substr(0, 4), "abcc");
}

}  // namespace
