// Debug log: a file that can be opened and closed, and the logging hook, which in this
// program writes nothing.
// Depends on the C standard library.
#pragma once
#include <cstdio>

// The open log, or null.
extern FILE *kwf_debug_file;

// Creates (truncates) the log at path, closing one already open; false when it cannot be
// created.
bool kwf_open_debug_log(const char *path);
// Closes the log; nothing happens when none is open.
void kwf_close_debug_log(void);
// Logging hook for progress lines; writes nothing, whatever the log state.
void kwf_debug_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
