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

FailingCommand::FailingCommand(const std::filesystem::path& folder, const std::string& name,
                               const std::string& said)
    : path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
  std::filesystem::create_directories(folder);
  const std::string echo = said.empty() ? "" : "echo '" + said + "' >&2\n";
  WriteFileText(folder / name, "#!/bin/sh\n" + echo + "exit 1\n");
  std::filesystem::permissions(folder / name, std::filesystem::perms::owner_all);
  setenv("PATH", (folder.string() + ":" + path_).c_str(), 1);
}

FailingCommand::~FailingCommand() { setenv("PATH", path_.c_str(), 1); }
