// strumvale-score-server: the reference score server for Strumvale's online leaderboards.
// Opens the store, listens, and serves until SIGINT or SIGTERM.
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>

#include "server/handler.h"
#include "server/http.h"
#include "server/options.h"
#include "server/store.h"

namespace {

// Every connection holds a descriptor, and thousands may wait at once; the usual soft
// limit of 1024 would refuse them long before memory runs short.
void raise_descriptor_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

int main(int argc, char **argv) {
  SCORE_OPTIONS options;
  std::string error;
  if (!score_parse_options(argc, argv, &options, &error)) {
    std::fprintf(stderr, "strumvale-score-server: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(SCORE_USAGE, stdout);
    return 0;
  }
  // Stop signals are taken by one waiting thread; a client that hangs up mid-reply must
  // not end the process.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails (EFBIG): that upload is refused and the
  // server goes on serving, instead of the whole process ending.
  std::signal(SIGXFSZ, SIG_IGN);
  raise_descriptor_limit();

  char store_error[SCORE_STORE_ERROR_SIZE] = "";
  SCORE_STORE *store = score_open_store(options.db.c_str(), store_error);
  if (!store) {
    std::fprintf(stderr, "strumvale-score-server: %s\n", store_error);
    return 1;
  }
  SCORE_SERVER server;
  server.store = store;
  server.prefix = options.prefix;
  server.rate_limit.per_minute = options.rate_limit;
  SCORE_HTTP_SETTINGS settings{options.threads, options.header_timeout,
                               options.keep_alive_timeout};
  SCORE_HTTP *http = score_create_http(&server, &settings);
  int port = http ? score_bind_http(http, options.host, options.port) : -1;
  if (port < 0) {
    std::fprintf(stderr, "strumvale-score-server: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    score_destroy_http(http);
    score_close_store(store);
    return 1;
  }
  std::printf("strumvale-score-server: listening on http://%s:%d%s\n", options.host.c_str(), port,
              options.prefix.c_str());
  std::fflush(stdout);

  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    score_stop_http(http);
  });
  bool served = score_run_http(http);
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the stopper if serving failed
  stopper.join();
  score_destroy_http(http);
  score_close_store(store);
  return served ? 0 : 1;
}
