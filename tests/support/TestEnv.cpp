#include "tests/support/TestEnv.h"

#include <fstream>
#include <sstream>

std::filesystem::path ResourcesDir() { return std::filesystem::path(ZR_TEST_SOURCE_DIR) / "resources"; }

std::filesystem::path TestDataFile(const std::string& name) {
  return std::filesystem::path(ZR_TEST_SOURCE_DIR) / "tests" / "data" / name;
}

std::string ReadFileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}
