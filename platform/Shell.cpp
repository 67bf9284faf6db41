#include "platform/Shell.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "platform/Exceptions.h"

void Shell::Execute(const std::string& command) {
  result_.clear();
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) throw ShellNotAvailableException("Cannot start /bin/sh");
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) result_.append(buf.data(), n);
  const int status = pclose(p);
  errorCode_ = (status >= 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}
