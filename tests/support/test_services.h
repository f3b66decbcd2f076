// Test support: the real services some tests need (an X display, a sound server).
// Under scripts/test.sh, which starts both and says so in STRUMVALE_TEST_SERVICES, a
// missing service fails the test; in a bare `ctest` run elsewhere it skips the test.
#pragma once
#include <string>

#include <gtest/gtest.h>

// True when an X display is available for tests that open a window.
bool have_test_display();

// True when a sound server is named for Allegro's audio (PULSE_SERVER).
bool have_sound_server();

// True when the test scripts started the services, so their absence is a fault.
bool test_services_required();

// Use at the top of a test (or SetUp) that needs the service.
#define REQUIRE_TEST_DISPLAY()                                                          \
  do {                                                                                \
    if (!have_test_display()) {                                                       \
      if (test_services_required()) GTEST_FAIL() << "no X display (DISPLAY is unset)"; \
      GTEST_SKIP() << "needs an X display";                                           \
    }                                                                                 \
  } while (0)

#define REQUIRE_SOUND_SERVER()                                                              \
  do {                                                                                    \
    if (!have_sound_server()) {                                                           \
      if (test_services_required()) GTEST_FAIL() << "no sound server (PULSE_SERVER unset)"; \
      GTEST_SKIP() << "needs a sound server";                                             \
    }                                                                                     \
  } while (0)

// The PostgreSQL cluster the test scripts start: a libpq connection URI from
// STRUMVALE_TEST_POSTGRESQL, or empty when there is none.
std::string test_postgresql_location();

#define REQUIRE_TEST_POSTGRESQL()                                                         \
  do {                                                                                    \
    if (test_postgresql_location().empty()) {                                             \
      if (test_services_required())                                                       \
        GTEST_FAIL() << "no PostgreSQL cluster (STRUMVALE_TEST_POSTGRESQL unset)";         \
      GTEST_SKIP() << "needs a PostgreSQL cluster";                                       \
    }                                                                                     \
  } while (0)
