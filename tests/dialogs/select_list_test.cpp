#include "dialogs/select_list.h"

#include <cstdio>
#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace kw::testing {
namespace {

// A list of n entries labelled "E00", "E01", ... (6 pixels each in the code
// font), with the storage for its labels.
struct TestList {
  explicit TestList(int n) {
    for (int i = 0; i < n; ++i) {
      char label[16];
      snprintf(label, sizeof label, "E%02d", i);
      labels.push_back(label);
    }
    for (int i = 0; i < n; ++i) {
      items.push_back(ListItem{labels[i].c_str(), 0, static_cast<uint16_t>(100 + i)});
    }
    items.push_back(ListItem{nullptr, 0, 0});
  }
  std::vector<std::string> labels;
  std::vector<ListItem> items;
};

class SelectListTest : public DialogTest {
 protected:
  // The rows of a titled "E.." list at (3, 1) with 8-pixel fonts: client
  // x 6..15, byte columns from 2.
  static std::vector<std::string> ListRows(const Screen& s, int rows) {
    return Rows(s.data(), 2, 1, rows, 6, 15);
  }
  // What those rows show when `top` is the first visible entry and `row` the
  // highlighted row.
  static std::vector<std::string> Expected(int top, int row, int rows) {
    std::vector<std::string> out;
    for (int k = 0; k < rows; ++k) {
      char label[16];
      snprintf(label, sizeof label, "%sE%02d", k == row ? "*" : "", top + k);
      out.push_back(label);
    }
    return out;
  }
};

struct MoveCase {
  int n;
  int16_t initial;
  const char* script;
  int16_t result;
  int top;  // first visible entry at the last key
  int row;  // highlighted row at the last key
};

TEST_F(SelectListTest, PagesScrollingAndWrapping) {
  const MoveCase cases[] = {
      {25, 3, "{Enter}", 3, 0, 3},
      {25, 22, "{F10}", 22, 5, 17},  // the page from 20 would run past the end
      {45, 21, "{Enter}", 21, 20, 1},
      {25, 0, "{Up}{Enter}", 24, 5, 19},              // wrap to the end
      {25, 24, "{Down}{Enter}", 0, 0, 0},             // wrap to the start
      {25, 19, "{Down}{Enter}", 20, 1, 19},           // scroll by one
      {45, 20, "{Up}{Enter}", 19, 19, 0},             // scroll back by one
      {25, 2, "{Left}{Left}{Enter}", 0, 0, 0},
      {25, 2, "{Right}{Down}{Enter}", 4, 0, 4},
      {3, 0, "{Right}{Right}{Right}{Enter}", 0, 0, 0},
      {3, 0, "{Left}{Enter}", 2, 0, 2},
      {25, 7, "x{Space}{Del}{Enter}", 7, 0, 7},  // keys without a meaning
      {25, 7, "{Esc}", -1, 0, 7},
      {25, 7, "{F9}", -1, 0, 7},
      {25, 7, "{Menu}", -1, 0, 7},
      {25, 30, "{Enter}", 0, 0, 0},  // an initial position outside the list
      {25, -1, "{Enter}", 0, 0, 0},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " entries, initial " << c.initial << ", "
                                      << c.script);
    watch_.screens.clear();
    TestList list(c.n);
    host_.PushKeys(c.script);
    EXPECT_EQ(RunList(3, 1, "L", list.items.data(), c.initial), c.result);
    ASSERT_FALSE(watch_.screens.empty());
    int rows = c.n < 20 ? c.n : 20;
    EXPECT_EQ(ListRows(watch_.screens.back(), rows), Expected(c.top, c.row, rows));
  }
}

TEST_F(SelectListTest, HighlightMovesAndScrollsStepByStep) {
  TestList list(22);
  host_.PushKeys("{Down}{Down}{Down}{Up}{Enter}");
  EXPECT_EQ(RunList(3, 1, "L", list.items.data(), 18), 20);
  ASSERT_EQ(watch_.screens.size(), 5u);
  EXPECT_EQ(ListRows(watch_.screens[0], 20), Expected(0, 18, 20));
  EXPECT_EQ(ListRows(watch_.screens[1], 20), Expected(0, 19, 20));
  EXPECT_EQ(ListRows(watch_.screens[2], 20), Expected(1, 19, 20));
  EXPECT_EQ(ListRows(watch_.screens[3], 20), Expected(2, 19, 20));
  EXPECT_EQ(ListRows(watch_.screens[4], 20), Expected(2, 18, 20));
}

// Positions are 16-bit: a list counts at most 32767 entries, so that every
// entry it reaches has a position, and the entries past them are never
// reached.
TEST_F(SelectListTest, ListsCountAtMost32767Entries) {
  TestList list(0x8001);
  struct Case {
    int16_t initial;
    const char* script;
    int16_t result;
  } cases[] = {
      {0, "{Up}{Enter}", 0x7FFE},  // the wrap goes to the last entry counted
      {0x7FFE, "{Down}{Enter}", 0},
      {0x7FFE, "{F10}", 0x7FFE},
      {0x7FFF, "{Enter}", 0},  // outside the list: it opens on the first entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.initial << " " << c.script);
    host_.PushKeys(c.script);
    EXPECT_EQ(RunList(3, 1, "L", list.items.data(), c.initial), c.result);
  }
}

TEST(HotkeyMatchesTest, FoldsOnlyLettersBelow256) {
  struct Case {
    KeyCode hotkey, key;
    int16_t match;
  } cases[] = {
      {'c', 'c', 1},       {'c', 'C', 1},       {'C', 'c', 1},         {'y', 'Y', 1},
      {'c', 'd', 0},       {'@', '`', 0},       {'[', '{', 0},         {0xE0, 0xC0, 0},
      {0x5300, 0x53, 0},   {0x53, 0x5300, 0},   {0x5300, 0x5300, 1},   {0x163, 0x143, 0},
      {0x4400, 0x4400, 1}, {0x4400, 'D', 0},    {'1', '1', 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HotkeyMatches(c.hotkey, c.key), c.match) << std::hex << c.hotkey << " " << c.key;
  }
}

TEST_F(SelectListTest, HotkeysChooseAtOnce) {
  const ListItem items[] = {
      {"aa", 0, 0},     {"cc", 'c', 1}, {"dd", 0x5300, 2}, {"ss", 'S', 3},
      {"x1", 'x', 4},   {"x2", 'X', 5}, {"nn", 0, 6},      {nullptr, 0, 0},
  };
  const ListItem only_s[] = {{"aa", 0, 0}, {"ss", 'S', 1}, {nullptr, 0, 0}};
  const ListItem only_del[] = {{"aa", 0, 0}, {"dd", 0x5300, 1}, {nullptr, 0, 0}};
  struct Case {
    const ListItem* items;
    int16_t initial;
    const char* script;
    int16_t result;
  } cases[] = {
      {items, 0, "c", 1},
      {items, 6, "C", 1},
      {items, 0, "{Del}", 2},
      {items, 0, "S", 3},
      {items, 0, "s", 3},
      {items, 3, "X", 4},  // the first of two entries with the same hotkey
      {items, 0, "x", 4},
      {only_s, 0, "{Del}{Enter}", 0},
      {only_del, 0, "S{0x0053}s{Enter}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    host_.PushKeys(c.script);
    EXPECT_EQ(RunList(3, 1, nullptr, c.items, c.initial), c.result);
  }
  // A key read as 0 (Ctrl-Break leaves AX = 0) picks no entry, although the
  // entries without a hotkey hold 0.
  watch_.raw_keys = {0x0000};
  host_.PushKeys("{Enter}");
  EXPECT_EQ(RunList(3, 1, nullptr, items, 6), 6);
}

struct SizeCase {
  const char* name;
  int menu_height, title_height;
  bool titled;
  int n;
  int h;     // byte columns of the window
  int rows;  // rows of entries shown
};

TEST_F(SelectListTest, WindowSizes) {
  const SizeCase cases[] = {
      {"Titled3", 1, 1, true, 3, 5, 3},
      {"Titled30", 1, 1, true, 30, 22, 20},
      {"Untitled3", 1, 1, false, 3, 3, 3},
      {"Titled3At16", 2, 2, true, 3, 9, 3},
      {"TallTitleTwoEntries", 1, 2, true, 2, 4, 1},  // one row, scrolling
      // A one-entry list under a taller title grows to show its row.
      {"TallTitleOneEntry", 1, 2, true, 1, 4, 1},
      // 20 rows of 16 pixels cannot fit: the window ends at the display's
      // bottom and shows 13 rows.
      {"Titled20At16", 2, 2, true, 20, 29, 13},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseFonts(c.menu_height, c.title_height);
    FillBackdrop();
    watch_.screens.clear();
    TestList list(c.n);
    host_.PushKeys("{Up}{Enter}");
    EXPECT_EQ(RunList(3, 1, c.titled ? "L" : nullptr, list.items.data(), 0), c.n - 1);
    ASSERT_EQ(watch_.screens.size(), 2u);
    EXPECT_EQ(Covered(watch_.screens[0].data()), (Area{3, 3 + 6 + 9, 1, 1 + c.h}));
    // The last entry, highlighted after the wrap, sits on the last row.
    int left = c.titled ? 6 : 3;
    int top = c.titled ? 1 + c.title_height : 1;
    std::vector<std::string> rows =
        Rows(watch_.screens[1].data(), top, c.menu_height, c.rows, left, 3 + 15 - (c.titled ? 3 : 0));
    char last[16];
    snprintf(last, sizeof last, "*E%02d", c.n - 1);
    EXPECT_EQ(rows.back(), last);
    EXPECT_EQ(Covered(vram()), Area{});
  }
}

// A list placed off the display is moved onto it: its corner at most at the
// last pixel and byte column, the window cut at the display's edges. An
// untitled list of three is 15 pixels by 3 byte columns; one cut to fewer
// rows shows those and scrolls, one with no row left is cancelled at once.
TEST_F(SelectListTest, PlacesOffTheDisplayAreMovedOntoIt) {
  struct Case {
    int16_t x, y;
    int16_t result;  // after {Up}{Enter} from entry 1
    Area covered;    // while the key is awaited
  } cases[] = {
      {-5, -3, 0, {0, 15, 0, 3}},
      {3, 27, 0, {3, 18, 27, 30}},
      {3, 28, 0, {3, 18, 28, 30}},    // one row
      {3, 29, 0, {3, 18, 29, 30}},
      {3, 30, 0, {3, 18, 29, 30}},    // below the display: on its last byte column
      {3, 40, 0, {3, 18, 29, 30}},
      {120, 1, 0, {120, 128, 1, 4}},  // cut at the right
      {127, 1, 0, {127, 128, 1, 4}},
      {128, 1, 0, {127, 128, 1, 4}},
      {200, 1, 0, {127, 128, 1, 4}},
  };
  TestList list(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    FillBackdrop();
    watch_.screens.clear();
    host_.PushKeys("{Up}{Enter}");
    EXPECT_EQ(RunList(c.x, c.y, nullptr, list.items.data(), 1), c.result);
    ASSERT_FALSE(watch_.screens.empty());
    EXPECT_EQ(Covered(watch_.screens[0].data()), c.covered);
    EXPECT_EQ(Covered(vram()), Area{});
  }
}

// A titled list on the display's last byte column has only its title row:
// with no row for an entry it is cancelled at once, whatever entry it would
// have opened on, and the display is put back.
TEST_F(SelectListTest, ListWithNoRowLeftIsCancelledWithoutAKey) {
  TestList list(3);
  for (int16_t initial : {0, 1, 2}) {
    SCOPED_TRACE(initial);
    FillBackdrop();
    watch_.screens.clear();
    EXPECT_EQ(RunList(3, 29, "L", list.items.data(), initial), -1);
    EXPECT_TRUE(watch_.screens.empty());  // no key was read
    EXPECT_EQ(Covered(vram()), Area{});
  }
}

TEST_F(SelectListTest, WidestLabelOrTitleSetsTheWidth) {
  const ListItem items[] = {{"ab", 0, 0}, {"abcdef", 0, 1}, {nullptr, 0, 0}};
  struct Case {
    const char* title;
    int w;
  } cases[] = {{nullptr, 12 + 9}, {"abc", 12 + 9}, {"abcdefghij", 20 + 9}};
  for (const Case& c : cases) {
    FillBackdrop();
    watch_.screens.clear();
    host_.PushKeys("{Enter}");
    EXPECT_EQ(RunList(3, 1, c.title, items, 1), 1);
    ASSERT_EQ(watch_.screens.size(), 1u);
    EXPECT_EQ(Covered(watch_.screens[0].data()).x1, 3 + c.w) << (c.title ? c.title : "none");
  }
}

TEST_F(SelectListTest, EmptyListReturnsAtOnce) {
  const ListItem empty[] = {{nullptr, 0, 0}};
  FillBackdrop();
  EXPECT_EQ(RunList(3, 1, "L", empty, 0), -1);
  EXPECT_TRUE(watch_.screens.empty());  // no key was read
  EXPECT_EQ(Covered(vram()), Area{});
}

TEST_F(SelectListTest, PutsTheScreenBackByteForByte) {
  for (int i = 0; i < kVideoBytes; ++i) vram()[i] = static_cast<uint8_t>(i * 7 + 3);
  Screen before;
  std::memcpy(before.data(), vram(), kVideoBytes);
  TestList list(30);
  host_.PushKeys("{Down}{Up}{Up}{Enter}");
  EXPECT_EQ(RunList(3, 1, "L", list.items.data(), 0), 29);
  Screen after;
  std::memcpy(after.data(), vram(), kVideoBytes);
  EXPECT_EQ(after, before);
}

TEST_F(SelectListTest, AskYesNo) {
  struct Case {
    int16_t def;
    const char* script;
    int16_t answer;
  } cases[] = {
      {0, "y", 1},          {0, "Y", 1},   {0, "{Down}{Enter}", 1}, {1, "{Enter}", 1},
      {1, "{F10}", 1},      {0, "{Enter}", 0}, {1, "n", 0},        {1, "N", 0},
      {1, "{Up}{Enter}", 0}, {1, "{Esc}", 0}, {1, "{F9}", 0},      {0, "{Menu}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    watch_.screens.clear();
    host_.PushKeys(c.script);
    EXPECT_EQ(AskYesNo("Quit?", c.def), c.answer);
    ASSERT_FALSE(watch_.screens.empty());
    // " No  " and " Yes " are 10 pixels wide and so is "Quit?": w = 19,
    // client x 6..19, rows in byte columns 2 and 3.
    std::vector<std::string> rows = Rows(watch_.screens[0].data(), 2, 1, 2, 6, 19);
    if (c.def == 1) {
      EXPECT_EQ(rows, (std::vector<std::string>{" No  ", "* Yes "}));
    } else {
      EXPECT_EQ(rows, (std::vector<std::string>{"* No  ", " Yes "}));
    }
    EXPECT_EQ(ReadCodeText(watch_.screens[0].data(), 1, 7, 17), "Quit?");
  }
}

TEST(YesNoItemsTest, Entries) {
  EXPECT_STREQ(YesNoItems[0].Label, " No  ");
  EXPECT_EQ(YesNoItems[0].Hotkey, 'n');
  EXPECT_EQ(YesNoItems[0].Value, 0);
  EXPECT_STREQ(YesNoItems[1].Label, " Yes ");
  EXPECT_EQ(YesNoItems[1].Hotkey, 'y');
  EXPECT_EQ(YesNoItems[1].Value, 1);
  EXPECT_EQ(YesNoItems[2].Label, nullptr);
}

}  // namespace
}  // namespace kw::testing
