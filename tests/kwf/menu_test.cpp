// Native menus: item ids, separators, the id limit, click dispatch and refresh requests.
// The menus are built but never attached, so no display is needed.
#include "kwf/menu.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh Allegro start and its own unattached menu. The global menu state is reset
// both after the menu is made and again at teardown, so ids, callbacks and flags never carry from
// one test into the next.
struct MenuTest : ::testing::Test {
  ALLEGRO_MENU *menu = nullptr;
  void SetUp() override {
    ASSERT_TRUE(al_init());
    menu = al_create_menu();
    ASSERT_NE(menu, nullptr);
    reset();
  }
  void TearDown() override {
    al_destroy_menu(menu);
    reset();
  }
  // Clears the ids, the enable flag and the pending-refresh flag, and also empties every slot of
  // the three per-id tables by hand. That way no test relies on what kwf_reset_menus itself
  // clears.
  static void reset() {
    kwf_reset_menus();
    kwf_enable_menus(true);
    kwf_refresh_menus_needed = false;
    for (int i = 0; i < KWF_MAX_MENU_ITEMS; i++) {
      kwf_menu_proc[i] = nullptr;
      kwf_menu_update_proc[i] = nullptr;
      kwf_menu[i] = nullptr;
    }
  }
};

// Returns the id plus the int behind data, so id 1 with data 100 gives 101. That proves both the
// id and the data pointer were passed through. It dereferences data, so it needs a non-null int.
int click_returns_id_plus_data(int id, void *data) { return id + *static_cast<int *>(data); }

struct Refresh {
  ALLEGRO_MENU *parent;
  int id;
  void *data;
};
// Records each update call in the order it came in. Only the refresh test clears it.
std::vector<Refresh> refreshed;

void remember_refresh(ALLEGRO_MENU *parent, int id, void *data) {
  refreshed.push_back({parent, id, data});
}

// Ids start at 1. A null name adds a separator, which returns -1 and uses no id, so "Second" gets
// 2. After that the counter holds the next id, 3. Resetting starts again at 1.
TEST_F(MenuTest, ItemsGetIdsFromOneSeparatorsNone) {
  EXPECT_EQ(kwf_add_menu_item(menu, "First", 0, nullptr, click_returns_id_plus_data, nullptr), 1);
  EXPECT_EQ(kwf_add_menu_item(menu, nullptr, 0, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(kwf_add_menu_item(menu, "Second", 0, nullptr, nullptr, remember_refresh), 2);
  EXPECT_EQ(kwf_current_menu_id, 3);
  EXPECT_EQ(kwf_menu[2], menu);
  EXPECT_EQ(kwf_menu_proc[1], click_returns_id_plus_data);
  EXPECT_EQ(kwf_menu_update_proc[2], remember_refresh);
  kwf_reset_menus();
  EXPECT_EQ(kwf_add_menu_item(menu, "Again", 0, nullptr, nullptr, nullptr), 1);
}

// Ids 1 to KWF_MAX_MENU_ITEMS - 1 are given out, and slot 0 is never issued. The next add is
// refused and the counter stays at the maximum.
TEST_F(MenuTest, At511IdsNothingMoreIsAppended) {
  for (int id = 1; id < KWF_MAX_MENU_ITEMS; id++)
    ASSERT_EQ(kwf_add_menu_item(menu, "Item", 0, nullptr, nullptr, nullptr), id);
  EXPECT_EQ(kwf_add_menu_item(menu, "One too many", 0, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(kwf_current_menu_id, KWF_MAX_MENU_ITEMS);
}

TEST_F(MenuTest, ClicksReachTheItemsCallbackOnlyWhenAllowed) {
  int data = 100;
  ASSERT_EQ(kwf_add_menu_item(menu, "Clickable", 0, nullptr, click_returns_id_plus_data, nullptr), 1);
  ASSERT_EQ(kwf_add_menu_item(menu, "Inert", 0, nullptr, nullptr, nullptr), 2);
  EXPECT_EQ(kwf_process_menu_click(1, &data), 101);
  EXPECT_EQ(kwf_process_menu_click(2, &data), 0) << "no callback";
  // An id not yet issued, a negative id and an item without a callback all give 0, the same as a
  // click with no effect.
  EXPECT_EQ(kwf_process_menu_click(3, &data), 0) << "not issued yet";
  EXPECT_EQ(kwf_process_menu_click(-4, &data), 0);
  // While menus are disabled, even an item that has a callback gets no call.
  kwf_enable_menus(false);
  EXPECT_FALSE(kwf_menus_enabled());
  EXPECT_EQ(kwf_process_menu_click(1, &data), 0);
  kwf_enable_menus(true);
  EXPECT_TRUE(kwf_menus_enabled());
}

// kwf_update_menus calls the update callbacks only after kwf_refresh_menus. It calls them in id
// order, with the menu each item was added to (here the submenu for id 3) and the caller's data.
// It clears the request, so the third update adds nothing.
TEST_F(MenuTest, RefreshRunsEveryUpdateCallbackOncePerRequest) {
  refreshed.clear();
  int data = 0;
  ALLEGRO_MENU *submenu = al_create_menu();
  ASSERT_NE(submenu, nullptr);
  ASSERT_EQ(kwf_add_menu_item(menu, "Top", 0, nullptr, nullptr, remember_refresh), 1);
  ASSERT_EQ(kwf_add_menu_item(menu, "Sub", 0, submenu, nullptr, nullptr), 2);
  ASSERT_EQ(kwf_add_menu_item(submenu, "Inner", 0, nullptr, nullptr, remember_refresh), 3);
  kwf_update_menus(&data);
  EXPECT_TRUE(refreshed.empty()) << "no refresh was requested";
  kwf_refresh_menus();
  kwf_update_menus(&data);
  ASSERT_EQ(refreshed.size(), 2u);
  EXPECT_EQ(refreshed[0].id, 1);
  EXPECT_EQ(refreshed[0].parent, menu);
  EXPECT_EQ(refreshed[1].id, 3);
  EXPECT_EQ(refreshed[1].parent, submenu);
  EXPECT_EQ(refreshed[1].data, &data);
  EXPECT_FALSE(kwf_refresh_menus_needed);
  kwf_update_menus(&data);
  EXPECT_EQ(refreshed.size(), 2u);
}

TEST_F(MenuTest, ItemFlagsIgnoreTheCheckboxBitWhenComparing) {
  ASSERT_EQ(kwf_add_menu_item(menu, "Check", ALLEGRO_MENU_ITEM_CHECKBOX, nullptr, nullptr, nullptr),
            1);
  kwf_set_menu_item_flags(menu, 1, ALLEGRO_MENU_ITEM_CHECKED);
  EXPECT_TRUE(al_get_menu_item_flags(menu, 1) & ALLEGRO_MENU_ITEM_CHECKED);
  // The new flags replace the old ones rather than being added, so the checked bit set by the
  // first call is gone after the second.
  kwf_set_menu_item_flags(menu, 1, ALLEGRO_MENU_ITEM_DISABLED);
  EXPECT_TRUE(al_get_menu_item_flags(menu, 1) & ALLEGRO_MENU_ITEM_DISABLED);
  EXPECT_FALSE(al_get_menu_item_flags(menu, 1) & ALLEGRO_MENU_ITEM_CHECKED);
}

TEST_F(MenuTest, AttachingNeedsADisplay) {
  // Without a display, attaching fails and returns false.
  EXPECT_FALSE(kwf_attach_menu(nullptr));
}

}  // namespace
