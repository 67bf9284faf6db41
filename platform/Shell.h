#pragma once
#include <string>

/// Runs one command line with /bin/sh -c and waits for it. Result is its standard output and
/// ErrorCode its exit status (-1 when it did not exit); the document reads both to tell a failed
/// conversion.
class Shell {
public:
  void Execute(const std::string& command);
  int ErrorCode() const { return errorCode_; }
  const std::string& Result() const { return result_; }

private:
  int errorCode_ = 0;
  std::string result_;
};
