// KWF main loop: the logic timer and the one event queue, one logic tick per timer event,
// a frame only when a tick has run and the queue is empty, the built-in event handler
// (ticks, display and platform events here; input events go to kwf/input), the queued
// call and the stop/start of the logic timer around blocking work.
// Depends on Allegro 5 only; kwf/kwf.h includes it, so one include still gives a screen
// everything it polls.
#pragma once

#include <allegro5/allegro.h>

typedef void (*KWF_PROC)(void *data);
typedef void (*KWF_EVENT_PROC)(ALLEGRO_EVENT *event, void *data);

extern ALLEGRO_TIMER *kwf_timer;        // the logic timer, started by kwf_run
extern ALLEGRO_EVENT_QUEUE *kwf_queue;  // the one event queue

extern KWF_PROC kwf_logic_proc;         // once per tick
extern KWF_PROC kwf_render_proc;        // once per drawn frame
extern void *kwf_user_data;             // handed to both callbacks and to menu callbacks

extern bool kwf_need_redraw;     // a tick ran since the last presented frame
extern int kwf_halted;           // 0 drawing, 1 halt requested, 2 halt acknowledged
extern KWF_EVENT_PROC kwf_event_handler_proc;  // replaces kwf_event_handler when set
extern void (*kwf_queued_call_proc)(void *data);
extern void *kwf_queued_call_data;

// How long the last frame drawn by kwf_render took, its presentation included.
extern double kwf_last_frame_seconds;

// Makes the logic timer (one tick every 1 / ticks_per_second seconds, not started) and
// the event queue. On failure prints "Failed to create timer!" or "Failed to create event
// queue!", keeps neither and returns false. kwf_destroy_loop frees both.
bool kwf_create_loop(double ticks_per_second);
// Destroys the timer and the queue (nothing when absent) and forgets them.
void kwf_destroy_loop(void);

// Main loop: one logic tick per timer event, a frame when a tick ran and the queue is
// empty, until kwf_quit is set. Leftover events are dropped on the way out.
void kwf_run(void);

// Stop and restart the logic timer around a call that blocks (a song start, a network
// call, a dialog), so that no backlog of ticks builds up. Nothing without a timer.
void kwf_stop_logic_timer(void);
void kwf_start_logic_timer(void);

// Handles every event already queued without waiting; with discard true they are dropped.
void kwf_process_events(bool discard);

// The built-in event handler: runs a logic tick on timer events, reacts to display and
// platform events and hands input events to kwf_handle_input_event. Safe to feed
// made-up events.
void kwf_event_handler(ALLEGRO_EVENT *event);

// Installs (or with null removes) a handler that replaces kwf_event_handler completely.
void kwf_set_event_handler(KWF_EVENT_PROC proc);

// Draws one frame; with flip true also presents it and clears kwf_need_redraw.
void kwf_render(bool flip);

// Runs proc(data) once, before the loop next waits; false (nothing changed) when a
// call is already pending.
bool kwf_queue_call(KWF_PROC proc, void *data);
