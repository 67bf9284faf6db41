#pragma once
#include <string>

/// Runs one command line with /bin/sh -c and waits for it. Result is its standard output and
/// ErrorCode its exit status (-1 when it did not exit; Signal then says what ended it); the document
/// reads them to tell a failed conversion. The command is killed when the program ends while it runs.
class Shell {
public:
  void Execute(const std::string& command);
  /// The exit status; -1 when the shell did not exit (see `Signal`).
  int ErrorCode() const { return errorCode_; }
  /// The signal that ended the shell; 0 when it exited.
  int Signal() const { return signal_; }
  const std::string& Result() const { return result_; }

private:
  int errorCode_ = 0;
  int signal_ = 0;
  std::string result_;
};
