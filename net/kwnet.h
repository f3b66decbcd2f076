// The score client's transport: builds an HTTP GET request from a base URL and named
// arguments, performs it with libcurl (10 seconds at most), and parses the score
// server's line-oriented reply into entries of named fields. Blocking; no Allegro.
//
// Reply text (at most KWNET_REPLY_MAX bytes), every line ending in CR LF: a header line,
// then blocks of field lines (" name: value"), each block opened by an empty line, the
// last one closed by an empty line; every entry gets as many field slots as the longest
// block has lines. "ack..." and "Error..." are status replies without entries. A slot
// past a block's own lines is an empty field: no name, no value (both ""), and no lookup
// ever matches it. Odd lines:
//  - a name or value longer than 255 bytes keeps its first 255 bytes;
//  - a field line without ":" leaves its slot an empty field, so a broken line never
//    poses as a field;
//  - lines between the header and the first empty line belong to no entry and are
//    skipped (they make no slots); so are the lines of a block that no empty line closes.
#pragma once

constexpr int KWNET_MAX_ARGUMENTS = 256;
constexpr int KWNET_FIELD_TEXT_SIZE = 256;  // work area of a reply name or value
constexpr int KWNET_TIMEOUT_SECONDS = 10;   // a whole transfer, connecting included
// The longest reply body taken: the largest reply the score protocol allows (100 rows
// with names and extras of 255 bytes, about 55 kB) fits; a longer one is refused as it
// arrives, never buffered, so a hostile server cannot make the client grow.
constexpr int KWNET_REPLY_MAX = 64 * 1024;
// Field slots a reply may ask for (entries times slots per entry): far beyond any board,
// low enough that a hostile reply of a few kilobytes cannot make the client reserve
// gigabytes of empty slots.
constexpr long long KWNET_MAX_DATA_SLOTS = 1 << 22;

// Escaped request arguments, in the order added; one zero-filled allocation.
struct KWNET_ARGUMENTS {
  char *name[KWNET_MAX_ARGUMENTS];   // URL-escaped argument names (owned, libcurl's)
  char *value[KWNET_MAX_ARGUMENTS];  // URL-escaped values, parallel to name (owned)
  int count;                         // arguments in use
};

// One field of a reply entry.
struct KWNET_DATA_FIELD {
  char *name;   // owned, terminated, at most 255 bytes
  char *value;  // owned, terminated, at most 255 bytes
};

// One block of field lines; every entry of a reply has the same number of slots.
struct KWNET_DATA_ENTRY {
  KWNET_DATA_FIELD **field;  // `fields` slots (the array owned), none of them null; every
                             // empty slot points at one shared empty field, which
                             // callers must neither change nor free
  int fields;
};

// A parsed reply.
struct KWNET_DATA {
  char *header;               // status reply: the whole text; otherwise the first line
  KWNET_DATA_ENTRY **entry;   // the entries in reply order, null when there are none
  int entries;
};

// An empty argument list, or null when memory runs out. Free with
// kwnet_destroy_arguments.
KWNET_ARGUMENTS *kwnet_create_arguments(void);
// Escapes name and value and appends them. Returns 1, or 0 (nothing added) when the
// list is full, either text is null or escaping fails.
int kwnet_add_argument(KWNET_ARGUMENTS *arguments, const char *name, const char *value);
// Releases every escaped text and the list; null is accepted.
void kwnet_destroy_arguments(KWNET_ARGUMENTS *arguments);

// Performs GET url?name=value&... (arguments may be null) and returns the reply body as
// a terminated text that the caller frees with free(), or null on any failure: transfer
// error, time-out after 10 seconds, memory, or a body longer than KWNET_REPLY_MAX. The
// body of an HTTP error status is returned like any other. A NUL byte in the body ends
// the text early.
char *kwnet_get_raw_data(const char *url, const KWNET_ARGUMENTS *arguments);
// kwnet_get_raw_data that also stores the reply's HTTP status code (200, 503, ...) in
// *status (left unchanged when it returns null).
char *kwnet_get_raw_reply(const char *url, const KWNET_ARGUMENTS *arguments, long *status);
// Parses a reply text (see the banner). Returns a new record, freed with
// kwnet_destroy_data, or null for a null text, a data reply without any empty line,
// a reply asking for more than KWNET_MAX_DATA_SLOTS slots, or memory exhaustion.
KWNET_DATA *kwnet_get_data_from_string(const char *text);
// kwnet_get_raw_data, then kwnet_get_data_from_string; null when either fails.
KWNET_DATA *kwnet_get_data(const char *url, const KWNET_ARGUMENTS *arguments);
// Releases a parsed reply and everything in it; null is accepted.
void kwnet_destroy_data(KWNET_DATA *data);

// The server's error message of an "Error: ..." reply: a pointer into data->header,
// valid while data lives; null for any other reply or a null data.
const char *kwnet_get_error(const KWNET_DATA *data);
// The value of the first field named exactly `name` in entry `index`: a pointer into
// data, valid while it lives; null when index is out of range or no field matches.
const char *kwnet_get_data_entry_field(const KWNET_DATA *data, int index, const char *name);
// Copies at most size - 1 bytes of source and always terminates destination (nothing is
// written when size is 0).
void kwnet_strcpy(char *destination, const char *source, int size);
