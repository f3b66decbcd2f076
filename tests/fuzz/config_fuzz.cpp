// Fuzz target: any bytes as a configuration file, read by Allegro's loader and by the
// framework's configuration table; both must hold the same values and save the same
// bytes, and must stay so after the same changes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <allegro5/allegro.h>
#include <allegro5/allegro_memfile.h>

#include "kwf/config_table.h"

namespace {

constexpr size_t SAVE_ROOM = 1 << 21;  // twice the longest input, with room for changes

std::string saved(bool (*save)(ALLEGRO_FILE *, const void *), const void *what) {
  static char buffer[SAVE_ROOM];
  ALLEGRO_FILE *file = al_open_memfile(buffer, sizeof buffer, "w");
  if (!file || !save(file, what)) std::abort();
  std::string bytes(buffer, static_cast<size_t>(al_ftell(file)));
  al_fclose(file);
  return bytes;
}

std::string allegro_bytes(const ALLEGRO_CONFIG *config) {
  return saved([](ALLEGRO_FILE *f, const void *c) { return al_save_config_file_f(f, static_cast<const ALLEGRO_CONFIG *>(c)); },
               config);
}

std::string table_bytes(const KWF_CONFIG_TABLE *table) {
  return saved([](ALLEGRO_FILE *f, const void *t) { return kwf_save_config_table_f(f, static_cast<const KWF_CONFIG_TABLE *>(t)); },
               table);
}

void check_same_values(const ALLEGRO_CONFIG *config, const KWF_CONFIG_TABLE *table) {
  ALLEGRO_CONFIG_SECTION *sections = nullptr;
  for (const char *section = al_get_first_config_section(config, &sections); section;
       section = al_get_next_config_section(&sections)) {
    ALLEGRO_CONFIG_ENTRY *entries = nullptr;
    for (const char *key = al_get_first_config_entry(config, section, &entries); key;
         key = al_get_next_config_entry(&entries)) {
      const char *value = kwf_get_config_table_value(table, section, key);
      if (!value || std::string(value) != al_get_config_value(config, section, key)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = al_init();
  if (!started || size == 0 || size > SAVE_ROOM / 2) return 0;
  // Allegro's own functions never finish on such text; the loaders refuse it.
  if (!kwf_is_comparable_config_text(reinterpret_cast<const char *>(data), size)) return 0;
  std::string text(reinterpret_cast<const char *>(data), size);
  ALLEGRO_FILE *file = al_open_memfile(text.data(), static_cast<int64_t>(text.size()), "r");
  ALLEGRO_CONFIG *config = file ? al_load_config_file_f(file) : nullptr;
  if (file) al_fclose(file);
  KWF_CONFIG_TABLE *table = kwf_parse_config_table(reinterpret_cast<const char *>(data), size);
  if (!config || !table) std::abort();
  check_same_values(config, table);
  if (allegro_bytes(config) != table_bytes(table)) std::abort();

  // The first line's text as a section, key and value: names the input itself chose.
  std::string first = text.substr(0, text.find('\n'));
  std::string name = first.c_str();
  al_set_config_value(config, name.c_str(), name.c_str(), name.c_str());
  kwf_set_config_table_value(table, name.c_str(), name.c_str(), name.c_str());
  al_remove_config_section(config, "");
  kwf_remove_config_table_section(table, "");
  check_same_values(config, table);
  if (allegro_bytes(config) != table_bytes(table)) std::abort();

  al_destroy_config(config);
  kwf_destroy_config_table(table);
  return 0;
}
