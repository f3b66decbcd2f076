// Fuzz target: any bytes as a score server's reply text, parsed by the client, then
// every slot of every entry read as a caller walking the fields would, and every lookup
// a leaderboard download makes on every entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/kwnet.h"
#include "net/score_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  KWNET_DATA *reply = kwnet_get_data_from_string(text.c_str());
  if (!reply) return 0;
  kwnet_get_error(reply);
  for (int i = 0; i < reply->entries; i++)
    for (int j = 0; j < reply->entry[i]->fields; j++) {
      const KWNET_DATA_FIELD *field = reply->entry[i]->field[j];
      if (std::strlen(field->name) >= KWNET_FIELD_TEXT_SIZE ||
          std::strlen(field->value) >= KWNET_FIELD_TEXT_SIZE)
        std::abort();
    }
  for (int i = -1; i <= reply->entries; i++)
    for (const char *name : {KWNET_ROW_NAME, KWNET_ROW_SCORE, KWNET_ROW_EXTRA, ""})
      kwnet_get_data_entry_field(reply, i, name);
  kwnet_destroy_data(reply);
  return 0;
}
