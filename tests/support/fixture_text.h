#pragma once
// The bytes of a file under tests/fixtures, for the tests that replay
// recordings (their target defines VELMARO_FIXTURES).

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace velmaro {

inline std::string FixtureText(const std::string& path) {
  std::ifstream file(std::string(VELMARO_FIXTURES) + "/" + path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace velmaro
