#pragma once
#include <string>
#include <vector>

/// What a command sent from a network of its own, by that network's counters: TCP connection
/// attempts (a refused one counts too) and UDP datagrams (a DNS query is one). `failure` says why
/// it could not run there (no namespaces on this machine); `output` is what it printed.
struct PrivateNetworkRun {
  std::string failure, output;
  long connectionAttempts = 0, datagrams = 0;
};

/// Runs `argv` (a program and its arguments) in a network namespace of its own, where only
/// loopback is up and the resolver asks 127.0.0.1, where nothing answers: nothing it sends
/// leaves it, and everything it sends is counted. As root, or through a user namespace.
PrivateNetworkRun RunInPrivateNetwork(const std::vector<std::string>& argv);
