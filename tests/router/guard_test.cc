// Which navigations may change the collection: the user's own action in the
// top-level page of the start page, the home_url site or the local service.
#include "router/guard.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvanis {
namespace {

constexpr char kHome[] = "file:///tmp/a%20b/page/home.html";

TEST(GuardTest, OnlyTheUsersActionInTheTopPageOfATrustedPage) {
  struct Case {
    std::string site;
    NavigationSource source;
    bool allowed;
  };
  const std::string site = "http://Example.COM:8080/svc/";
  const Case cases[] = {
      {site, {true, true, "http://example.com:8080/py/p/new.py"}, true},
      {site, {true, true, "HTTP://EXAMPLE.COM:8080"}, true},
      {site, {true, true, "kelvanis://site/py/p/view.py?id=3"}, true},
      {site, {true, true, std::string(kHome) + "?com=search&key=x#top"}, true},
      {site, {true, true, "file:///tmp/a b/page/home.html"}, true},  // escapes spelled otherwise
      // Not the user's action, or not in the top-level page.
      {site, {false, true, "http://example.com:8080/py/p/new.py"}, false},
      {site, {true, false, "http://example.com:8080/py/p/new.py"}, false},
      {site, {true, true, ""}, false},
      // Other pages: another port, a host that only starts like it, the
      // name in a query, another local file, another scheme.
      {site, {true, true, "http://example.com/py/p/new.py"}, false},
      {site, {true, true, "http://example.com:8080.evil.test/x"}, false},
      {site, {true, true, "http://evil.test/?http://example.com:8080/"}, false},
      {site, {true, true, "https://example.com:8080/x"}, false},
      {site, {true, true, "file:///tmp/a%20b/page/jump.html"}, false},
      {site, {true, true, "about:blank"}, false},
      // A home_url without a host trusts the pages under it only.
      {"file:///srv/site/", {true, true, "file:///srv/site/py/p/new.py"}, true},
      {"file:///srv/site/", {true, true, "file:///srv/other.html"}, false},
      {"", {true, true, "http://example.com:8080/"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site + " <- " + c.source.page_url);
    EXPECT_EQ(MayChangeCollection(c.source, c.site, kHome), c.allowed);
  }
}

}  // namespace
}  // namespace kelvanis
