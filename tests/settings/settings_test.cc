/*
 * Tests how ReadProfileString parses an INI-style file, and how ReadSiteUrl returns home_url as
 * Shift_JIS bytes. Each case writes its own file and reads common/home_url with "default" as the
 * fallback. When the key is never found inside [common], the result is "default"; a found but
 * empty value gives "". Section and key names match in any case. Spaces around names and values
 * are trimmed, and values are cut at 2047 bytes.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include "tests/store/test_folder.h"

namespace kelvanis {
namespace {

using testing::TestFolder;
using testing::WriteFile;

TEST(SettingsTest, ProfileFileRules) {
  // 3000 bytes is past the 2047-byte cut, so the expected value is only its first 2047 bytes.
  const std::string long_value(3000, 'v');
  const struct {
    const char* name;
    std::string content;
    std::string value;
  } cases[] = {
      {"plain", "[common]\nhome_url=http://a/\n", "http://a/"},
      {"CR LF", "[common]\r\nhome_url=http://a/\r\nx=1\r\n", "http://a/"},
      {"no final line end", "[common]\nhome_url=http://a/", "http://a/"},
      {"byte-order mark", "\xEF\xBB\xBF[common]\nhome_url=http://a/\n", "http://a/"},
      {"comments and blanks",
       "; note\n# note\n\n[common]\n;home_url=http://no/\n  # home_url=x\nhome_url=http://a/\n",
       "http://a/"},
      {"case of names", "[COMMON]\nHome_URL=http://a/\n", "http://a/"},
      {"spaces around", "  [ common ]  \n  home_url =  http://a/ b  \n", "http://a/ b"},
      {"other section", "[other]\nhome_url=http://no/\n[common]\nhome_url=http://a/\n",
       "http://a/"},
      {"only other section", "[other]\nhome_url=http://no/\n", "default"},
      {"before any section", "home_url=http://no/\n[common]\n", "default"},
      {"empty value", "[common]\nhome_url=\n", ""},
      {"value with =", "[common]\nhome_url=http://a/?x=1\n", "http://a/?x=1"},
      {"cut at 2047 bytes", "[common]\nhome_url=" + long_value + "\n", long_value.substr(0, 2047)},
      {"empty file", "", "default"},
      // One pair of matching enclosing quotes is dropped, nothing else.
      {"double quotes", "[common]\nhome_url=\"http://example.org/site/\"\n",
       "http://example.org/site/"},
      {"single quotes", "[common]\nhome_url= 'http://a/' \n", "http://a/"},
      {"one pair only", "[common]\nhome_url=\"\"http://a/\"\"\n", "\"http://a/\""},
      {"quotes alone", "[common]\nhome_url=\"\"\n", ""},
      {"unmatched", "[common]\nhome_url=\"http://a/'\n", "\"http://a/'"},
      {"one quote", "[common]\nhome_url=\"\n", "\""},
      {"inner quotes", "[common]\nhome_url=http://a/?q=\"x\"\n", "http://a/?q=\"x\""},
  };
  // Each case gets a fresh folder, so no file from an earlier case can affect the next.
  for (const auto& c : cases) {
    TestFolder folder;
    const std::string path = folder.path() + "kelvanis.ini";
    WriteFile(path, c.content);
    EXPECT_EQ(c.value, ReadProfileString(path, "common", "home_url", "default")) << c.name;
  }
  // With no file at all, the fallback is returned, just as for an empty file.
  TestFolder folder;
  EXPECT_EQ("default",
            ReadProfileString(folder.path() + "kelvanis.ini", "common", "home_url", "default"));
}

TEST(SettingsTest, SiteUrlIsHeldInShiftJis) {
  TestFolder folder;
  // Without kelvanis.ini, the site address is an empty string rather than an error.
  EXPECT_EQ("", ReadSiteUrl(folder.path()));
  WriteFile(folder.path() + "kelvanis.ini", "[common]\nhome_url=http://h/\xE3\x81\x82/\n");
  // A UTF-8 value is converted to its Shift_JIS bytes, and the ASCII around it is unchanged.
  EXPECT_EQ("http://h/\x82\xA0/", ReadSiteUrl(folder.path()));
  // Not UTF-8: taken as Shift_JIS as it stands.
  WriteFile(folder.path() + "kelvanis.ini", "[common]\nhome_url=http://h/\x82\xA0/\n");
  EXPECT_EQ("http://h/\x82\xA0/", ReadSiteUrl(folder.path()));
}

}  // namespace
}  // namespace kelvanis
