// The score client's transport and reply parser. Depends on libcurl (easy interface and
// its URL escaping) only.
#include "net/kwnet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <curl/curl.h>

constexpr size_t REPLY_BUFFER_STEP = 4096;

namespace {

// Every empty slot of every reply points here: a field with no name and no value. One
// shared record keeps a reply of millions of slots as cheap as their pointers; it is
// never freed, and no lookup matches it.
char no_text[] = "";
KWNET_DATA_FIELD empty_field = {no_text, no_text};

// The reply body while it arrives: always terminated, capacity implied by size (the
// multiple of 4096 just above size + 1).
struct REPLY_BUFFER {
  char *data;
  int size;
};

// One CR LF terminated line of a reply, without its terminator.
struct REPLY_LINE {
  std::string_view text;
  bool found;  // false: no terminated line is left
};

REPLY_LINE next_line(std::string_view &rest) {
  size_t end = rest.find("\r\n");
  if (end == std::string_view::npos) return {{}, false};
  REPLY_LINE line{rest.substr(0, end), true};
  rest.remove_prefix(end + 2);
  return line;
}

// The shape of a data reply: entries closed by an empty line and the most field lines
// any of them holds.
struct REPLY_SHAPE {
  long long entries;  // -1: no empty line at all
  long long fields;
};

REPLY_SHAPE count_reply(std::string_view text) {
  if (!next_line(text).found) return {-1, 0};
  long long empty_lines = 0, fields = 0, block_lines = 0;
  for (REPLY_LINE line = next_line(text); line.found; line = next_line(text)) {
    if (!line.text.empty()) {
      block_lines++;
      continue;
    }
    // The header's block is no entry, so its stray lines make no slots.
    if (empty_lines > 0 && block_lines > fields) fields = block_lines;
    empty_lines++;
    block_lines = 0;
  }
  return {empty_lines - 1, fields};
}

char *copy_text(std::string_view text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  text.copy(copy, text.size());  // no memcpy: an empty view may hold no pointer
  copy[text.size()] = '\0';
  return copy;
}

std::string_view clip_to_field(std::string_view text) {
  return text.substr(0, KWNET_FIELD_TEXT_SIZE - 1);
}

// Reads one field line into a new record; the shared empty field when the line holds no
// field; null when memory ran out.
KWNET_DATA_FIELD *read_field(std::string_view line) {
  if (line.size() < 2) return &empty_field;
  std::string_view body = line.substr(1);  // the indent character
  size_t colon = body.find(':');
  if (colon == std::string_view::npos) return &empty_field;
  std::string_view value = colon + 2 <= body.size() ? body.substr(colon + 2) : std::string_view();
  auto *field = static_cast<KWNET_DATA_FIELD *>(std::calloc(1, sizeof(KWNET_DATA_FIELD)));
  if (!field) return nullptr;
  field->name = copy_text(clip_to_field(body.substr(0, colon)));
  field->value = copy_text(clip_to_field(value));
  if (!field->name || !field->value) {
    std::free(field->name);
    std::free(field->value);
    std::free(field);
    return nullptr;
  }
  return field;
}

bool allocate_entries(KWNET_DATA *data, int fields) {
  if (data->entries == 0) return true;
  data->entry = static_cast<KWNET_DATA_ENTRY **>(
      std::calloc(static_cast<size_t>(data->entries), sizeof(KWNET_DATA_ENTRY *)));
  if (!data->entry) return false;
  for (int i = 0; i < data->entries; i++) {
    auto *entry = static_cast<KWNET_DATA_ENTRY *>(std::calloc(1, sizeof(KWNET_DATA_ENTRY)));
    if (!entry) return false;
    data->entry[i] = entry;
    if (fields == 0) continue;
    entry->field = static_cast<KWNET_DATA_FIELD **>(
        std::malloc(static_cast<size_t>(fields) * sizeof(KWNET_DATA_FIELD *)));
    if (!entry->field) return false;
    std::fill_n(entry->field, fields, &empty_field);
    entry->fields = fields;
  }
  return true;
}

// Fills the entries made by allocate_entries; false when memory ran out.
bool read_entries(KWNET_DATA *data, std::string_view text) {
  next_line(text);  // the header
  int current = -1, used = 0;
  for (REPLY_LINE line = next_line(text); line.found; line = next_line(text)) {
    if (line.text.empty()) {
      current++;
      used = 0;
      // The block after the last empty line is never closed, so it is no entry.
      if (current >= data->entries) break;
      continue;
    }
    if (current < 0) continue;
    KWNET_DATA_ENTRY *entry = data->entry[current];
    if (used >= entry->fields) continue;  // both passes count alike; never past the slots
    KWNET_DATA_FIELD *field = read_field(line.text);
    if (!field) return false;
    entry->field[used++] = field;
  }
  return true;
}

// Parses a reply that is not a status reply.
KWNET_DATA *parse_data_reply(std::string_view text) {
  REPLY_SHAPE shape = count_reply(text);
  if (shape.entries < 0) return nullptr;
  if (shape.entries * (shape.fields > 0 ? shape.fields : 1) > KWNET_MAX_DATA_SLOTS)
    return nullptr;
  auto *data = static_cast<KWNET_DATA *>(std::calloc(1, sizeof(KWNET_DATA)));
  if (!data) return nullptr;
  std::string_view rest = text;
  data->header = copy_text(next_line(rest).text);
  data->entries = static_cast<int>(shape.entries);
  if (!data->header || !allocate_entries(data, static_cast<int>(shape.fields)) ||
      !read_entries(data, text)) {
    kwnet_destroy_data(data);
    return nullptr;
  }
  return data;
}

bool is_status_reply(std::string_view text) {
  return (text.size() > 4 && text.starts_with("Error")) ||
         (text.size() >= 3 && text.starts_with("ack"));
}

// libcurl's write callback: appends to the reply buffer, growing it to the multiple of
// 4096 just above the new size; 0 (which aborts the transfer) when that fails or the
// reply would grow past KWNET_REPLY_MAX.
size_t kwnet_internal_write_function(char *bytes, size_t item_size, size_t item_count,
                                     void *reply_buffer) {
  auto *reply = static_cast<REPLY_BUFFER *>(reply_buffer);
  size_t n = item_size * item_count;
  size_t size = static_cast<size_t>(reply->size);
  if (n > static_cast<size_t>(KWNET_REPLY_MAX) - size) return 0;
  size_t capacity = (size + 1) / REPLY_BUFFER_STEP * REPLY_BUFFER_STEP + REPLY_BUFFER_STEP;
  if (size + 1 + n >= capacity) {
    size_t grown_capacity =
        (size + 1 + n) / REPLY_BUFFER_STEP * REPLY_BUFFER_STEP + REPLY_BUFFER_STEP;
    char *grown = static_cast<char *>(std::realloc(reply->data, grown_capacity));
    if (!grown) return 0;
    reply->data = grown;
  }
  std::memcpy(reply->data + size, bytes, n);
  reply->size = static_cast<int>(size + n);
  reply->data[reply->size] = '\0';
  return n;
}

}  // namespace

KWNET_ARGUMENTS *kwnet_create_arguments(void) {
  return static_cast<KWNET_ARGUMENTS *>(std::calloc(1, sizeof(KWNET_ARGUMENTS)));
}

int kwnet_add_argument(KWNET_ARGUMENTS *arguments, const char *name, const char *value) {
  if (!arguments || !name || !value || arguments->count >= KWNET_MAX_ARGUMENTS) return 0;
  // The handle argument of curl_easy_escape is unused since libcurl 7.82.
  char *escaped_name = curl_easy_escape(nullptr, name, 0);
  char *escaped_value = curl_easy_escape(nullptr, value, 0);
  if (!escaped_name || !escaped_value) {
    curl_free(escaped_name);
    curl_free(escaped_value);
    return 0;
  }
  arguments->name[arguments->count] = escaped_name;
  arguments->value[arguments->count] = escaped_value;
  arguments->count++;
  return 1;
}

void kwnet_destroy_arguments(KWNET_ARGUMENTS *arguments) {
  if (!arguments) return;
  for (int i = 0; i < arguments->count; i++) {
    curl_free(arguments->name[i]);
    curl_free(arguments->value[i]);
  }
  std::free(arguments);
}

char *kwnet_get_raw_data(const char *url, const KWNET_ARGUMENTS *arguments) {
  return kwnet_get_raw_reply(url, arguments, nullptr);
}

char *kwnet_get_raw_reply(const char *url, const KWNET_ARGUMENTS *arguments, long *status) {
  if (!url) return nullptr;
  REPLY_BUFFER reply{static_cast<char *>(std::calloc(REPLY_BUFFER_STEP, 1)), 0};
  if (!reply.data) return nullptr;
  std::string request_url;
  try {
    request_url = url;
    for (int i = 0; arguments && i < arguments->count; i++) {
      request_url += i == 0 ? '?' : '&';
      request_url.append(arguments->name[i]).append("=").append(arguments->value[i]);
    }
  } catch (const std::bad_alloc &) {
    std::free(reply.data);
    return nullptr;
  }
  CURL *curl = curl_easy_init();
  if (!curl) {
    std::free(reply.data);
    return nullptr;
  }
  curl_easy_setopt(curl, CURLOPT_URL, request_url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, kwnet_internal_write_function);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(KWNET_TIMEOUT_SECONDS));
  CURLcode result = curl_easy_perform(curl);
  if (result == CURLE_OK && status) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
  curl_easy_cleanup(curl);
  if (result != CURLE_OK) {
    std::free(reply.data);
    return nullptr;
  }
  return reply.data;
}

KWNET_DATA *kwnet_get_data_from_string(const char *text) {
  if (!text) return nullptr;
  std::string_view reply(text);
  if (!is_status_reply(reply)) return parse_data_reply(reply);
  auto *data = static_cast<KWNET_DATA *>(std::calloc(1, sizeof(KWNET_DATA)));
  if (!data) return nullptr;
  data->header = copy_text(reply);
  if (!data->header) {
    std::free(data);
    return nullptr;
  }
  return data;
}

KWNET_DATA *kwnet_get_data(const char *url, const KWNET_ARGUMENTS *arguments) {
  char *text = kwnet_get_raw_data(url, arguments);
  if (!text) return nullptr;
  KWNET_DATA *data = kwnet_get_data_from_string(text);
  std::free(text);
  return data;
}

void kwnet_destroy_data(KWNET_DATA *data) {
  if (!data) return;
  for (int i = 0; data->entry && i < data->entries; i++) {
    KWNET_DATA_ENTRY *entry = data->entry[i];
    if (!entry) continue;
    for (int j = 0; entry->field && j < entry->fields; j++) {
      if (entry->field[j] == &empty_field) continue;
      std::free(entry->field[j]->name);
      std::free(entry->field[j]->value);
      std::free(entry->field[j]);
    }
    std::free(entry->field);
    std::free(entry);
  }
  std::free(data->entry);
  std::free(data->header);
  std::free(data);
}

const char *kwnet_get_error(const KWNET_DATA *data) {
  if (!data || !data->header) return nullptr;
  std::string_view header(data->header);
  if (header.size() > 7 && header.starts_with("Error")) return data->header + 7;
  return nullptr;
}

const char *kwnet_get_data_entry_field(const KWNET_DATA *data, int index, const char *name) {
  if (!data || !name || index < 0 || index >= data->entries) return nullptr;
  const KWNET_DATA_ENTRY *entry = data->entry[index];
  for (int i = 0; i < entry->fields; i++) {
    const KWNET_DATA_FIELD *field = entry->field[i];
    if (field != &empty_field && std::strcmp(field->name, name) == 0) return field->value;
  }
  return nullptr;
}

void kwnet_strcpy(char *destination, const char *source, int size) {
  if (!destination || size <= 0) return;
  int length = 0;
  while (source && length < size - 1 && source[length]) {
    destination[length] = source[length];
    length++;
  }
  destination[length] = '\0';
}
