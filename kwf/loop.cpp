// KWF main loop: the timer and queue, the tick and frame accounting, the built-in event
// handler's ticks and display and platform events, the queued call.
// Depends on Allegro 5 (native dialog add-on for menu clicks) and the framework's
// settings and display (kwf/kwf), input tables, view, resource, atlas, menu, music and
// platform modules.
#include "kwf/loop.h"

#include <cstdio>

#include <allegro5/allegro_native_dialog.h>  // ALLEGRO_EVENT_MENU_CLICK

#include "kwf/android.h"
#include "kwf/atlas.h"
#include "kwf/input.h"
#include "kwf/kwf.h"
#include "kwf/menu.h"
#include "kwf/music.h"
#include "kwf/resource.h"
#include "kwf/view.h"

ALLEGRO_TIMER *kwf_timer;
ALLEGRO_EVENT_QUEUE *kwf_queue;
KWF_PROC kwf_logic_proc;
KWF_PROC kwf_render_proc;
void *kwf_user_data;
bool kwf_need_redraw;
int kwf_halted;
KWF_EVENT_PROC kwf_event_handler_proc;
void (*kwf_queued_call_proc)(void *data);
void *kwf_queued_call_data;
double kwf_last_frame_seconds;

namespace {

void dispatch_event(ALLEGRO_EVENT *event) {
  if (kwf_event_handler_proc)
    kwf_event_handler_proc(event, kwf_user_data);
  else
    kwf_event_handler(event);
}

void handle_tick() {
  kwf_android_support_helper();
  kwf_update_menus(kwf_user_data);
  if (kwf_default_view) kwf_select_input_view(kwf_default_view);
  if (kwf_logic_proc) kwf_logic_proc(kwf_user_data);
  kwf_need_redraw = true;
}

void handle_resize(ALLEGRO_DISPLAY *display) {
  al_acknowledge_resize(display);
  handle_view_resize();
  kwf_store_display_size();
}

void handle_halt() {
  kwf_stop_logic_timer();
  kwf_unload_atlases();
  kwf_unload_resources();
  kwf_halted = 1;
  kwf_pause_music();  // does nothing without music
  // Only the settings are saved here: the platform may end the process while drawing
  // is halted.
  kwf_save_config();
}

void handle_resume() {
  if (kwf_display) al_acknowledge_drawing_resume(kwf_display);
  kwf_halted = 0;
  kwf_reload_resources();
  kwf_rebuild_atlases();
  kwf_resume_music();  // does nothing without music
  if (kwf_display && kwf_get_current_view()) kwf_set_clipping_rectangle(0, 0, 0, 0);
  kwf_start_logic_timer();
}

bool from_our_display(const ALLEGRO_EVENT &event) {
  return kwf_display && event.display.source == kwf_display;
}

}  // namespace

bool kwf_create_loop(double ticks_per_second) {
  kwf_destroy_loop();
  if (!(ticks_per_second > 0) || !(kwf_timer = al_create_timer(1.0 / ticks_per_second))) {
    std::printf("Failed to create timer!\n");
    return false;
  }
  if (!(kwf_queue = al_create_event_queue())) {
    kwf_destroy_loop();
    std::printf("Failed to create event queue!\n");
    return false;
  }
  return true;
}

void kwf_destroy_loop(void) {
  if (kwf_timer) al_destroy_timer(kwf_timer);
  kwf_timer = nullptr;
  if (kwf_queue) al_destroy_event_queue(kwf_queue);
  kwf_queue = nullptr;
}

void kwf_run(void) {
  if (!kwf_queue || !kwf_timer) return;
  al_start_timer(kwf_timer);
  while (!kwf_quit) {
    if (kwf_queued_call_proc) {
      kwf_queued_call_proc(kwf_queued_call_data);
      kwf_queued_call_proc = nullptr;
      kwf_queued_call_data = nullptr;
    }
    ALLEGRO_EVENT event;
    al_wait_for_event(kwf_queue, &event);
    dispatch_event(&event);
    // Ticks that queued up while the machine was busy run back to back: a frame is
    // drawn only once the queue has been emptied.
    if (kwf_need_redraw && al_is_event_queue_empty(kwf_queue)) kwf_render(true);
    if (kwf_halted == 1) {
      if (kwf_display) al_acknowledge_drawing_halt(kwf_display);
      kwf_halted = 2;
    }
  }
  al_stop_timer(kwf_timer);
  al_flush_event_queue(kwf_queue);
}

void kwf_stop_logic_timer(void) {
  if (kwf_timer) al_stop_timer(kwf_timer);
}

void kwf_start_logic_timer(void) {
  if (kwf_timer) al_start_timer(kwf_timer);
}

void kwf_process_events(bool discard) {
  if (!kwf_queue) return;
  ALLEGRO_EVENT event;
  while (al_get_next_event(kwf_queue, &event)) {
    if (!discard) dispatch_event(&event);
  }
}

void kwf_event_handler(ALLEGRO_EVENT *event) {
  if (!event) return;
  switch (event->type) {
    case ALLEGRO_EVENT_TIMER:
      handle_tick();
      break;
    case ALLEGRO_EVENT_DISPLAY_RESIZE:
      if (from_our_display(*event)) handle_resize(kwf_display);
      break;
    case ALLEGRO_EVENT_DISPLAY_CLOSE:
      if (from_our_display(*event)) kwf_exit();
      break;
    case ALLEGRO_EVENT_DISPLAY_FOUND:
      kwf_unload_atlases();
      kwf_unload_resources();
      kwf_reload_resources();
      kwf_rebuild_atlases();
      break;
    case ALLEGRO_EVENT_DISPLAY_HALT_DRAWING:
      handle_halt();
      break;
    case ALLEGRO_EVENT_DISPLAY_RESUME_DRAWING:
      handle_resume();
      break;
    case ALLEGRO_EVENT_MENU_CLICK:
      kwf_process_menu_click(static_cast<int>(event->user.data1), kwf_user_data);
      break;
    default:
      kwf_handle_input_event(event);
      break;
  }
}

void kwf_set_event_handler(KWF_EVENT_PROC proc) { kwf_event_handler_proc = proc; }

void kwf_render(bool flip) {
  if (kwf_display && kwf_halted == 0) {
    double started = al_get_time();
    if (kwf_option[0] == 1) {
      // Letterbox bars are outside every view; clear them as well.
      al_set_clipping_rectangle(0, 0, al_get_display_width(kwf_display), al_get_display_height(kwf_display));
      al_clear_to_color(kwf_color_black);
      if (kwf_get_current_view()) kwf_select_view(kwf_get_current_view());
    }
    al_use_transform(&kwf_current_transform);
    if (kwf_render_proc) kwf_render_proc(kwf_user_data);
    if (flip) al_flip_display();
    kwf_last_frame_seconds = al_get_time() - started;
  }
  if (flip) kwf_need_redraw = false;
}

bool kwf_queue_call(KWF_PROC proc, void *data) {
  if (kwf_queued_call_proc) return false;
  kwf_queued_call_proc = proc;
  kwf_queued_call_data = data;
  return true;
}
