// Fuzz target: any bytes as the request target of a GET to the score server, handled as
// the server handles it (checks, storage on a scratch SQLite file, reply). Every answer
// must be a status the server uses and a reply the game's client can read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "net/kwnet.h"
#include "net/score_protocol.h"
#include "server/handler.h"

namespace {

std::string scratch_path;

void remove_scratch_files() {
  for (const char *ending : {"", "-wal", "-shm"}) std::remove((scratch_path + ending).c_str());
}

SCORE_SERVER *fuzz_server() {
  static SCORE_SERVER server;
  static bool opened = [] {
    // A folder in memory when there is one: every upload is synced to disk.
    const char *folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    scratch_path = std::string(folder) + "/strumvale-request-fuzz-" + std::to_string(getpid()) + ".db";
    std::atexit(remove_scratch_files);
    std::string location = "sqlite:" + scratch_path;
    char error[SCORE_STORE_ERROR_SIZE];
    server.store = score_open_store(location.c_str(), error);
    server.prefix = "/";
    server.rate_limit.per_minute = 0;
    if (!server.store) std::fprintf(stderr, "request_fuzz: %s\n", error);
    return server.store != nullptr;
  }();
  return opened ? &server : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  SCORE_SERVER *server = fuzz_server();
  if (!server) std::abort();
  SCORE_HTTP_REQUEST request{"GET", std::string(reinterpret_cast<const char *>(data), size), "",
                             "", "127.0.0.1"};
  SCORE_RESPONSE response = score_handle_request(server, request, 0.0);
  switch (response.status) {
    case 200:
    case 400:
    case 404:
    case 429:
      break;
    default:
      std::abort();  // 503: the scratch store failed, which no request may cause
  }
  KWNET_DATA *reply = kwnet_get_data_from_string(response.body.c_str());
  if (!reply) std::abort();
  // A query's rows each come back as one entry with its three fields.
  for (int i = 0; i < reply->entries; i++)
    if (!kwnet_get_data_entry_field(reply, i, KWNET_ROW_NAME) ||
        !kwnet_get_data_entry_field(reply, i, KWNET_ROW_SCORE) ||
        !kwnet_get_data_entry_field(reply, i, KWNET_ROW_EXTRA))
      std::abort();
  kwnet_destroy_data(reply);
  return 0;
}
