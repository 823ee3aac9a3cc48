// The feedback settings file: what each value must look like, the file's size limit, and the
// token from the environment, which is checked like the file's and never named in a message.
#include "services/consent/review/feedback_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "scene_test.hpp"

namespace zem::test {
namespace {

using VorbelSDK::FeedbackSettings;

// Parses feedback settings from strings, then loads them from a real file, and checks both which
// input is accepted and what a refusal says. The fixture's tests write that file and call the
// loader, first around the size limit, then with an environment variable that can replace the
// file's token. Error texts are searched for a token without its seven-character prefix, so even a
// message that drops the prefix is caught.
const std::string kSettingsToken = "secret_" + std::string("Zq0Dz6Ll5Cx8Ke3Cj7Do0Xb8Dd7Bq2Tl3Tf3Ep8Ko4Gq");
const std::string kEnvToken = "secret_" + std::string("Enb3It5Wh0Au0Kw3Fk8Bn6Gh7Th3Zg3Jr3Lk8Ce1Wc7Zr");

// The address ends in a slash so that an accepted row also proves the slash is dropped. The values
// are pasted in without JSON escaping, so they must hold no quotes or backslashes.
std::string Notion(const std::string& token, const std::string& databaseId) {
  return R"({"notion": {"address": "https://api.notion.com/", "token": ")" + token + R"(", "databaseId": ")" +
         databaseId + R"("}})";
}

TEST(FeedbackSettings, EachValueIsChecked) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: accepted
  };
  const std::string id = "0123456789abcdef0123456789abcdef";
  // The id rows sit around the one accepted length of 32: id.substr(1) leaves 31 digits and id +
  // "0" makes 33. They keep a good token, so only the id can be the cause.
  const Case cases[] = {
      {"shipped: all empty", R"({"notion": {"address": "https://api.notion.com", "token": "", "databaseId": ""}})",
       nullptr},
      {"complete", Notion(kSettingsToken, id), nullptr},
      {"id one digit short", Notion(kSettingsToken, id.substr(1)), "notion.databaseId"},
      {"id one digit long", Notion(kSettingsToken, id + "0"), "notion.databaseId"},
      {"id in capitals", Notion(kSettingsToken, "0123456789ABCDEF0123456789ABCDEF"), "notion.databaseId"},
      {"id with dashes", Notion(kSettingsToken, "01234567-89ab-cdef-0123-456789abcdef"), "notion.databaseId"},
      {"token with a blank", Notion(kSettingsToken + " x", id), "notion.token"},
      {"token too long", Notion(std::string(257, 'a'), id), "notion.token"},
      {"address not http", R"({"notion": {"address": "ftp://api.notion.com"}})", "notion.address"},
      {"geolocation without its slash", R"({"geolocationAddress": "https://geo.example"})", "geolocationAddress"},
      {"no retry delay", R"({"retrySeconds": 0})", "retrySeconds"},
      {"unknown key", R"({"notion": {"tokn": "x"}})", "notion.tokn: unknown key"},
      {"not an object", R"([1, 2])", "expected a JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::optional<FeedbackSettings> s = VorbelSDK::ParseFeedbackSettings(c.text, "feedback.json", &error);
    if (!c.error) {
      ASSERT_TRUE(s) << error;
      EXPECT_EQ(s->notionAddress, "https://api.notion.com");  // the trailing slash dropped
      continue;
    }
    EXPECT_FALSE(s);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.find(kSettingsToken.substr(7)), std::string::npos) << error;  // the token is never shown
  }
}

class FeedbackSettingsFile : public SceneTest {
 protected:
  // The environment belongs to the whole process, so a token left set would reach later tests.
  // gtest runs this after a failed assertion too.
  void TearDown() override {
    unsetenv("ZEM_NOTION_TOKEN");
    SceneTest::TearDown();
  }
  std::string Write(const std::string& text) {
    const std::string path = (dataDir / "feedback.json").string();
    // The temporary stream closes at the end of this statement, so the text is written out before
    // a caller loads the path. Binary mode keeps the byte count exact, and a second call replaces
    // the first text.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(FeedbackSettingsFile, AtMost256KiB) {
  const std::string body = Notion(kSettingsToken, "0123456789abcdef0123456789abcdef");
  // The limit is 256 * 1024 = 262144 bytes, and the second file has 262145. Blanks after the
  // closing brace are valid JSON, so only the size separates the two.
  std::string error;
  // Padded with blanks to the limit, and one byte over it.
  const std::string full = body + std::string(256 * 1024 - body.size(), ' ');
  EXPECT_TRUE(VorbelSDK::LoadFeedbackSettings(Write(full), &error)) << error;
  EXPECT_FALSE(VorbelSDK::LoadFeedbackSettings(Write(full + " "), &error));
  EXPECT_NE(error.find("larger than 256 KiB"), std::string::npos) << error;
  // Something that is not a regular file is not read at all.
  EXPECT_FALSE(VorbelSDK::LoadFeedbackSettings("/dev/zero", &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST_F(FeedbackSettingsFile, TheTokenFromTheEnvironment) {
  struct Case {
    const char* name;
    const char* env;  // nullptr: unset
    std::optional<std::string> token;
  };
  const std::string envToken = kEnvToken;
  // Kept in a named string because the table stores only its c_str(), which must stay valid
  // through the loop.
  const std::string badToken = kEnvToken + "\n";
  const Case cases[] = {
      {"unset: the file's", nullptr, kSettingsToken},
      {"empty: the file's", "", kSettingsToken},
      {"set: it wins", envToken.c_str(), kEnvToken},
      {"malformed: refused", badToken.c_str(), std::nullopt},
  };
  const std::string path = Write(Notion(kSettingsToken, "0123456789abcdef0123456789abcdef"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.env)
      setenv("ZEM_NOTION_TOKEN", c.env, 1);
    else
      unsetenv("ZEM_NOTION_TOKEN");
    std::string error;
    const std::optional<FeedbackSettings> s = VorbelSDK::LoadFeedbackSettings(path, &error);
    if (c.token) {
      ASSERT_TRUE(s) << error;
      EXPECT_EQ(s->token, *c.token);
      EXPECT_TRUE(s->SendsFeedback());
    } else {
      // A malformed variable does not fall back to the file's token, though that one is good.
      EXPECT_FALSE(s);
      EXPECT_NE(error.find("ZEM_NOTION_TOKEN"), std::string::npos) << error;
      EXPECT_EQ(error.find(kEnvToken.substr(7)), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace zem::test
