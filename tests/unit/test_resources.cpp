// Resources of a module (FindResource and friends), global memory, the
// module definition, and the two picture files the program carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dib_fixtures.h"
#include "headless_host.h"
#include "png_io.h"
#include "win16.h"
#include "zorb/faults.h"
#include "zorb/kernel.h"
#include "zorb/module.h"
#include "zorb/platform.h"

namespace zorb {
namespace {

using test::FixtureResource;
using test::make_module;

// A running platform on a small headless screen, its trace kept.
class PlatformFixture : public ::testing::Test {
 protected:
  // The base class's screen is 64 by 48. The configuration takes plain pointers to the host and
  // the trace stream, so both must exist before platform_start and stay alive until platform_stop.
  void SetUp() override {
    HeadlessConfig hc;
    hc.width = 64;
    hc.height = 48;
    host_ = std::make_unique<HeadlessHost>(hc);
    PlatformConfig pc;
    pc.host = host_.get();
    pc.trace = &trace_;
    platform_start(pc);
  }
  void TearDown() override {
    // The hook goes first: a test may have set one that captures its own locals by reference, and
    // those are gone by the time TearDown runs. The members are destroyed only after TearDown, so
    // the host outlives the platform that points to it.
    set_global_alloc_hook({});
    platform_stop();
  }

  std::unique_ptr<HeadlessHost> host_;
  std::ostringstream trace_;
};

// Gives n bytes that count up from first and wrap at 256, so bytes_of(3, 254) is 254, 255, 0.
// Different starting values give resources different contents as well as different sizes.
std::vector<uint8_t> bytes_of(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
  return v;
}

// Three bitmaps, two of them named, and a named resource of another type.
// Every resource has a size of its own, so a size tells which was found.
class ResourcesLookup : public PlatformFixture {
 protected:
  void SetUp() override {
    PlatformFixture::SetUp();
    // Each row is type, id, name and bytes. Id 1 occurs under both type 2 and type 10, so a lookup
    // that ignored the type would return the wrong size.
    module_ = make_module({{2, 1, "BMP00", bytes_of(11, 1)},
                           {2, 2, "BMP01", bytes_of(22, 2)},
                           {2, 7, "", bytes_of(33, 3)},
                           {10, 1, "Data1", bytes_of(44, 4)}});
    inst_ = load_module(module_->image);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use inst_
    // without checking it again.
    ASSERT_NE(inst_, 0);
  }
  // Kept as a member so that the image lasts through the whole test and past platform_stop in
  // TearDown.
  std::unique_ptr<test::ModuleFixture> module_;
  HINSTANCE inst_ = 0;
};

// One lookup and its expected result. Name and type may hold an integer made by MAKEINTRESOURCE
// instead of a pointer to text, so only `what` is fit for printing.
struct LookupCase {
  const char* what;
  LPCSTR name;
  LPCSTR type;
  DWORD size;  // of the resource expected; 0: none is found
};

TEST_F(ResourcesLookup, FindsByNameWithoutCaseByIdAndByNumberString) {
  // A string beginning with # is read as a number, but only if digits make up the rest: "#2" finds
  // the 22 bytes of id 2, while "#2x" and "#" find nothing. Names must match in full, apart from
  // case, so neither "BMP0" nor "BMP000" finds BMP00.
  const LookupCase cases[] = {
      {"exact name", "BMP00", RT_BITMAP, 11},
      {"catalogue spelling", "Bmp00", RT_BITMAP, 11},
      {"lower case", "bmp01", RT_BITMAP, 22},
      {"integer id", MAKEINTRESOURCE(2), RT_BITMAP, 22},
      {"number string", "#2", RT_BITMAP, 22},
      {"unnamed by number", "#7", RT_BITMAP, 33},
      {"type as number string", "Bmp01", "#2", 22},
      {"other type by name", "DATA1", MAKEINTRESOURCE(10), 44},
      {"id of the other type", MAKEINTRESOURCE(1), MAKEINTRESOURCE(10), 44},
      {"missing name", "Bmp02", RT_BITMAP, 0},
      {"prefix of a name", "BMP0", RT_BITMAP, 0},
      {"name with more", "BMP000", RT_BITMAP, 0},
      {"empty name", "", RT_BITMAP, 0},
      {"missing id", MAKEINTRESOURCE(9), RT_BITMAP, 0},
      {"bad number string", "#2x", RT_BITMAP, 0},
      {"lone hash", "#", RT_BITMAP, 0},
      {"name under the wrong type", "Bmp00", MAKEINTRESOURCE(10), 0},
      {"unknown type name", "Bmp00", "PICTURE", 0},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.what);
    HRSRC h = FindResource(inst_, c.name, c.type);
    // Zero can mark a miss because no resource in the fixture is empty.
    if (c.size == 0) {
      EXPECT_EQ(h, 0);
    } else {
      // A missing resource ends the whole test here, since its size cannot be asked for; later
      // rows are then not tried.
      ASSERT_NE(h, 0);
      EXPECT_EQ(SizeofResource(inst_, h), c.size);
    }
  }
}

TEST_F(ResourcesLookup, SameResourceGivesSameHandleAnyWayItIsNamed) {
  // The handle found by name is the reference. The id and the number string, with the type also
  // given as a number string, must lead to the same value and not merely to a resource with equal
  // contents.
  HRSRC by_name = FindResource(inst_, "bMp01", RT_BITMAP);
  EXPECT_NE(by_name, 0);
  EXPECT_EQ(FindResource(inst_, MAKEINTRESOURCE(2), RT_BITMAP), by_name);
  EXPECT_EQ(FindResource(inst_, "#2", "#2"), by_name);
}

TEST_F(ResourcesLookup, TracesEachLookupWithItsOutcome) {
  FindResource(inst_, "Bmp00", RT_BITMAP);
  FindResource(inst_, MAKEINTRESOURCE(2), RT_BITMAP);
  FindResource(inst_, "Bmp25", RT_BITMAP);
  std::vector<std::string> lines;
  // The trace also takes records of other calls, so only the FindResource lines are kept. Their
  // order is the order of the three calls above.
  std::istringstream in(trace_.str());
  for (std::string l; std::getline(in, l);)
    if (l.find("\"call\": \"FindResource\"") != std::string::npos) lines.push_back(l);
  // Fatal, because the checks below index the vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("\"name\": \"Bmp00\", \"found\": true}"), std::string::npos) << lines[0];
  // An integer id is written to the trace in its number string form, so id 2 shows as "#2".
  EXPECT_NE(lines[1].find("\"name\": \"#2\", \"found\": true}"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("\"name\": \"Bmp25\", \"found\": false}"), std::string::npos) << lines[2];
}

TEST_F(ResourcesLookup, RefusesHandlesOfTheWrongKindOrInstance) {
  HRSRC h = FindResource(inst_, "Bmp00", RT_BITMAP);
  ASSERT_NE(h, 0);
  EXPECT_EQ(FindResource(0, "Bmp00", RT_BITMAP), 0);
  EXPECT_EQ(FindResource(h, "Bmp00", RT_BITMAP), 0);  // an HRSRC is no instance
  // An instance handle is passed where a resource handle belongs. Handles carry a kind, and a live
  // handle of another kind is refused like an unknown one.
  EXPECT_EQ(LoadResource(inst_, inst_), 0);
  EXPECT_EQ(SizeofResource(inst_, inst_), 0u);

  // This module has a bitmap with the same type, id and name as the first one's. A refusal of h
  // below therefore comes from its owner and not from the lack of such a resource; the size of 5
  // shows which module answered.
  auto other = make_module({{2, 1, "BMP00", bytes_of(5, 0)}});
  HINSTANCE inst2 = load_module(other->image);
  ASSERT_NE(inst2, 0);
  EXPECT_EQ(LoadResource(inst2, h), 0);  // belongs to the first module
  EXPECT_EQ(SizeofResource(inst2, FindResource(inst2, "bmp00", RT_BITMAP)), 5u);
  EXPECT_EQ(SizeofResource(inst2, h), 0u);

  // After the unload both the instance and the resource handles found through it are stale, and
  // using them must fail with 0.
  unload_module(inst_);
  EXPECT_EQ(FindResource(inst_, "Bmp00", RT_BITMAP), 0);
  EXPECT_EQ(LoadResource(inst_, h), 0);
}

TEST_F(ResourcesLookup, LoadLockUnlockFreeCountEveryStep) {
  HRSRC info = FindResource(inst_, "Bmp01", RT_BITMAP);
  ASSERT_NE(info, 0);
  // This count follows loads and not locks: it rises at LoadResource, before anything is locked,
  // and falls at the last FreeResource.
  EXPECT_EQ(object_counts().resources_locked, 0);

  HGLOBAL res = LoadResource(inst_, info);
  ASSERT_NE(res, 0);
  EXPECT_EQ(object_counts().resources_locked, 1);
  EXPECT_EQ(GlobalSize(res), 22u);  // exactly the resource, nothing after it

  auto* p = static_cast<const uint8_t*>(LockResource(res));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 22), bytes_of(22, 2));
  // A second lock returns the same address and brings the lock count to 2. The unlocks below take
  // it to 1, which returns TRUE, then to 0, which returns FALSE.
  EXPECT_EQ(LockResource(res), p);

  EXPECT_TRUE(GlobalUnlock(res));   // one lock left
  EXPECT_FALSE(GlobalUnlock(res));  // unlocked now
  EXPECT_FALSE(GlobalUnlock(res));  // nothing to unlock: the count stays at 0
  EXPECT_TRUE(LockResource(res) != nullptr);
  EXPECT_FALSE(UnlockResource(res));

  // A second load is the same resource, counted again.
  EXPECT_EQ(LoadResource(inst_, info), res);
  // FreeResource returns FALSE on success. The resource was loaded twice, so this free drops one
  // load and the handle still works; the next free drops the last one and kills it.
  EXPECT_EQ(FreeResource(res), FALSE);
  EXPECT_EQ(object_counts().resources_locked, 1);
  EXPECT_NE(LockResource(res), nullptr);
  GlobalUnlock(res);
  EXPECT_EQ(FreeResource(res), FALSE);
  EXPECT_EQ(object_counts().resources_locked, 0);

  // The handle is dead now.
  EXPECT_EQ(LockResource(res), nullptr);
  // A nonzero result is the failure answer, here for a handle already freed.
  EXPECT_NE(FreeResource(res), FALSE);
  EXPECT_FALSE(GlobalUnlock(res));
  EXPECT_EQ(GlobalSize(res), 0u);

  // Loading again after the free gives a fresh, working handle.
  HGLOBAL again = LoadResource(inst_, info);
  ASSERT_NE(again, 0);
  EXPECT_NE(LockResource(again), nullptr);
  GlobalUnlock(again);
  FreeResource(again);
  EXPECT_EQ(object_counts().resources_locked, 0);
}

TEST_F(ResourcesLookup, UnloadingTheModuleFreesWhatIsStillLoaded) {
  // Loaded and deliberately not freed, so that the unload has something to release.
  HGLOBAL res = LoadResource(inst_, FindResource(inst_, "Bmp00", RT_BITMAP));
  ASSERT_NE(res, 0);
  EXPECT_EQ(object_counts().resources_locked, 1);
  // Unloading takes the count back to 0 without a FreeResource, and the handle can no longer be
  // locked.
  unload_module(inst_);
  EXPECT_EQ(object_counts().resources_locked, 0);
  EXPECT_EQ(LockResource(res), nullptr);
}

// Name tables as bytes, for the parser.
std::vector<uint8_t> entry(uint16_t length, uint16_t type, uint16_t id, const std::string& tail) {
  std::vector<uint8_t> v;
  // Three words, low byte first, so id 0x8001 is stored as 01 80. The length is written as given
  // and not worked out from the tail, which lets a case state a false one. A true length is 6 plus
  // the tail: 6 + 7 = 13 for the BMP00 entry.
  for (uint16_t w : {length, type, id}) {
    v.push_back(uint8_t(w));
    v.push_back(uint8_t(w >> 8));
  }
  for (char c : tail) v.push_back(uint8_t(c));
  return v;
}

// Appends the parts in order with nothing between them, so a table has an end word only if kEnd is
// among the parts.
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// An entry length of zero ends the table.
const std::vector<uint8_t> kEnd{0, 0};
// The tail is a type name and a resource name, each ended by a zero byte; here the type name is
// empty. The count of 7 is needed because a string built from the bare literal would stop at its
// leading zero and be empty.
const std::string kBmp00Tail{"\0BMP00\0", 7};
const std::string kBmp01Tail{"\0BMP01\0", 7};

struct NameTableCase {
  const char* what;
  std::vector<uint8_t> bytes;
  std::vector<std::string> names;  // what the parser keeps, in order
};

TEST(ResourcesNameTable, KeepsWhatIsWholeAndNeverReadsPastTheTable) {
  // Where the parser cannot rely on an entry's length or name, it stops and keeps what came
  // before: a length of 40 leaves BMP00, while a first length of 5, less than the 6 header bytes,
  // leaves nothing, even though a good entry follows. An id without the 0x8000 flag skips just
  // that entry. Rows 0 and 7 are used again by index below, so new rows belong at the end.
  const NameTableCase cases[] = {
      {"two entries", join({entry(13, 2, 0x8001, kBmp00Tail), entry(13, 2, 0x8002, kBmp01Tail), kEnd}),
       {"BMP00", "BMP01"}},
      {"no end word", join({entry(13, 2, 0x8001, kBmp00Tail)}), {"BMP00"}},
      {"half an end word", join({entry(13, 2, 0x8001, kBmp00Tail), {0}}), {"BMP00"}},
      {"length past the end", join({entry(13, 2, 0x8001, kBmp00Tail), entry(40, 2, 0x8002, kBmp01Tail)}),
       {"BMP00"}},
      {"length too small", join({entry(5, 2, 0x8001, kBmp00Tail), entry(13, 2, 0x8002, kBmp01Tail)}), {}},
      {"name not terminated in its entry",
       join({entry(12, 2, 0x8001, kBmp00Tail.substr(0, 6)), entry(13, 2, 0x8002, kBmp01Tail), kEnd}),
       {}},
      {"id without its integer flag skipped",
       join({entry(13, 2, 0x0001, kBmp00Tail), entry(13, 2, 0x8002, kBmp01Tail), kEnd}), {"BMP01"}},
      {"type name kept apart", join({entry(16, 2, 0x8001, std::string("BMP\0BMP00\0", 10)), kEnd}),
       {"BMP00"}},
      {"empty", {}, {}},
      {"one byte", {13}, {}},
  };
  for (const NameTableCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact-size heap copy, so that a read past the end is a read past
    // the end of its block.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size() + (c.bytes.empty() ? 1 : 0)]);
    // Skipped for the empty table, whose data() may be null; memcpy must not be given a null
    // pointer even for zero bytes.
    if (!c.bytes.empty()) std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
    std::vector<ResourceName> got = parse_name_table(exact.get(), uint32_t(c.bytes.size()));
    std::vector<std::string> names;
    for (const ResourceName& n : got) names.push_back(n.name);
    EXPECT_EQ(names, c.names);
  }
  std::vector<ResourceName> two =
      parse_name_table(cases[0].bytes.data(), uint32_t(cases[0].bytes.size()));
  ASSERT_EQ(two.size(), 2u);
  // The second entry stores id 0x8002. The parser takes the flag off and reports 2, the number
  // that a lookup by id uses.
  EXPECT_EQ(two[1].type, 2);
  EXPECT_EQ(two[1].id, 2);
  std::vector<ResourceName> typed =
      parse_name_table(cases[7].bytes.data(), uint32_t(cases[7].bytes.size()));
  ASSERT_EQ(typed.size(), 1u);
  // The tail of row 7 is "BMP", zero, "BMP00", zero: the first string goes to type_name and only
  // the second to name.
  EXPECT_EQ(typed[0].type_name, "BMP");
}

using ResourcesNames = PlatformFixture;

TEST_F(ResourcesNames, BrokenNameTableFindsNothingByName) {
  // The entry claims 200 bytes where the table has 13, so the parser keeps no name from it.
  const std::vector<uint8_t> broken = join({entry(200, 2, 0x8001, kBmp00Tail)});
  auto m = make_module({{2, 1, "", bytes_of(8, 0)}}, "NAME X\n", &broken);
  HINSTANCE inst = load_module(m->image);
  ASSERT_NE(inst, 0);
  EXPECT_EQ(FindResource(inst, "BMP00", RT_BITMAP), 0);
  // Finding by id does not need the name table, so a module with a broken one still loads and
  // serves its resources by number.
  EXPECT_NE(FindResource(inst, MAKEINTRESOURCE(1), RT_BITMAP), 0);
}

TEST_F(ResourcesNames, TypeNamedInTheNameTable) {
  const std::vector<uint8_t> table = join({entry(19, 10, 0x8003, std::string("CATS\0TABBY\0", 11)), kEnd});
  auto m = make_module({{10, 3, "", bytes_of(9, 0)}}, "NAME X\n", &table);
  HINSTANCE inst = load_module(m->image);
  // The resource itself has only the numbers 10 and 3; both names come from the table. The type
  // name is matched without regard to case too, as "Cats" finds CATS.
  HRSRC h = FindResource(inst, "tabby", "Cats");
  ASSERT_NE(h, 0);
  EXPECT_EQ(SizeofResource(inst, h), 9u);
  EXPECT_EQ(FindResource(inst, "tabby", "Dogs"), 0);
}

// --- Global memory ---------------------------------------------------------

using GlobalMemory = PlatformFixture;

TEST_F(GlobalMemory, BlocksAreCountedWhileTheyLive) {
  // The counts are compared with this starting value, so the test does not depend on blocks that
  // exist before it.
  const int before = object_counts().global_blocks;
  HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 100);
  HGLOBAL b = GlobalAlloc(GMEM_FIXED, 1);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(object_counts().global_blocks, before + 2);
  EXPECT_EQ(GlobalSize(a), 100u);
  EXPECT_EQ(GlobalFree(a), 0);
  EXPECT_EQ(object_counts().global_blocks, before + 1);
  EXPECT_EQ(GlobalFree(b), 0);
  EXPECT_EQ(object_counts().global_blocks, before);
}

TEST_F(GlobalMemory, ZeroInitGivesZeros) {
  // GHND joins GMEM_MOVEABLE and GMEM_ZEROINIT, so the block must be locked to reach its bytes.
  HGLOBAL h = GlobalAlloc(GHND, 1030);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 1030), std::vector<uint8_t>(1030, 0));
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST_F(GlobalMemory, MoveableBlocksCountLocksFixedOnesDoNot) {
  HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE, 16);
  void* p = GlobalLock(m);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 16);
  // The lock count is now 2, so the first unlock below returns TRUE and the second FALSE. A third
  // finds the count at 0 and leaves it there.
  EXPECT_EQ(GlobalLock(m), p);  // it stays where it is, and keeps its bytes
  EXPECT_EQ(static_cast<uint8_t*>(p)[15], 0x5A);
  EXPECT_TRUE(GlobalUnlock(m));
  EXPECT_FALSE(GlobalUnlock(m));
  EXPECT_FALSE(GlobalUnlock(m));

  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 16);
  // Locking a fixed block gives its address but counts nothing, so the very first unlock already
  // returns FALSE.
  EXPECT_NE(GlobalLock(f), nullptr);
  EXPECT_FALSE(GlobalUnlock(f));
  GlobalFree(m);
  GlobalFree(f);
}

TEST_F(GlobalMemory, StaleAndForeignHandlesAreRefused) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(h), 0);
  // Taken after the good free, so that the refused calls can be shown to leave the count alone.
  const int count = object_counts().global_blocks;
  // GlobalFree returns 0 on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(h), h);  // a second free is refused
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(object_counts().global_blocks, count);

  // A loaded resource is no block to free.
  auto m = make_module({{2, 1, "A", bytes_of(4, 0)}});
  HINSTANCE inst = load_module(m->image);
  HGLOBAL res = LoadResource(inst, FindResource(inst, "a", RT_BITMAP));
  ASSERT_NE(res, 0);
  // Resource and instance handles are not global blocks. GlobalFree hands them back unchanged, and
  // the resource stays loaded until FreeResource.
  EXPECT_EQ(GlobalFree(res), res);
  EXPECT_EQ(object_counts().resources_locked, 1);
  EXPECT_EQ(GlobalFree(inst), inst);
  FreeResource(res);
}

TEST_F(GlobalMemory, OversizedOrRefusedRequestsFail) {
  const int count = object_counts().global_blocks;
  // The limit itself is allowed: one byte more fails, and exactly kGlobalAllocLimit succeeds.
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, kGlobalAllocLimit + 1), 0);
  HGLOBAL big = GlobalAlloc(GMEM_MOVEABLE, kGlobalAllocLimit);
  EXPECT_NE(big, 0);
  GlobalFree(big);

  int asked = 0;
  // The hook sees the size of each request and decides whether it may go on; false makes
  // GlobalAlloc return 0. This one refuses 1032 bytes and lets 8 through. It refers to a local of
  // this test, which is why TearDown clears it.
  set_global_alloc_hook([&](DWORD bytes) {
    ++asked;
    return bytes != 1032;
  });
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1032), 0);
  HGLOBAL ok = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_NE(ok, 0);
  // Asked once for each of the two requests, the refused one included. The two allocations before
  // the hook was set do not count.
  EXPECT_EQ(asked, 2);
  GlobalFree(ok);
  // Neither failed request leaves a block behind in the count.
  EXPECT_EQ(object_counts().global_blocks, count);
}

// --- The module definition --------------------------------------------------

TEST(ResourcesModuleDefinition, TheProgramsOwnDefinition) {
  const ModuleImage& image = program_module_image();
  ModuleDefinition def;
  std::string error;
  ASSERT_TRUE(parse_module_definition(image.module_definition, def, error)) << error;
  EXPECT_EQ(def.name, "ZORB");
  EXPECT_EQ(def.description, "SCRNSAVE :Zorb");
  EXPECT_EQ(def.exetype, "WINDOWS 3.0");
  EXPECT_TRUE(def.protmode);
  EXPECT_EQ(def.heapsize, 1024u);
  EXPECT_EQ(def.stacksize, 5120u);
  // Reduced to pairs of name and ordinal, so that one comparison covers the number of exports,
  // their order and their values.
  std::vector<std::pair<std::string, int>> exports;
  for (const ModuleExport& e : def.exports) exports.emplace_back(e.name, e.ordinal);
  const std::vector<std::pair<std::string, int>> expected{
      {"SSAVERPROC", 1}, {"THANKSPROC", 2}, {"ABOUTPROC", 3}, {"SSAVERDIALOGPROC", 4}};
  EXPECT_EQ(exports, expected);
  // The version text is the module's name and description with " - " between them.
  EXPECT_EQ(version_text(image), "ZORB - SCRNSAVE :Zorb");
}

TEST(ResourcesModuleDefinition, ReadsTheForms) {
  // Covers keywords in any case, comments after a semicolon, a CR LF line end, a semicolon and an
  // apostrophe inside quotes, and a hexadecimal number (0x400 is 1024). The EXPORTS section runs
  // on until the next keyword, here STACKSIZE.
  const char* text =
      "; a comment line\n"
      "name    tabby   ; trailing comment\r\n"
      "Description \"It's; not a comment\"\n"
      "HEAPSIZE 0x400\n"
      "exports\n"
      "   PROC1\n"
      "   PROC2 @ 7 NODATA\n"
      "   PROC3=Internal @3\n"
      "STACKSIZE 8192\n";
  ModuleDefinition def;
  std::string error;
  ASSERT_TRUE(parse_module_definition(text, def, error)) << error;
  EXPECT_EQ(def.name, "tabby");
  EXPECT_EQ(def.description, "It's; not a comment");
  EXPECT_EQ(def.heapsize, 0x400u);
  EXPECT_EQ(def.stacksize, 8192u);
  ASSERT_EQ(def.exports.size(), 3u);
  // An export without an ordinal is stored with 0.
  EXPECT_EQ(def.exports[0].ordinal, 0);
  EXPECT_EQ(def.exports[1].name, "PROC2");
  EXPECT_EQ(def.exports[1].ordinal, 7);
  // For PROC3=Internal the name kept is the one before the equals sign.
  EXPECT_EQ(def.exports[2].name, "PROC3");
  EXPECT_EQ(def.exports[2].ordinal, 3);

  // Two single quotes inside a single-quoted text stand for one.
  ASSERT_TRUE(parse_module_definition("DESCRIPTION 'Cat''s saver'\n", def, error));
  EXPECT_EQ(def.description, "Cat's saver");
}

TEST(ResourcesModuleDefinition, RejectsWhatItCannotRead) {
  const struct {
    const char* text;
    const char* line;
  } cases[] = {
      {"NAME ZORB\nDESCRIPTION SCRNSAVE :Zorb\n", "line 2"},
      {"DESCRIPTION 'SCRNSAVE :Zorb\n", "line 1"},
      {"DESCRIPTION 'a' 'b'\n", "line 1"},
      {"NAME\n", "line 1"},
      {"NAME A\n\nHEAPSIZE big\n", "line 3"},
      {"STACKSIZE 70000\n", "line 1"},
      {"HEAPSIZE 10 20\n", "line 1"},
      {"FROBNICATE yes\n", "line 1"},
      {"EXPORTS\n  PROC @x\n", "line 2"},
      {"EXPORTS\n  PROC @0\n", "line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ModuleDefinition def;
    std::string error;
    EXPECT_FALSE(parse_module_definition(c.text, def, error));
    // rfind with position 0 can match only at the start, so the message must begin with the line
    // number.
    EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
  }
}

TEST(ResourcesModuleDefinition, VersionTextWithPartsMissing) {
  const struct {
    const char* definition;
    const char* version;
  } cases[] = {
      {"NAME CAT\nDESCRIPTION 'Purr'\n", "CAT - Purr"},
      {"NAME CAT\n", "CAT"},
      {"DESCRIPTION 'Purr'\n", "Purr"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // An image with a definition and no resources is enough, as the version text is taken from the
    // definition. The separator appears only when both parts are there, and an empty definition
    // gives an empty text.
    ModuleImage image{c.definition, nullptr, 0};
    EXPECT_EQ(version_text(image), c.version) << c.definition;
  }
}

// --- The picture files ------------------------------------------------------

uint32_t u32(const std::vector<uint8_t>& v, size_t at) {
  // Low byte first whatever the host's byte order: 28 04 00 00 gives 0x428, or 1064. Each byte is
  // widened before the shift, since a byte promoted to a signed int could overflow when moved up
  // by 24 bits. There is no range check, so callers test the file's size first.
  return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 |
         uint32_t(v[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }

// The twenty static colours of the Windows palette, as red, green, blue. The first ten belong at
// entries 0 to 9 of a 256-colour table and the last ten at 246 to 255.
const uint8_t kStatic[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The sizes depend on each other. A row is the width rounded up to a multiple of 4, so 229 becomes
// 232; 232 * 203 rows gives 47096 bytes of pixels; with 40 bytes of header and 1024 of colour
// table the resource has 48160. The file is 14 bytes longer.
struct PictureCase {
  const char* file;
  const char* name;  // as the catalogue spells it
  int width, height;
  uint32_t size_image;
  int32_t pels_per_meter;
  uint32_t resource_size;  // without the file header
  int row_bytes;
};

const PictureCase kPictures[] = {
    {"bmp00", "Bmp00", 229, 203, 47096, 27362, 48160, 232},
    {"bmp01", "Bmp01", 316, 269, 85004, 23543, 86068, 316},
};

std::string source_path(const char* dir, const std::string& file) {
  // Built from the source directory, so the tests find the files from any working directory.
  return std::string(ZORB_SOURCE_DIR) + "/" + dir + "/" + file;
}

std::vector<uint8_t> picture_file(const PictureCase& c) {
  return test::read_file_bytes(source_path("app/resources", std::string(c.file) + ".bmp"));
}

void check_header(const PictureCase& c) {
  std::vector<uint8_t> f = picture_file(c);
  // Fatal, because the reads below index the file without checks. In a helper it only leaves the
  // helper, so the calling test goes on to the next picture.
  ASSERT_EQ(f.size(), 14 + c.resource_size);
  // File header.
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(u32(f, 2), f.size());
  EXPECT_EQ(u16(f, 6), 0);
  EXPECT_EQ(u16(f, 8), 0);
  // The pixels start after the file header and the 1064 bytes of information header and colour
  // table: 40 + 256 * 4.
  EXPECT_EQ(u32(f, 10), 14u + 1064u);
  // BITMAPINFOHEADER, field by field.
  const size_t h = 14;
  EXPECT_EQ(u32(f, h + 0), 40u);                         // biSize
  EXPECT_EQ(int32_t(u32(f, h + 4)), c.width);            // biWidth
  EXPECT_EQ(int32_t(u32(f, h + 8)), c.height);           // biHeight, bottom-up
  EXPECT_EQ(u16(f, h + 12), 1);                          // biPlanes
  EXPECT_EQ(u16(f, h + 14), 8);                          // biBitCount
  EXPECT_EQ(u32(f, h + 16), 0u);                         // biCompression BI_RGB
  EXPECT_EQ(u32(f, h + 20), c.size_image);               // biSizeImage
  EXPECT_EQ(int32_t(u32(f, h + 24)), c.pels_per_meter);  // biXPelsPerMeter
  EXPECT_EQ(int32_t(u32(f, h + 28)), c.pels_per_meter);  // biYPelsPerMeter
  // With 8 bits a pixel, 0 here means the full table of 256 colours.
  EXPECT_EQ(u32(f, h + 32), 0u);                         // biClrUsed
  EXPECT_EQ(u32(f, h + 36), 0u);                         // biClrImportant
  EXPECT_EQ(uint32_t(c.row_bytes * c.height), c.size_image);
}

void check_colour_table(const PictureCase& c) {
  std::vector<uint8_t> f = picture_file(c);
  ASSERT_EQ(f.size(), 14 + c.resource_size);
  const size_t table = 14 + 40;
  auto rgb = [&](int i) {
    // A table entry is stored as blue, green, red and a reserved byte, so the order is turned
    // round to match kStatic.
    const uint8_t* q = &f[table + 4 * size_t(i)];
    return std::array<uint8_t, 3>{q[2], q[1], q[0]};
  };
  for (int i = 0; i < 256; ++i) EXPECT_EQ(f[table + 4 * size_t(i) + 3], 0) << "reserved byte of " << i;
  for (int k = 0; k < 20; ++k) {
    // Maps the twenty colours to both ends of the table: k = 9 goes to entry 9, k = 10 to 246 and
    // k = 19 to 255.
    const int i = k < 10 ? k : 236 + k;
    EXPECT_EQ(rgb(i), (std::array<uint8_t, 3>{kStatic[k][0], kStatic[k][1], kStatic[k][2]}))
        << "entry " << i;
  }
  // The middle entries are the photograph's own: all different, and used.
  std::set<std::array<uint8_t, 3>> own;
  for (int i = 10; i < 246; ++i) own.insert(rgb(i));
  // Entries 10 to 245 are 236 in number, so a set of that size means that no two are equal.
  EXPECT_EQ(own.size(), 236u);
  std::set<uint8_t> used;
  const size_t pixels = table + 1024;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      used.insert(f[pixels + size_t(y) * size_t(c.row_bytes) + size_t(x)]);
  // Only indices found in the picture area count, as the loop above stops at the width and leaves
  // out the filler bytes. More than 200 of the 236 own entries must occur.
  int own_used = 0;
  for (uint8_t i : used) own_used += (i >= 10 && i < 246);
  EXPECT_GT(own_used, 200);
}

// The pixels, read bottom row first through the colour table, are those
// that an independent decoder read from the same file.
void check_rows(const PictureCase& c) {
  std::vector<uint8_t> f = picture_file(c);
  ASSERT_EQ(f.size(), 14 + c.resource_size);
  Surface ref;
  std::string error;
  ASSERT_TRUE(read_png(source_path("tests/data", std::string(c.file) + "_ref.png"), ref, error))
      << error;
  // The sizes must agree before ref.at is called with coordinates taken from the table of cases.
  ASSERT_EQ(ref.width, c.width);
  ASSERT_EQ(ref.height, c.height);
  const size_t table = 14 + 40, pixels = table + 1024;
  // Differences are added up and checked once at the end, so a wrong picture gives one failure and
  // not one for each pixel.
  int mismatches = 0, filler = 0;
  for (int y = 0; y < c.height; ++y) {
    // Here y counts from the top, while the file begins with the bottom row. For y = 0 of bmp00
    // the row is number 202, at 1078 + 202 * 232 = 47942, and its 232 bytes end exactly at the
    // file's end, 48174.
    const size_t row = pixels + size_t(c.height - 1 - y) * size_t(c.row_bytes);
    // Filler exists only where the width is no multiple of 4: three bytes a row in bmp00, none in
    // bmp01.
    for (int x = c.width; x < c.row_bytes; ++x) filler += f[row + size_t(x)] != 0;
    for (int x = 0; x < c.width; ++x) {
      const uint8_t* q = &f[table + 4 * size_t(f[row + size_t(x)])];
      mismatches += ref.at(x, y) != make_pixel(q[2], q[1], q[0]);
    }
  }
  EXPECT_EQ(filler, 0) << "non-zero filler bytes";
  EXPECT_EQ(mismatches, 0);
}

TEST(PictureFiles, HeaderFieldsAndSizes) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.file);
    check_header(c);
  }
}

TEST(PictureFiles, ColourTableHasTheStaticColoursAroundItsOwn) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.file);
    check_colour_table(c);
  }
}

TEST(PictureFiles, RowsAreBottomUpAndPaddedWithZeros) {
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.file);
    check_rows(c);
  }
}

using PictureFilesEmbedded = PlatformFixture;

TEST_F(PictureFilesEmbedded, TheExecutableCarriesEachPictureUnderItsName) {
  HINSTANCE inst = load_module(program_module_image());
  ASSERT_NE(inst, 0);
  for (const PictureCase& c : kPictures) {
    SCOPED_TRACE(c.file);
    // The catalogue's spelling is used, while the name table has capitals, so this also depends on
    // matching without case.
    HRSRC info = FindResource(inst, c.name, RT_BITMAP);
    ASSERT_NE(info, 0);
    EXPECT_EQ(SizeofResource(inst, info), c.resource_size);
    HGLOBAL res = LoadResource(inst, info);
    auto* p = static_cast<const uint8_t*>(LockResource(res));
    ASSERT_NE(p, nullptr);
    std::vector<uint8_t> f = picture_file(c);
    // Checked before the comparison, which reads as many bytes through p as the file has after its
    // header.
    ASSERT_EQ(f.size(), 14 + c.resource_size);
    // The resource is the file without its 14-byte file header, which is why the comparison starts
    // there.
    EXPECT_TRUE(std::equal(f.begin() + 14, f.end(), p));
    GlobalUnlock(res);
    FreeResource(res);
  }
  EXPECT_EQ(object_counts().resources_locked, 0);
}

TEST(ResourcesProgramImage, NameTableIsLaidOutEntryByEntry) {
  const ModuleImage& image = program_module_image();
  const ResourceData* table = nullptr;
  // The name table is itself a resource, of type 15, and is picked out of the image directly,
  // without loading the module.
  for (size_t i = 0; i < image.resource_count; ++i)
    if (image.resources[i].type == 15) table = &image.resources[i];
  ASSERT_NE(table, nullptr);
  // Two entries of 13 bytes, each three words and then an empty type name and the name with its
  // end, followed by the zero word that ends the table: 28 bytes in all.
  const std::vector<uint8_t> expected{13, 0, 2, 0, 0x01, 0x80, 0, 'B', 'M', 'P', '0', '0', 0,
                                      13, 0, 2, 0, 0x02, 0x80, 0, 'B', 'M', 'P', '0', '1', 0,
                                      0,  0};
  EXPECT_EQ(std::vector<uint8_t>(table->data, table->data + table->size), expected);
  int bitmaps = 0;
  for (size_t i = 0; i < image.resource_count; ++i) bitmaps += image.resources[i].type == 2;
  EXPECT_EQ(bitmaps, 2);
}

}  // namespace
}  // namespace zorb

namespace zorb {
namespace {

// String tables: sixteen strings a resource, each a length byte and its
// characters; string n in resource n / 16 + 1.
TEST_F(PlatformFixture, LoadStringFindsEachStringOfItsTable) {
  std::vector<uint8_t> table;
  // Only strings 4 and 15 have text. The others are empty and take a single length byte, yet they
  // must be present, because a string is reached by stepping over those before it.
  for (int k = 0; k < 16; ++k) {
    const std::string s = k == 4 ? "Tom" : k == 15 ? "Mademoiselle Zo\xe9 II" : "";
    table.push_back(uint8_t(s.size()));
    table.insert(table.end(), s.begin(), s.end());
  }
  // Block 7 holds strings 96..111; a table cut short after string 4.
  std::vector<uint8_t> cut(table.begin(), table.begin() + 9);
  // The cut table is 9 bytes long: four empty strings, "Tom" with its length byte, and the length
  // byte of string 5.
  auto fixture = make_module({FixtureResource{6, 7, "", table}, FixtureResource{6, 2, "", cut}});
  HINSTANCE inst = load_module(fixture->image);
  struct Case {
    UINT id;
    int size;
    const char* want;
  };
  // Id 111 is 6 * 16 + 15, so it is string 15 of resource 7. Its 19 characters just fit in 20
  // bytes with the ending zero; a buffer of 6 leaves room for five. Id 20 is string 4 of resource
  // 2, and id 22 would be string 6, past the cut.
  const Case cases[] = {
      {100, 20, "Tom"},  {111, 20, "Mademoiselle Zo\xe9 II"}, {111, 6, "Madem"},
      {101, 20, ""},     {112, 20, ""} /* no block 8 */,      {20, 20, "Tom"},
      {22, 20, ""} /* past the cut table's end */,
  };
  for (const Case& c : cases) {
    char buf[32];
    // Filled with a marker, so that an untouched byte just after the stated size can be
    // recognised. The largest size used is 20, which keeps that byte inside the 32.
    std::memset(buf, 'x', sizeof buf);
    const int n = LoadString(inst, c.id, buf, c.size);
    // The result counts the characters copied, without the ending zero; a string that is not there
    // gives 0 and an empty buffer.
    EXPECT_EQ(n, int(std::strlen(c.want))) << c.id;
    EXPECT_STREQ(buf, c.want) << c.id;
    EXPECT_EQ(buf[c.size], 'x') << "nothing written past the buffer";
  }
  // With no instance the answer is 0, and a null buffer of size 0 is accepted.
  EXPECT_EQ(LoadString(0, 100, nullptr, 0), 0);
}

}  // namespace
}  // namespace zorb
