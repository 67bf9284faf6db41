/*
 * Test host that only records exit codes: Quit logs the code and makes Quitting report true, while
 * QuitNow logs to immediateQuits alone.
 */
#pragma once
#include <vector>

#include "platform/Application.h"

/// Records quit requests instead of leaving a loop.
class FakeHost : public ApplicationHost {
public:
  void Quit(int exitCode) override {
    quits.push_back(exitCode);
    quitting = true;
  }
  void QuitNow(int exitCode) override { immediateQuits.push_back(exitCode); }
  bool Quitting() const override { return quitting; }
  bool quitting = false;
  std::vector<int> quits;
  std::vector<int> immediateQuits;
};
