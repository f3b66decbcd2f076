// KWF configuration tables: a file in Allegro's configuration format read into memory at
// once and indexed, for files too large for Allegro's own loader to be quick (a song
// library's cache of tens of thousands of sections). It reads every byte sequence the
// way Allegro's loader does (the same sections, keys, values and comments), looks values
// up in constant time, and saves exactly the bytes Allegro's saver writes for the same
// contents.
// Depends on Allegro 5 (files, through the current file interface) and the safe saves.
#pragma once

#include <cstddef>
#include <cstdint>

#include <allegro5/allegro.h>

struct KWF_CONFIG_TABLE;

// Makes an empty table. Null when memory runs out. Free with kwf_destroy_config_table.
KWF_CONFIG_TABLE *kwf_create_config_table(void);

// Reads the file at filename through the current file interface. A file larger than
// max_bytes (when max_bytes >= 0) is not read: null, and *too_large set when given; one
// that tells no size (a pipe) is read up to max_bytes. Null when the file cannot be
// opened, errno then saying why, and for text that is not comparable (below), errno
// EILSEQ. Free with kwf_destroy_config_table.
KWF_CONFIG_TABLE *kwf_load_config_table(const char *filename, int64_t max_bytes, bool *too_large);

// Allegro's own loader over the same reading: the file read whole first under the same
// size rule, then refused (null, errno EILSEQ) when its text is not comparable. Every
// configuration file from outside the program goes through here or the table, never
// straight to Allegro. Free with al_destroy_config.
ALLEGRO_CONFIG *kwf_load_config_file(const char *filename, int64_t max_bytes, bool *too_large);
ALLEGRO_CONFIG *kwf_load_config_file_f(ALLEGRO_FILE *file, int64_t max_bytes, bool *too_large);

// False when text holds a character above U+10FFFF (four bytes from F4 90 80 80 up):
// Allegro's configuration functions step over such a character by zero bytes and never
// finish comparing two names that hold it, so such text must not reach them.
bool kwf_is_comparable_config_text(const char *text, size_t size);

// Reads a table from `size` bytes of text (copied). Null when memory runs out.
KWF_CONFIG_TABLE *kwf_parse_config_table(const char *text, size_t size);

// Frees the table and every text it gave out; accepts null.
void kwf_destroy_config_table(KWF_CONFIG_TABLE *table);

// The value of key in section (null: the nameless one before the first heading), or null
// when there is none. Valid until that value is set again or the table is destroyed.
const char *kwf_get_config_table_value(const KWF_CONFIG_TABLE *table, const char *section,
                                       const char *key);

// Sets key in section (made at the end when new) to value with surrounding white space
// removed, as al_set_config_value does. False when memory runs out.
bool kwf_set_config_table_value(KWF_CONFIG_TABLE *table, const char *section, const char *key,
                                const char *value);

// Removes a section with all its keys and comments; false when there is none.
bool kwf_remove_config_table_section(KWF_CONFIG_TABLE *table, const char *section);

// Sections, in the order they were made: the number of places, and the name at one
// place (null for a place whose section was removed). A name is valid until the table
// is destroyed.
int kwf_get_config_table_section_count(const KWF_CONFIG_TABLE *table);
const char *kwf_get_config_table_section_name(const KWF_CONFIG_TABLE *table, int index);

// Writes the bytes Allegro's saver writes for the same contents (the nameless section's
// keys first, then every other section under its heading, comments where they were
// read) at the open file's position. False on a write error or when memory runs out.
bool kwf_save_config_table_f(ALLEGRO_FILE *file, const KWF_CONFIG_TABLE *table);

// Saves the table to filename in those bytes as a safe save (kwf/safe_save.h): the old
// file stays whole on any failure, which one line names. False on failure.
bool kwf_save_config_table(const char *filename, const KWF_CONFIG_TABLE *table);
