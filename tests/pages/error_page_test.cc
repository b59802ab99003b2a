// The page shown in place of one that could not be written or loaded.
#include "pages/error_page.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvanis {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ErrorPageTest, ShowsEveryTextEscapedInItsPlace) {
  // The second text holds a newline, which splits it into two paragraphs, and the last text ends
  // in the byte 0xFF, which is not valid UTF-8.
  const std::string page = ErrorPage({"見出し", "理由 <b>&\nつぎの行", "対処 \"q\"", "raw\xFF"});
  EXPECT_THAT(page, HasSubstr("<meta charset=\"UTF-8\">"));
  EXPECT_THAT(page, HasSubstr("<h1>見出し</h1>"));
  EXPECT_THAT(page, HasSubstr("<p>理由 &lt;b&gt;&amp;</p>\n<p>つぎの行</p>"));
  EXPECT_THAT(page, HasSubstr("<p>対処 &quot;q&quot;</p>"));
  // The invalid byte 0xFF comes out as EF BF BD, the UTF-8 form of U+FFFD, after the detail label.
  EXPECT_THAT(page, HasSubstr("詳細：raw\xEF\xBF\xBD</p>"));
  // The only "<b>" given is inside the reason text, so finding none shows it was escaped.
  EXPECT_THAT(page, Not(HasSubstr("<b>")));
  // Without a detail there is no detail line; the page links no file.
  const std::string bare = ErrorPage({"h", "r", "a", ""});
  EXPECT_THAT(bare, Not(HasSubstr("詳細")));
  EXPECT_THAT(bare, Not(HasSubstr("href=")));
  EXPECT_THAT(bare, Not(HasSubstr("src=")));
}

TEST(ErrorPageTest, LoadErrorAdviceFitsTheScheme) {
  struct Case {
    const char* url;
    const char* advice_part;
  };
  // A file URL gets advice about the page folder, http and https get advice about home_url, and
  // any other scheme gets the address check.
  const Case cases[] = {
      {"file:///opt/k/page/home.html", "page フォルダ"},
      {"http://127.0.0.1:9/py/p/new.py", "home_url"},
      {"https://example.jp/", "home_url"},
      {"kelvanis://site/x", "アドレスが正しいか"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ErrorPageText text = LoadErrorText(c.url, "Could not connect");
    EXPECT_EQ(text.heading, "ページを表示できません");
    EXPECT_THAT(text.reason, HasSubstr(c.url));
    EXPECT_THAT(text.advice, HasSubstr(c.advice_part));
    // The system's message is kept unchanged as the detail.
    EXPECT_EQ(text.detail, "Could not connect");
  }
}

}  // namespace
}  // namespace kelvanis
