/*
 * Decides, from a navigation's source and the URLs involved, whether it may change the collection,
 * drive the start page, or open outside. Pages are compared by their lower-cased scheme and
 * authority. The start page is compared by its decoded URL without query or fragment.
 */
#include "router/guard.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "codec/form.h"

namespace kelvanis {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The URL without its query and fragment.
std::string_view WithoutQuery(std::string_view url) {
  // std::min takes whichever of "?" and "#" comes first; with neither, npos keeps the whole URL.
  return url.substr(0, std::min(url.find('?'), url.find('#')));
}

// The scheme and authority of a URL in lower case, as "http://host:port";
// "" for a URL without a scheme. A URL without an authority gives its
// scheme and ":" alone.
std::string Origin(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::string();
  std::string_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return Lower(url.substr(0, colon + 1));
  const size_t end = rest.find_first_of("/?#", 2);
  return Lower(url.substr(0, colon + 1 + std::min(end, rest.size())));
}

bool HasHost(std::string_view origin) {
  const size_t slashes = origin.find("//");
  return slashes != std::string_view::npos && slashes + 2 < origin.size();
}

// The start page, however the browser spells its escapes.
bool IsStartPage(std::string_view page_url, const std::string& home_page_url) {
  return !page_url.empty() &&
         DecodeFormText(WithoutQuery(page_url)) == DecodeFormText(WithoutQuery(home_page_url));
}

bool IsTrustedPage(std::string_view page_url, const std::string& site_url,
                   const std::string& home_page_url) {
  if (page_url.empty()) return false;
  const std::string origin = Origin(page_url);
  if (origin.starts_with(std::string(kLocalServiceScheme) + ":")) return true;
  if (IsStartPage(page_url, home_page_url)) return true;
  const std::string site_origin = Origin(site_url);
  if (site_origin.empty()) return false;
  // A site with a host needs scheme, host and port to match exactly. Otherwise the page's URL must
  // begin with site_url itself.
  if (HasHost(site_origin)) return origin == site_origin;
  return page_url.starts_with(site_url);
}

}  // namespace

bool MayChangeCollection(const NavigationSource& source, const std::string& site_url,
                         const std::string& home_page_url) {
  return source.user_gesture && source.main_frame &&
         IsTrustedPage(source.page_url, site_url, home_page_url);
}

bool MayDriveStartPage(const NavigationSource& source, const std::string& url,
                       const std::string& home_page_url) {
  if (source.program_started || source.user_gesture) return true;
  // A history move counts only when its target is the start page itself.
  if (source.history && IsStartPage(url, home_page_url)) return true;
  const bool own_page = IsStartPage(source.page_url, home_page_url) ||
                        Origin(source.page_url).starts_with(std::string(kLocalServiceScheme) + ":");
  // The program's own pages count only when the frame is known to be the top-level one.
  if (source.frame_known && source.main_frame && own_page) return true;
  return source.reloads_page && IsStartPage(source.page_url, home_page_url);
}

bool OpensOutside(const NavigationSource& source, const std::string& url) {
  return source.user_gesture && source.frame_known && source.main_frame &&
         Origin(source.page_url).starts_with(std::string(kLocalServiceScheme) + ":") &&
         IsWebUrl(url);
}

}  // namespace kelvanis
