// Text entry: turns the framework's typed-key buffer into an edited UTF-8 text mirrored
// into a caller's buffer (profile names, the song-list filter). One entry at a time.
// Depends on Allegro 5 (UTF-8 strings) and the typed-key buffer of kwf/input.h.
#pragma once

#include <allegro5/allegro.h>

// Called as (data, key) for every key taken while an entry is active, after the edit.
typedef void (*SVL_TEXT_ENTRY_PROC)(void *data, int key);

// The entry's state (names are the program's); valid while svl_entering_text is set.
extern bool svl_entering_text;
extern ALLEGRO_USTR *svl_entered_text_ustr;   // the working text
extern char *svl_entered_text;                // the caller's buffer, mirrors the text
extern int svl_entered_text_size;             // its size in bytes, terminator included
extern int svl_entering_text_max;             // maximum number of characters
extern int svl_entering_text_pos;             // characters in the text (cursor at end)
extern SVL_TEXT_ENTRY_PROC svl_entering_text_proc;
extern void *svl_entering_text_data;

// Starts an entry: empties the typed-key buffer, takes initial_text (null means empty;
// cut to what fits), and writes it into buffer. A character is entered only while fewer
// than max_characters are typed and its UTF-8 bytes plus the terminator still fit in
// buffer_size bytes, so buffer is never overrun. False, entry left inactive, when the
// working text cannot be created or buffer is null or buffer_size below 1.
bool svl_begin_text_entry(void *data, const char *initial_text, char *buffer,
                          int buffer_size, int max_characters, SVL_TEXT_ENTRY_PROC proc);

// Takes one key from the typed-key buffer: Backspace (8) or Delete (127) removes the
// last character, Tab (9) and Enter (13) edit nothing, printable characters are
// appended while they fit; control characters and values that are no Unicode character
// are not entered. Every non-zero key then goes to the callback. False when no entry is
// active.
bool svl_process_text_entry(void);

// Frees the working text and ends the entry; the buffer keeps the last text.
void svl_end_text_entry(void);
