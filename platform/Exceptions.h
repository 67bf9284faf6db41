#pragma once
#include <exception>
#include <memory>
#include <string>
#include <vector>

/// The most frames a stack shows; deeper ones end in "... N more frames".
constexpr std::size_t kMaxStackFrames = 100;

/// Base of every exception the system raises. Records the call stack where it was raised,
/// starting at the function that raised it (its own constructors left out); the entries are
/// worked out when Stack is first read (see stacktrace::Describe for their form).
class RuntimeException : public std::exception {
public:
  RuntimeException();
  explicit RuntimeException(std::string message, int errorNumber = 0);
  /// A copy, as the catch blocks keep (Clone may keep less of the class than `other` has).
  RuntimeException(const RuntimeException& other);
  RuntimeException& operator=(const RuntimeException& other) = default;
  ~RuntimeException() override = default;

  const char* what() const noexcept override { return Message.c_str(); }
  /// The class name as the framework spells it, e.g. "NilObjectException".
  virtual const char* ClassName() const { return "RuntimeException"; }
  /// A copy with the same dynamic class.
  virtual std::shared_ptr<RuntimeException> Clone() const {
    return std::make_shared<RuntimeException>(*this);
  }
  /// The frames where the exception was raised, innermost first: the mangled symbol name or
  /// `module+0xoffset`, with " (file:line)" where known; at most kMaxStackFrames of them, then
  /// "... N more frames" when the stack was deeper.
  const std::vector<std::string>& Stack() const;
  void SetStack(std::vector<std::string> stack);

  std::string Message;
  int ErrorNumber = 0;

private:
  void capture();
  void leaveOutConstructors() const;

  // Return addresses, until Stack describes them; the first frames are the constructors'
  // until the whole class is known.
  mutable std::vector<void*> frames_;
  mutable std::size_t depth_ = 0;
  mutable bool constructorsLeftOut_ = false;
  mutable std::vector<std::string> stack_;
  mutable bool described_ = false;
};

#define ZR_EXCEPTION_CLASS(Name, Base)                                                                 \
  class Name : public Base {                                                                           \
  public:                                                                                              \
    using Base::Base;                                                                                  \
    const char* ClassName() const override { return #Name; }                                           \
    std::shared_ptr<RuntimeException> Clone() const override { return std::make_shared<Name>(*this); } \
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

/// Describes the current call stack, skipping `skip` innermost frames besides its own.
std::vector<std::string> CaptureStack(int skip = 0);
