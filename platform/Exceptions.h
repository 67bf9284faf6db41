#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

/// Base of every exception the system raises. Records the call stack where it was made:
/// one entry per frame, the mangled symbol name where the loader knows it, else the address.
class RuntimeException : public std::exception {
public:
  RuntimeException();
  explicit RuntimeException(std::string message, int errorNumber = 0);
  ~RuntimeException() override = default;

  const char* what() const noexcept override { return Message.c_str(); }
  /// The class name as the framework spells it, e.g. "NilObjectException".
  virtual const char* ClassName() const { return "RuntimeException"; }
  /// A copy with the same dynamic class.
  virtual std::shared_ptr<RuntimeException> Clone() const {
    return std::make_shared<RuntimeException>(*this);
  }
  /// The frames where the exception was made, innermost first.
  const std::vector<std::string>& Stack() const { return stack_; }
  void SetStack(std::vector<std::string> stack) { stack_ = std::move(stack); }

  std::string Message;
  int ErrorNumber = 0;

private:
  std::vector<std::string> stack_;
};

#define ZR_EXCEPTION_CLASS(Name, Base)                                                     \
  class Name : public Base {                                                               \
  public:                                                                                  \
    using Base::Base;                                                                      \
    const char* ClassName() const override { return #Name; }                              \
    std::shared_ptr<RuntimeException> Clone() const override {                             \
      return std::make_shared<Name>(*this);                                                \
    }                                                                                      \
  };

ZR_EXCEPTION_CLASS(NilObjectException, RuntimeException)
ZR_EXCEPTION_CLASS(TypeMismatchException, RuntimeException)
ZR_EXCEPTION_CLASS(IllegalCastException, RuntimeException)
ZR_EXCEPTION_CLASS(OutOfBoundsException, RuntimeException)
ZR_EXCEPTION_CLASS(StackOverflowException, RuntimeException)
ZR_EXCEPTION_CLASS(OutOfMemoryException, RuntimeException)
ZR_EXCEPTION_CLASS(InvalidParentException, RuntimeException)
ZR_EXCEPTION_CLASS(KeyNotFoundException, RuntimeException)
ZR_EXCEPTION_CLASS(ShellNotRunningException, RuntimeException)
ZR_EXCEPTION_CLASS(ShellNotAvailableException, RuntimeException)
ZR_EXCEPTION_CLASS(UnsupportedFormatException, RuntimeException)
ZR_EXCEPTION_CLASS(IOException, RuntimeException)
ZR_EXCEPTION_CLASS(EndException, RuntimeException)

#undef ZR_EXCEPTION_CLASS

/// The exception being handled (call inside a catch block) as a RuntimeException.
/// Standard-library exceptions map to the nearest class: std::bad_alloc to OutOfMemoryException,
/// std::out_of_range to OutOfBoundsException, anything else to a plain RuntimeException whose
/// stack is the place of this call.
std::shared_ptr<RuntimeException> CurrentException();

/// Captures the current call stack, skipping `skip` innermost frames.
std::vector<std::string> CaptureStack(int skip = 0);
