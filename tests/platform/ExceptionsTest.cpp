/*
 * Tests the exception classes and the stacks they record. CurrentException turns whatever is in
 * flight into a RuntimeException object, keeping this code's own classes and mapping standard
 * exceptions and non-exceptions onto them. A stack starts at the function that threw, not at any
 * exception constructor, holds symbols or module offsets with an optional file and line, and a
 * long one is cut to kMaxStackFrames plus a count line. The noinline helpers keep each throwing
 * frame a real call, and Ref is checked for throwing on nil use.
 */
#include <gtest/gtest.h>

#include <new>
#include <regex>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "platform/Ref.h"

namespace {
// Returns CurrentException() from inside the catch block, while the exception is still active, or
// nullptr if thrower returned normally.
std::shared_ptr<RuntimeException> caught(void (*thrower)()) {
  try {
    thrower();
  } catch (...) {
    return CurrentException();
  }
  return nullptr;
}
}  // namespace

TEST(Exceptions, CurrentExceptionKeepsTheClassAndMapsStandardOnes) {
  struct Case {
    void (*thrower)();
    const char* cls;
  };
  const Case cases[] = {
      {[] { throw KeyNotFoundException(); }, "KeyNotFoundException"},
      {[] { throw std::bad_alloc(); }, "OutOfMemoryException"},
      {[] { throw std::out_of_range("x"); }, "OutOfBoundsException"},
      {[] { throw std::runtime_error("x"); }, "RuntimeException"},
      {[] { throw 42; }, "RuntimeException"},
  };
  for (const auto& c : cases) {
    auto e = caught(c.thrower);
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->ClassName(), c.cls);
    EXPECT_FALSE(e->Stack().empty());
  }
  // The returned object has the real derived type, not just the class name.
  EXPECT_TRUE(dynamic_cast<KeyNotFoundException*>(caught(cases[0].thrower).get()));
}

// Not static: the loader only names exported functions.
void ThrowNilForStackTest() { throw NilObjectException(); }

TEST(Exceptions, StackNamesTheThrowingFunction) {
  auto e = caught(ThrowNilForStackTest);
  bool found = false;
  for (const auto& entry : e->Stack())
    found = found || entry.find("ThrowNilForStackTest") != std::string::npos;
  EXPECT_TRUE(found);
}

// An exception class with a constructor of its own, which must not show in the stack either.
class ParseFailureForStackTest : public IOException {
public:
  // This constructor runs inside the throw, yet the first stack entry must still be
  // ThrowSubclassForStackTest.
  ParseFailureForStackTest() : IOException("parse") {}
};
__attribute__((noinline)) void ThrowSubclassForStackTest() { throw ParseFailureForStackTest(); }

__attribute__((noinline)) int RecurseForStackTest(int depth) {
  if (depth == 0) throw NilObjectException();
  // The + 1 after the call keeps this from being a tail call, so all 300 levels remain separate
  // frames.
  return RecurseForStackTest(depth - 1) + 1;
}
void ThrowDeepForStackTest() { RecurseForStackTest(300); }

TEST(Exceptions, TheStackStartsAtTheFunctionThatRaised) {
  const struct {
    void (*thrower)();
    const char* symbol;
  } cases[] = {{ThrowNilForStackTest, "_Z20ThrowNilForStackTestv"},
               {ThrowSubclassForStackTest, "_Z25ThrowSubclassForStackTestv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol);
    const auto e = caught(c.thrower);
    ASSERT_FALSE(e->Stack().empty());
    // rfind(symbol, 0) == 0 means the entry begins with the mangled name, which may be followed by
    // a file and line.
    EXPECT_EQ(e->Stack()[0].rfind(c.symbol, 0), 0u) << e->Stack()[0];
    // A copy, as the catch blocks keep, has the same stack.
    EXPECT_EQ(e->Clone()->Stack(), e->Stack());
  }
}

TEST(Exceptions, StackEntriesAreSymbolsOrModuleOffsetsWithFileAndLineNeverAddresses) {
  const auto e = caught(ThrowNilForStackTest);
  // "symbol" or "module+0xoffset", then " (file:line)" where the binary has them.
  const std::regex entry(R"(([^ ]+|[^ /]+\+0x[0-9a-f]+)( \([^ /()]+:[0-9]+\))?)");
  // This flags 0x followed by six or more hex digits unless a '+' comes before it, so module+0x
  // offsets pass and raw addresses fail.
  const std::regex address("(^|[^+])0x[0-9a-fA-F]{6,}");
  for (const auto& frame : e->Stack()) {
    EXPECT_TRUE(std::regex_match(frame, entry)) << frame;
    EXPECT_FALSE(std::regex_search(frame, address)) << frame;
  }
  EXPECT_NE(e->Stack()[0].find(" (ExceptionsTest.cpp:"), std::string::npos) << e->Stack()[0];
}

TEST(Exceptions, ALongStackIsCutWithTheNumberOfFramesLeftOut) {
  const auto e = caught(ThrowDeepForStackTest);
  const auto& stack = e->Stack();
  // kMaxStackFrames real frames are kept, plus one line that counts the rest.
  ASSERT_EQ(stack.size(), kMaxStackFrames + 1);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(stack.back(), m, std::regex(R"(\.\.\. ([0-9]+) more frames)")))
      << stack.back();
  // The 300 recursion levels alone exceed the cut, so at least 300 - kMaxStackFrames frames are
  // counted as left out.
  EXPECT_GE(std::stoul(m[1]), 300 - kMaxStackFrames);
  for (std::size_t i = 0; i + 1 < stack.size(); ++i) {
    SCOPED_TRACE(i);
    // Every frame kept is a recursion level, so the cut keeps the innermost frames.
    EXPECT_EQ(stack[i].rfind("_Z19RecurseForStackTesti", 0), 0u) << stack[i];
  }
}

TEST(Ref, UsingANilReferenceThrowsInsteadOfCrashing) {
  // A default Ref is nil, so the arrow operator throws instead of dereferencing.
  Ref<std::string> r;
  EXPECT_THROW(r->size(), NilObjectException);
  r = New<std::string>("x");
  EXPECT_EQ(r->size(), 1u);
}
