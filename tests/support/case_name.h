// Test support: readable names for the cases of parameterized tests, so the test list
// and every failure say which table row it is rather than dumping its bytes. Each case
// record also gets a PrintTo(const CASE &, std::ostream *) beside it that prints its name.
#pragma once
#include <ostream>  // the cases' PrintTo
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// A valid GoogleTest name made of a case's words: "repeated fret hammer-on" becomes
// "RepeatedFretHammerOn" (letters and digits only, each word capitalised). Returns
// "Unnamed" when `words` holds no letter or digit.
std::string test_name_from_words(std::string_view words);

// Name generator for INSTANTIATE_TEST_SUITE_P over cases that carry a `name` field.
struct CASE_NAME {
  template <class CASE>
  std::string operator()(const ::testing::TestParamInfo<CASE> &info) const {
    return test_name_from_words(info.param.name);
  }
};
