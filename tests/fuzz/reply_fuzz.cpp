// Fuzz target: any bytes as a score server's reply text, parsed by the client, then
// every lookup a leaderboard download makes on every entry.
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/kwnet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  KWNET_DATA *reply = kwnet_get_data_from_string(text.c_str());
  if (!reply) return 0;
  kwnet_get_error(reply);
  for (int i = -1; i <= reply->entries; i++)
    for (const char *name : {"name", "score", "extra", ""}) kwnet_get_data_entry_field(reply, i, name);
  kwnet_destroy_data(reply);
  return 0;
}
