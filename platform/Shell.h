#pragma once
#include <string>

/// Runs one command line with /bin/sh -c and waits for it. Output and status are kept but the
/// system does not read them.
class Shell {
public:
  void Execute(const std::string& command);
  int ErrorCode() const { return errorCode_; }
  const std::string& Result() const { return result_; }

private:
  int errorCode_ = 0;
  std::string result_;
};
