// Command line of strumvale-score-server.
#include "server/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// The ranges this text gives for --port, --threads, --header-timeout and --keep-alive-timeout are
// the bounds passed to read_int in score_parse_options, so a change to one needs the same change
// in the other.
const char *const SCORE_USAGE =
    "Usage: strumvale-score-server [OPTION]...\n"
    "Keeps Strumvale's online leaderboards: the game uploads each player's score and\n"
    "downloads a song's top ten. Each player name keeps its best score per board.\n"
    "\n"
    "  --db LOCATION      where scores are kept (default sqlite:strumvale-scores.db):\n"
    "                       sqlite:PATH              one database file, created when missing\n"
    "                       postgresql://USER@HOST/DB  a PostgreSQL database; several\n"
    "                                                servers may share it\n"
    "  --host ADDRESS     address to listen on (default 127.0.0.1; 0.0.0.0 for every\n"
    "                     network interface)\n"
    "  --port N           port to listen on (default 8080; 0 picks a free one)\n"
    "  --prefix PATH      path below which the scripts are served (default /)\n"
    "  --threads N        worker threads for storage calls, 1 to 1024 (default 16)\n"
    "  --header-timeout S seconds a client has to send a whole request, 1 to 3600\n"
    "                     (default 10); then its connection is closed\n"
    "  --keep-alive-timeout S\n"
    "                     seconds an idle kept-alive connection is kept open, 1 to 3600\n"
    "                     (default 5)\n"
    "  --rate-limit N     uploads a minute per client address (default 30; 0 for no\n"
    "                     limit, e.g. behind a load balancer that limits instead)\n"
    "  --help             show this text\n"
    "\n"
    "The game's setting score_server_url (section [Strumvale] of settings.ini) is the\n"
    "URL printed at start, e.g. http://scores.example.org:8080/ for --prefix /.\n";

namespace {

// Accepts only base-10 text that strtol consumes to its end and that lies in low to high: errno
// catches overflow of long, end == text catches an empty or digitless text, *end catches trailing
// characters, so "8080x" and "" fail and "70000" fails the port's high bound; value is left
// untouched on failure.
bool read_int(const char *text, int low, int high, int *value) {
  errno = 0;
  char *end = nullptr;
  long number = std::strtol(text, &end, 10);
  if (errno || end == text || *end || number < low || number > high) return false;
  *value = static_cast<int>(number);
  return true;
}

// "/", "/scores/" and "scores" all become a path that begins and ends with "/".
bool normalise_prefix(std::string prefix, std::string *normalised) {
  // The prefix is later compared byte for byte with the undecoded request path, which ends at "?",
  // so these characters could make a prefix that never matches.
  if (prefix.find_first_of("?#% \t\r\n") != std::string::npos) return false;
  // An empty prefix becomes "/", so back() below always has a character; "scores" becomes
  // "/scores" here and "/scores/" on the next line.
  if (prefix.empty() || prefix.front() != '/') prefix.insert(0, "/");
  if (prefix.back() != '/') prefix += '/';
  *normalised = prefix;
  return true;
}

}  // namespace

// Fields keep their defaults unless named; an option given twice keeps its last value, and parsing
// stops at the first error.
bool score_parse_options(int argc, char **argv, SCORE_OPTIONS *options, std::string *error) {
  for (int i = 1; i < argc; i++) {
    std::string option = argv[i];
    if (option == "--help") {
      options->help = true;
      continue;
    }
    // The next argument is taken as the value whatever it holds, so "--host --port" sets the host
    // to "--port".
    const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool known = option == "--db" || option == "--host" || option == "--port" ||
                 option == "--prefix" || option == "--threads" || option == "--rate-limit" ||
                 option == "--header-timeout" || option == "--keep-alive-timeout";
    if (!known) {
      *error = "unknown option " + option;
      return false;
    }
    // Reached only for a known option that is the last argument.
    if (!value) {
      *error = option + " needs a value";
      return false;
    }
    i++;
    bool good = true;
    // The final else is reached only for --rate-limit, since every other name was excluded by the
    // known check.
    if (option == "--db")
      options->db = value;
    else if (option == "--host")
      options->host = value;
    else if (option == "--port")
      good = read_int(value, 0, 65535, &options->port);
    else if (option == "--prefix")
      good = normalise_prefix(value, &options->prefix);
    else if (option == "--threads")
      good = read_int(value, 1, 1024, &options->threads);
    else if (option == "--header-timeout")
      good = read_int(value, 1, 3600, &options->header_timeout);
    else if (option == "--keep-alive-timeout")
      good = read_int(value, 1, 3600, &options->keep_alive_timeout);
    else
      good = read_int(value, 0, INT_MAX / 2, &options->rate_limit);
    // The message repeats the raw value as given, for example "bad value for --threads: 0".
    if (!good) {
      *error = "bad value for " + option + ": " + value;
      return false;
    }
  }
  return true;
}
