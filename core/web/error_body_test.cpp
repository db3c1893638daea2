#include "core/web/error_body.h"

#include <gtest/gtest.h>

#include <string>

namespace reelwright::web {
namespace {

TEST(MaskSecrets, EveryFormAServiceMayEchoIsMasked) {
  const std::string password = "p\xC3\xA4\"ss\\word";  // pä"ss\word
  struct Case {
    std::string secret, echoed;
  };
  const Case cases[] = {
      {password, password},
      {password, "p\xC3\xA4\\\"ss\\\\word"},                   // JSON
      {password, "p\\u00e4\\\"ss\\\\word"},                    // JSON, \u escapes
      {password, "\\u0070\\u00E4\\u0022\\u0073s\\u005cword"},  // everything escaped
      {password, "p\xC3\xA4\\\\\\\"ss\\\\\\\\word"},           // a JSON body in JSON
      {password, "p%C3%A4%22ss%5Cword"},                       // URL-encoded
      {password, "p%c3%a4%22ss%5cword"},                       // lower-case hex
      {password, "p%5Cu00e4%5C%22ss%5C%5Cword"},               // JSON, then URL-encoded
      {"me and you", "me+and+you"},                            // form-encoded user name
      {"me and you", "me%20and%20you"},
      {"a/b", "a\\/b"},
      {"tok\xF0\x9F\x98\x80", "tok\\ud83d\\ude00"},        // surrogate pair
      {"Pa\"ss&<w0rd>!", "Pa&quot;ss&amp;&lt;w0rd&gt;!"},  // an HTML page
      {"Pa\"ss&<w0rd>!", "Pa&#34;ss&#38;&#60;w0rd&#62;!"},
      {"Pa\"ss&<w0rd>!", "Pa&#x22;ss&#X26;&#x3c;w0rd&#x3E!"},
      {"Pa\"ss&<w0rd>!", "Pa&QUOT;ss&amp;&lt;w0rd&gt;&#33;"},
      {"it's", "it&apos;s"},
  };
  for (const Case& c : cases) {
    const std::string_view secrets[] = {"unused", c.secret};
    EXPECT_EQ(mask_secrets("{\"echo\":\"" + c.echoed + "\"}", secrets), "{\"echo\":\"***\"}")
        << c.echoed;
  }
}

TEST(MaskSecrets, AnyRunOfEightOfASecretsCharactersIsMasked) {
  const std::string_view token[] = {"9f3a7c2e41d05b6a8c7e"};
  struct Case {
    std::string text, masked;
  };
  const Case cases[] = {
      {"echo 9f3a7c2e41d05b6a end", "echo *** end"},  // the first three quarters
      {"echo 41d05b6a8c7e end", "echo *** end"},      // the last part
      {"echo c2e41d05 end", "echo *** end"},          // eight from the middle
      {"echo c2e41d0 end", "echo c2e41d0 end"},       // seven reveal too little
      {"echo 9f3a%37c2e41d end", "echo *** end"},     // in an encoded form too
      {"9f3a7c2e41d05b6a8c7e9f3a7c2e", "******"},     // the whole, then a run
  };
  for (const Case& c : cases) EXPECT_EQ(mask_secrets(c.text, token), c.masked) << c.text;

  // A run that ends inside a character of the text takes the whole character,
  // so what is left is still UTF-8 (U+FFD3 begins with the bytes of U+FFFD).
  const std::string_view replacement[] = {"\uFFFD\uFFFD\uFFFD"};
  EXPECT_EQ(mask_secrets("a\uFFFD\uFFFD\uFFD3b", replacement), "a***b");
}

TEST(MaskSecrets, LeavesWhatIsNotTheSecret) {
  const std::string_view secrets[] = {"abc", ""};
  EXPECT_EQ(mask_secrets("bad key abc, abc", secrets), "bad key ***, ***");
  EXPECT_EQ(mask_secrets("ab\\qc ab\\u0063x abd %zz", secrets), "ab\\qc ***x abd %zz");
  // Half a surrogate pair stands for no character.
  const std::string_view emoji[] = {"\xF0\x9F\x98\x80"};
  EXPECT_EQ(mask_secrets("\\ud83d \\ude00", emoji), "\\ud83d \\ude00");
  EXPECT_EQ(mask_secrets("nothing", {}), "nothing");
}

TEST(ErrorBodyText, CutsAtACharacterBoundaryAndMasksAcrossTheCut) {
  const std::string_view none[] = {""};
  EXPECT_EQ(error_body_text("short \xE9", none), "short \xEF\xBF\xBD");

  // "é" (two bytes) straddles the limit.
  const std::string body = std::string(kErrorBodyLimit - 1, 'x') + "\xC3\xA9" + "tail";
  EXPECT_EQ(error_body_text(body, none),
            std::string(kErrorBodyLimit - 1, 'x') + "\xC3\xA9\xE2\x80\xA6");

  // A secret that begins before the cut is masked whole, never shown in part.
  const std::string_view secret[] = {"hunter2"};
  const std::string echo =
      std::string(kErrorBodyLimit - 3, 'x') + "hunter2" + std::string(20u << 20, 'y');
  EXPECT_EQ(error_body_text(echo, secret),
            std::string(kErrorBodyLimit - 3, 'x') + "***\xE2\x80\xA6");
}

}  // namespace
}  // namespace reelwright::web
