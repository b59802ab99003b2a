#include "site/site_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanis {
namespace {

TEST(SplitKeywordsTest, SplitsOnAsciiAndIdeographicSpaces) {
  using Words = std::vector<std::string>;
  EXPECT_EQ(SplitKeywords(""), Words{});
  EXPECT_EQ(SplitKeywords("  "), Words{});
  EXPECT_EQ(SplitKeywords("travel"), Words{"travel"});
  EXPECT_EQ(SplitKeywords(" a  b "), (Words{"a", "b"}));
  EXPECT_EQ(SplitKeywords("\xE6\x97\x85\xE3\x80\x80\xE4\xBA\xAC\xE9\x83\xBD \xE5\xAF\xBA"),
            (Words{"\xE6\x97\x85", "\xE4\xBA\xAC\xE9\x83\xBD", "\xE5\xAF\xBA"}));
  // A character whose UTF-8 bytes start like the ideographic space is no gap.
  EXPECT_EQ(SplitKeywords("\xE3\x80\x81x"), Words{"\xE3\x80\x81x"});
}

// The viewer's route is a link only when it is one http or https address;
// any other scheme, or text around an address, stays text.
TEST(EntryPageTest, RouteThatIsAWebAddressIsALink) {
  const struct {
    const char* rout;
    const char* shown;  // what the route's element holds
  } cases[] = {
      {"https://example.jp/a?b=1&c=\"2\"",
       "<a class=\"rlink\" rel=\"noreferrer\" "
       "href=\"https://example.jp/a?b=1&amp;c=&quot;2&quot;\">"
       "https://example.jp/a?b=1&amp;c=&quot;2&quot;</a>"},
      {" HTTP://example.jp/home.html\n",
       "<a class=\"rlink\" rel=\"noreferrer\" href=\"HTTP://example.jp/home.html\"> "
       "HTTP://example.jp/home.html\n</a>"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"ftp://example.jp/", "ftp://example.jp/"},
      {"http:/example.jp", "http:/example.jp"},
      {"\xE4\xBA\xAC\xE9\x83\xBD http://example.jp/",
       "\xE4\xBA\xAC\xE9\x83\xBD http://example.jp/"},
      {"http://a.jp/\nhttp://b.jp/", "http://a.jp/\nhttp://b.jp/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rout);
    ShownEntry entry{"1", "t", "", "", "2024/01/01 00:00:00", c.rout};
    const std::string page = EntryPage(entry, "");
    EXPECT_NE(page.find(std::string("<div class=\"erout\">") + c.shown + "</div>"),
              std::string::npos)
        << page;
  }
}

// The local pages' link to the start page is in the program's words.
TEST(EntryPageTest, HomeLinkSaysHome) {
  for (const std::string& page :
       {EntryPage(ShownEntry{"1", "t", "", "", "", ""}, ""), NewEntryPage(""), SearchPage()}) {
    EXPECT_NE(page.find("<a href=\"homep.html?key=\">ホーム</a>"), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace kelvanis
