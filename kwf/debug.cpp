// Debug log file and the logging hook, which in this program writes nothing.
// Depends on the C standard library.
#include "kwf/debug.h"

FILE *kwf_debug_file = nullptr;

bool kwf_open_debug_log(const char *path) {
  kwf_close_debug_log();
  if (!path) return false;
  kwf_debug_file = fopen(path, "w");
  return kwf_debug_file != nullptr;
}

void kwf_close_debug_log(void) {
  if (!kwf_debug_file) return;
  fclose(kwf_debug_file);
  kwf_debug_file = nullptr;
}

void kwf_debug_message(const char *, ...) {}
