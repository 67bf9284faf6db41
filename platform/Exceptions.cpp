#include "platform/Exceptions.h"

#include <cxxabi.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "platform/StackTrace.h"

namespace {
// Room for the constructors that are left out of the stack.
constexpr std::size_t kFramesKept = kMaxStackFrames + 16;

// `type` and the classes it derives from, one line up (the exception classes have one base).
std::vector<const std::type_info*> classAndBases(const std::type_info& type) {
  std::vector<const std::type_info*> chain;
  for (const std::type_info* t = &type; t;) {
    chain.push_back(t);
    const auto* single = dynamic_cast<const abi::__si_class_type_info*>(t);
    t = single ? single->__base_type : nullptr;
  }
  return chain;
}
}  // namespace

std::vector<std::string> CaptureStack(int skip) {
  const stacktrace::Frames frames = stacktrace::Capture(kMaxStackFrames + static_cast<std::size_t>(skip) + 1);
  return stacktrace::Describe(frames, static_cast<std::size_t>(skip) + 1);
}

RuntimeException::RuntimeException() { capture(); }

RuntimeException::RuntimeException(std::string message, int errorNumber)
    : Message(std::move(message)), ErrorNumber(errorNumber) {
  capture();
}

RuntimeException::RuntimeException(const RuntimeException& other)
    : std::exception(other), Message(other.Message), ErrorNumber(other.ErrorNumber) {
  other.leaveOutConstructors();
  frames_ = other.frames_;
  depth_ = other.depth_;
  constructorsLeftOut_ = true;
  stack_ = other.stack_;
  described_ = other.described_;
}

// Only the return addresses now: an exception that is caught and handled costs no more.
__attribute__((noinline)) void RuntimeException::capture() {
  stacktrace::Frames frames = stacktrace::Capture(kFramesKept);
  frames_ = std::move(frames.addresses);
  depth_ = frames.depth;
}

// The first frames are capture() and the constructors of the exception's classes: the stack
// starts at the function that raised it. Needs the whole object, so not from a constructor.
void RuntimeException::leaveOutConstructors() const {
  if (constructorsLeftOut_) return;
  constructorsLeftOut_ = true;
  std::size_t first = std::min<std::size_t>(1, frames_.size());
  const auto classes = classAndBases(typeid(*this));
  const auto isConstructor = [&](void* frame) {
    return std::any_of(classes.begin(), classes.end(),
                       [&](const std::type_info* c) { return stacktrace::IsConstructorOf(frame, *c); });
  };
  while (first < frames_.size() && isConstructor(frames_[first])) ++first;
  frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(first));
  depth_ -= first;
}

const std::vector<std::string>& RuntimeException::Stack() const {
  if (!described_) {
    leaveOutConstructors();
    stack_ = stacktrace::Describe({frames_, depth_}, 0);
    described_ = true;
  }
  return stack_;
}

void RuntimeException::SetStack(std::vector<std::string> stack) {
  stack_ = std::move(stack);
  described_ = true;
  constructorsLeftOut_ = true;
  frames_.clear();
  depth_ = 0;
}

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
