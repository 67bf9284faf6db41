#pragma once
#include <vector>

#include "platform/Application.h"

/// Records quit requests instead of leaving a loop.
class FakeHost : public ApplicationHost {
public:
  void Quit(int exitCode) override { quits.push_back(exitCode); }
  void QuitNow(int exitCode) override { immediateQuits.push_back(exitCode); }
  std::vector<int> quits;
  std::vector<int> immediateQuits;
};
