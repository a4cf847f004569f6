// The Wayland host's keyboard: the virtual key of a press in the current
// layout (or the first layout's letter), and a key held while a new keymap
// arrives, which is released as the key it went down as.
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "keys.h"

namespace {

using zorb::wl::Keys;

xkb_keymap* keymap(Keys& keys, const char* layout) {
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = layout;
  return xkb_keymap_new_from_names(keys.context(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

TEST(WaylandKeys, PressesInTheLayoutsOfTheKeymap) {
  struct Case {
    const char* layout;
    uint32_t group;  // the active layout
    uint32_t key;
    int vk;
  } cases[] = {
      {"us", 0, KEY_Y, 'Y'},     {"de", 0, KEY_Y, 'Z'},  // the German layout swaps Y and Z
      {"us", 0, KEY_1, '1'},     {"us", 0, KEY_ESC, 0x1B},
      {"us,ru", 1, KEY_Q, 'Q'},  // Cyrillic: the first layout's letter
      {"us", 0, KEY_F5, 0x74},
  };
  for (const Case& c : cases) {
    Keys keys;
    ASSERT_TRUE(keys.ok());
    xkb_keymap* km = keymap(keys, c.layout);
    if (!km) GTEST_SKIP() << "no XKB data for layout " << c.layout << " (xkb-data)";
    keys.set_keymap(km);
    keys.set_modifiers(0, 0, 0, c.group);
    EXPECT_EQ(keys.press(c.key), c.vk) << c.layout << " key " << c.key;
    EXPECT_EQ(keys.release(c.key), c.vk) << c.layout << " key " << c.key;
  }
}

TEST(WaylandKeys, AKeyHeldWhileANewKeymapArrivesIsReleasedAsItWentDown) {
  Keys keys;
  xkb_keymap* us = keymap(keys, "us");
  xkb_keymap* de = keymap(keys, "de");
  if (!us || !de) GTEST_SKIP() << "no XKB data (xkb-data)";
  EXPECT_EQ(keys.press(KEY_Y), std::nullopt) << "a press before any keymap";
  keys.set_keymap(us);
  EXPECT_EQ(keys.press(KEY_Y), 'Y');
  keys.set_keymap(de);  // while Y is down
  EXPECT_EQ(keys.release(KEY_Y), 'Y') << "the release must match the press";
  EXPECT_EQ(keys.release(KEY_Y), std::nullopt) << "released once";
  EXPECT_EQ(keys.press(KEY_Y), 'Z') << "the next press is in the new keymap";
  EXPECT_EQ(keys.release(KEY_Y), 'Z');
}

TEST(WaylandKeys, AKeymapThatCannotBeReadKeepsTheLastAndKeysBeforeTheFocusAreNotOurs) {
  Keys keys;
  xkb_keymap* us = keymap(keys, "us");
  if (!us) GTEST_SKIP() << "no XKB data (xkb-data)";
  keys.set_keymap(us);
  const char junk[] = "xkb_keymap { not a keymap";
  EXPECT_FALSE(keys.set_keymap(junk, sizeof junk));
  EXPECT_EQ(keys.press(KEY_A), 'A');
  keys.forget_held();  // the focus went and came back with A still down
  EXPECT_EQ(keys.release(KEY_A), std::nullopt);
}

}  // namespace
