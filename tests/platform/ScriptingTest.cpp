/*
 * Checks that AppleScriptMBS compiles only the exact window-minimising script that MinimizeScript
 * builds, with the application name as its one free part, and that running it acts on the
 * FakeProcessSource installed in platform::services(). The fixture adds two named applications
 * before each test and resets the service afterwards. Compile sets Lasterror to kSyntaxError for
 * any other text, and Execute then reports kNotCompiled, kAppNotRunning or 0.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/Scripting.h"
#include "platform/Services.h"
#include "platform/Text.h"
#include "platform/fake/FakeProcessSource.h"

namespace {

// The window-minimising script as the hiding engine writes it.
std::string MinimizeScript(const std::string& name) {
  // Lines are joined with '\r' and indented by three and six spaces; changing that layout makes
  // the text fail to compile.
  return "tell application \"" + name + "\"\r" + "   repeat with w in (get every window)\r" +
         "      set miniaturized of w to true\r" + "   end repeat\r" + "end tell";
}

class Scripting : public ::testing::Test {
protected:
  void SetUp() override {
    processes = std::make_shared<FakeProcessSource>();
    for (const char* name : {"Editor", "Mail \u00e9t\u00e9"}) {
      FakeProcessSource::App app;
      app.name = name;
      processes->Add(app);
    }
    // services() is shared by all tests, so TearDown resets it so no later test sees this fake.
    platform::services().processes = processes;
  }
  void TearDown() override { platform::services().processes.reset(); }

  int Run(const std::string& text) {
    AppleScriptMBS script;
    script.UnicodeText = true;
    script.Compile(text);
    script.Execute();
    // Only the error after Execute is returned.
    return script.Lasterror();
  }

  std::shared_ptr<FakeProcessSource> processes;
};

TEST_F(Scripting, MinimiseScriptMinimisesTheNamedApplication) {
  EXPECT_EQ(Run(MinimizeScript("Editor")), 0);
  EXPECT_EQ(processes->minimized, std::vector<std::string>{"Editor"});
  // One run both minimises and hides the application.
  EXPECT_EQ(processes->hidden, std::vector<std::string>{"Editor"});
}

TEST_F(Scripting, TextGivenAsUtf16CompilesTheSame) {
  AppleScriptMBS script;
  script.UnicodeText = true;
  // UTF-16 text of a name with non-ASCII characters must compile like its UTF-8 form.
  script.Compile(Utf8ToUtf16(MinimizeScript("Mail \u00e9t\u00e9")));
  EXPECT_EQ(script.Lasterror(), 0);
  script.Execute();
  EXPECT_EQ(script.Lasterror(), 0);
  EXPECT_EQ(processes->hidden, std::vector<std::string>{"Mail \u00e9t\u00e9"});
}

TEST_F(Scripting, AnyOtherTextFailsToCompileAndRunsNothing) {
  const std::string good = MinimizeScript("Editor");
  // A quote, backslash or line break in the name, text before or after the script, "true" changed
  // to "false", missing indentation, '\n' for '\r', and empty text.
  const std::string texts[] = {
      MinimizeScript("Edi\"tor"),
      MinimizeScript("Editor\" to quit --"),
      MinimizeScript("Editor\\"),
      MinimizeScript("Edi\rtor"),
      MinimizeScript("Edi\ntor"),
      good + "\r",
      good + "\rdo shell script \"rm -rf ~\"",
      "do shell script \"true\"\r" + good,
      MinimizeScript("Editor").replace(good.find("true"), 4, "false"),
      MinimizeScript("Editor").replace(good.find("   repeat"), 3, ""),
      [&] {
        std::string s = good;
        for (auto& c : s)
          if (c == '\r') c = '\n';
        return s;
      }(),
      "",
  };
  for (const std::string& text : texts) {
    AppleScriptMBS script;
    script.Compile(text);
    EXPECT_EQ(script.Lasterror(), AppleScriptMBS::kSyntaxError) << text;
    // Execute after a failed Compile must fail as well and run nothing.
    script.Execute();
    EXPECT_NE(script.Lasterror(), 0) << text;
  }
  EXPECT_TRUE(processes->minimized.empty());
  EXPECT_TRUE(processes->hidden.empty());
}

TEST_F(Scripting, ExecuteReportsAMissingApplicationOrScript) {
  // No fake process is named "Nowhere".
  EXPECT_EQ(Run(MinimizeScript("Nowhere")), AppleScriptMBS::kAppNotRunning);
  AppleScriptMBS unused;
  // Execute without any Compile gives kNotCompiled.
  unused.Execute();
  EXPECT_EQ(unused.Lasterror(), AppleScriptMBS::kNotCompiled);
  EXPECT_TRUE(processes->hidden.empty());
}

TEST_F(Scripting, ACompileErrorIsClearedByTheNextGoodCompile) {
  AppleScriptMBS script;
  script.Compile(MinimizeScript("Bad\"Name"));
  EXPECT_NE(script.Lasterror(), 0);
  // A later good compile clears the earlier error, so Execute succeeds.
  script.Compile(MinimizeScript("Editor"));
  script.Execute();
  EXPECT_EQ(script.Lasterror(), 0);
}

}  // namespace
