#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "platform/Ref.h"

namespace {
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
  struct Case { void (*thrower)(); const char* cls; };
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

TEST(Ref, UsingANilReferenceThrowsInsteadOfCrashing) {
  Ref<std::string> r;
  EXPECT_THROW(r->size(), NilObjectException);
  r = New<std::string>("x");
  EXPECT_EQ(r->size(), 1u);
}
