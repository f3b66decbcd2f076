// The main loop on a real display: one logic tick per timer event, a frame only after a
// tick and only once the queue is empty, the queued call, and the orderly end on quit.
#include <string>

#include <allegro5/allegro.h>
#include <gtest/gtest.h>

#include "kwf/kwf.h"
#include "tests/support/kwf_session.h"

namespace {

constexpr int GAME_FLAGS = 335;
constexpr int TICKS_TO_RUN = 24;

// What the callbacks saw, in order: 'L' for a logic tick, 'R' for a drawn frame,
// 'C' for the queued call.
std::string trace;
int ticks;

void logic(void *) {
  trace += 'L';
  ticks++;
  // One slow tick: the timer keeps running, so several tick events pile up meanwhile.
  if (ticks == 3) al_rest(0.12);
  if (ticks == TICKS_TO_RUN) kwf_exit();
}

void render(void *) { trace += 'R'; }

void queued(void *data) { trace += *static_cast<char *>(data); }

TEST(KwfLoopTest, TicksRunBackToBackAndFramesFollowTicks) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  trace.clear();
  ticks = 0;
  kwf_logic_proc = logic;
  kwf_render_proc = render;
  static char call_mark = 'C';
  ASSERT_TRUE(kwf_queue_call(queued, &call_mark));
  EXPECT_FALSE(kwf_queue_call(queued, &call_mark)) << "one pending call at a time";

  kwf_run();

  EXPECT_TRUE(kwf_quit);
  EXPECT_EQ(ticks, TICKS_TO_RUN) << trace;
  EXPECT_EQ(trace.front(), 'C') << "the queued call runs before the first event";
  EXPECT_EQ(kwf_queued_call_proc, nullptr);
  EXPECT_EQ(trace.find("RR"), std::string::npos) << "a frame only after a tick: " << trace;
  EXPECT_NE(trace.find("LLL"), std::string::npos)
      << "ticks queued behind the slow one run with no frame between: " << trace;
  EXPECT_NE(trace.find('R'), std::string::npos) << trace;
  EXPECT_FALSE(al_get_timer_started(kwf_timer));
  EXPECT_TRUE(al_is_event_queue_empty(kwf_queue)) << "leftover events are dropped on the way out";
  EXPECT_DOUBLE_EQ(al_get_timer_speed(kwf_timer), 1.0 / 60);
  kwf_logic_proc = nullptr;
  kwf_render_proc = nullptr;
}

// The game clock follows the wall clock: the loop runs the logic 60 times a second, never
// ahead of real time, and a slow tick is made up for rather than lost.
double last_tick_time;
constexpr int PACED_TICKS = 90;

void paced_logic(void *) {
  last_tick_time = al_get_time();
  if (++ticks == PACED_TICKS) kwf_exit();
}

TEST(KwfLoopTest, KeepsSixtyTicksPerSecondOfWallTime) {
  REQUIRE_TEST_DISPLAY();
  KWF_SESSION session("", GAME_FLAGS);
  ASSERT_TRUE(session.started);
  ticks = 0;
  kwf_logic_proc = paced_logic;
  kwf_render_proc = render;
  double start_time = al_get_time();
  kwf_run();
  kwf_logic_proc = nullptr;
  kwf_render_proc = nullptr;

  // The 90th tick is due 1.5 s after the timer starts; a loop that ran its ticks as fast
  // as it could would be done in milliseconds. The timer's own thread may bunch events
  // on a loaded machine, so both sides get room that no such fault could hide in.
  double elapsed = last_tick_time - start_time;
  EXPECT_GE(elapsed, PACED_TICKS / 60.0 * 0.8);
  EXPECT_LE(elapsed, PACED_TICKS / 60.0 + 1.0);
}

TEST(KwfLoopTest, StateStackHoldsSixteen) {
  KWF_SESSION session("", KWF_HEADLESS);
  ASSERT_TRUE(session.started);
  ALLEGRO_BITMAP *target = al_get_target_bitmap();
  for (int i = 0; i < KWF_MAX_STATES; i++) ASSERT_TRUE(kwf_push_state(ALLEGRO_STATE_TARGET_BITMAP)) << i;
  EXPECT_FALSE(kwf_push_state(ALLEGRO_STATE_TARGET_BITMAP));
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *scratch = al_create_bitmap(4, 4);
  al_set_target_bitmap(scratch);
  for (int i = 0; i < KWF_MAX_STATES; i++) ASSERT_TRUE(kwf_pop_state()) << i;
  EXPECT_FALSE(kwf_pop_state());
  EXPECT_EQ(al_get_target_bitmap(), target) << "the oldest saved state is back";
  al_destroy_bitmap(scratch);
}

}  // namespace
