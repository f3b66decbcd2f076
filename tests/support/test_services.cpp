// Test support: which real services this test run has.
#include "tests/support/test_services.h"

#include <cstdlib>

namespace {

// A variable that is set but empty counts as absent.
bool environment_set(const char *name) {
  const char *value = std::getenv(name);
  return value && value[0];
}

}  // namespace

bool have_test_display() { return environment_set("DISPLAY"); }

bool have_sound_server() { return environment_set("PULSE_SERVER"); }

bool test_services_required() { return environment_set("STRUMVALE_TEST_SERVICES"); }

std::string test_postgresql_location() {
  const char *value = std::getenv("STRUMVALE_TEST_POSTGRESQL");
  // Unset gives empty, which REQUIRE_TEST_POSTGRESQL treats as having no cluster.
  return value ? value : "";
}
