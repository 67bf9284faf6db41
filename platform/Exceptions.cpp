#include "platform/Exceptions.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstdio>
#include <new>
#include <stdexcept>

std::vector<std::string> CaptureStack(int skip) {
  void* frames[128];
  int n = backtrace(frames, 128);
  std::vector<std::string> out;
  for (int i = skip + 1; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
      out.emplace_back(info.dli_sname);
    } else {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", frames[i]);
      out.emplace_back(buf);
    }
  }
  return out;
}

RuntimeException::RuntimeException() : stack_(CaptureStack(1)) {}

RuntimeException::RuntimeException(std::string message, int errorNumber)
    : Message(std::move(message)), ErrorNumber(errorNumber), stack_(CaptureStack(1)) {}

namespace {
template <class T>
std::shared_ptr<RuntimeException> translated(const std::exception& e) {
  auto r = std::make_shared<T>(e.what());
  r->SetStack(CaptureStack(2));
  return r;
}
}  // namespace

std::shared_ptr<RuntimeException> CurrentException() {
  try {
    throw;
  } catch (const RuntimeException& e) {
    return e.Clone();
  } catch (const std::bad_alloc& e) {
    return translated<OutOfMemoryException>(e);
  } catch (const std::out_of_range& e) {
    return translated<OutOfBoundsException>(e);
  } catch (const std::exception& e) {
    return translated<RuntimeException>(e);
  } catch (...) {
    auto r = std::make_shared<RuntimeException>();
    r->SetStack(CaptureStack(1));
    return r;
  }
}
