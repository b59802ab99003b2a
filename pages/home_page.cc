#include "pages/home_page.h"

#include <array>

#include "codec/hex.h"
#include "codec/sjis.h"
#include "pages/html.h"
#include "pages/page_file.h"
#include "script/names.h"
#include "store/entries.h"

namespace kelvanis {

namespace {

// Byte classes of Shift_JIS text on its way into the page.
constexpr unsigned char kEscaped = 1;    // & < > " ', never the second byte of a character
constexpr unsigned char kConverted = 2;  // not ASCII, or the zero byte that ends the text
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> table{};
  for (unsigned char c : {'&', '<', '>', '"', '\''}) table[c] = kEscaped;
  table[0] = kConverted;
  for (int c = 0x80; c < 256; ++c) table[c] = kConverted;
  return table;
}();

unsigned char ClassesOf(std::string_view sjis) {
  unsigned char classes = 0;
  for (unsigned char c : sjis) classes |= kByteClass[c];
  return classes;
}

// Sets `out` to a Shift_JIS value as the page shows it: the user's text in
// UTF-8 (SjisToDisplayUtf8), escaped for HTML. `classes` is ClassesOf(sjis);
// most values need only one of the two steps, or neither.
void SetPageText(std::string_view sjis, unsigned char classes, std::string* out) {
  switch (classes) {
    case 0:
      out->assign(sjis);
      break;
    case kConverted:  // no "&", so no reference to show as its character
      *out = SjisToUtf8(sjis);
      break;
    default:
      out->clear();
      AppendHtmlEscaped(out, SjisToDisplayUtf8(sjis));
  }
}

std::string PageText(std::string_view sjis) {
  std::string out;
  SetPageText(sjis, ClassesOf(sjis), &out);
  return out;
}

// A value in a link's query: percent-encoded as UTF-8, then escaped.
std::string QueryText(std::string_view sjis) {
  return HtmlEscape(QueryEscape(SjisToDisplayUtf8(sjis)));
}

// What the head and the tail show of the request and the settings.
struct PageTexts {
  std::string site;       // the service's base URL
  std::string key_text;   // the search key, as the page shows it
  std::string key_query;  // the search key in a link's query
  std::string com_query;  // the command in a link's query
};

// The head: the search form and the new-entry link.
void WriteHead(PageFile& page, const PageTexts& texts) {
  page.AppendLine("<html>");
  page.AppendLine("<head><title>Kelvanis</title></head>");
  page.AppendLine("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">");
  page.AppendLine("<link rel=\"stylesheet\" type=\"text/css\" href=\"sviewl.css\">");
  page.AppendLine(
      "<script src=\"streetviewl.js\" type=\"text/javascript\" charset=\"UTF-8\"></script>");
  page.AppendLine("<body onload=\"load_list()\">");
  page.AppendLine("<center><h1>Kelvanis</h1></center>");
  page.AppendLine("<div align=\"right\"><a href=\"home.html\">home</a></div><hr>");
  page.AppendLine(std::string("<form name=\"") + names::kSearchForm +
                  "\" method=\"GET\" action=\"home.html\">");
  page.AppendLine("<table border=0><tr><td width=30></td><td nowrap>");
  page.AppendLine("<input type=\"hidden\" name=\"cmd\" value=\"search\">");
  page.AppendLine(std::string("<b>キーワード：</b><input type=\"text\" name=\"") +
                  names::kSearchKey + "\" value=\"" + texts.key_text + "\">");
  page.AppendLine("&nbsp;&nbsp;<input type=\"submit\" value=\"検索\">");
  page.AppendLine("<span style=\"width:50\"></span>");
  page.AppendLine("<a href=\"" + texts.site + "py/p/new.py?cmd=new&bcmd=" + texts.com_query +
                  "&bkey=" + texts.key_query + "&bpage=0\">");
  page.AppendLine("<font color=blue>新規作成</font>");
  page.AppendLine("</td></tr></table></form><hr><table border=0><tr><td width=30></td><td>");
}

// The lines of each entry, numbered from 1; its buffers are kept from one
// entry to the next.
class EntryWriter {
 public:
  explicit EntryWriter(PageFile& page) : page_(page) {}

  void Write(const EntryRow& row) {
    n_ = std::to_string(++count_);
    SetPageText(row.id, ClassesOf(row.id), &id_);
    decoded_ = HexDecode(row.title);
    SetPageText(decoded_, ClassesOf(decoded_), &title_);
    decoded_ = HexDecode(row.des);
    SetPageText(decoded_, ClassesOf(decoded_), &des_);
    decoded_ = HexDecode(row.keywd);
    SetPageText(decoded_, ClassesOf(decoded_), &keywd_);
    SetPageText(row.edate, ClassesOf(row.edate), &edate_);
    decoded_ = HexDecode(row.rout);
    SetPageText(decoded_, ClassesOf(decoded_), &rout_);

    auto hidden = [&](const char* name, const std::string& value) {
      page_.Append("<input id=\"");
      page_.Append(name);
      page_.Append(n_);
      page_.Append("\" type=\"hidden\" name=\"");
      page_.Append(name);
      page_.Append("\" value=\"");
      page_.Append(value);
      page_.Append("\">\r\n");
    };
    page_.Append(n_);
    page_.Append("&nbsp;<a href=\"javascript:viewlink(");
    page_.Append(n_);
    page_.Append(")\">\r\n");
    page_.Append(title_);
    page_.Append("</a><br>\r\n");
    hidden("eid", id_);
    hidden("etitle", title_);
    hidden("edes", des_);
    hidden("ekeywd", keywd_);
    hidden("erout", rout_);
    hidden("edate", edate_);
    page_.Append("<div class=\"ctby\"><font size=-1>");
    page_.Append(des_);
    page_.Append("</font></div>\r\n");
    page_.Append("<font size=-2 color=green>");
    page_.Append(edate_);
    page_.Append("</font><br>\r\n");
    page_.Append("<font size=-2 color=blown>キーワード:&nbsp;<span id=\"iskwd\">\r\n");
    page_.Append(keywd_);
    page_.Append("</span></font></div><p />\r\n");
  }

  long long count() const { return count_; }

 private:
  PageFile& page_;
  long long count_ = 0;
  std::string n_, id_, title_, des_, keywd_, edate_, rout_, decoded_;
};

// The tail: the script's template and the viewer's form with the entry
// count.
void WriteTail(PageFile& page, const PageTexts& texts, long long count) {
  page.AppendLine("<div id=\"addlst\"></div>");
  page.AppendLine("<span id=\"tmplate\" style=\"display:none;\">");
  page.AppendLine("{no}&nbsp;<a href=\"" + texts.site +
                  "py/p/view.py?cmd=view&id={id}&bcmd=search&bkey=" + texts.key_query +
                  "\">{title}</a>&nbsp;&nbsp;");
  page.AppendLine("<font color=\"navy\"><b>[Public]</b></font><br>");
  page.AppendLine("<div class=\"ctby\"><font size=-1>{des}</font></div>");
  page.AppendLine("<font size=-2 color=green>{date}&nbsp;&nbsp;アクセス:{acnt}'件</font><br>");
  page.AppendLine(
      "<font size=-2 color=blown>キーワード:&nbsp;<span "
      "id=\"iskwd\">{keywd}</span></font></div><p />");
  page.AppendLine("</span>");
  page.AppendLine("<form name=\"mform\" method=\"POST\" action=\"" + texts.site +
                  "py/p/view.py\">");
  page.AppendLine("<input type=\"hidden\" name=\"bkey\" value=\"" + texts.key_text + "\">");
  page.AppendLine("<input type=\"hidden\" name=\"id\" value=\"\">");
  page.AppendLine("<input type=\"hidden\" name=\"title\" value=\"\">");
  page.AppendLine("<input type=\"hidden\" name=\"des\" value=\"\">");
  page.AppendLine("<input type=\"hidden\" name=\"keywd\" value=\"\">");
  page.AppendLine("<input type=\"hidden\" name=\"rout\" value=\"\">");
  page.AppendLine("<input type=\"hidden\" name=\"date\" value=\"\">");
  page.AppendLine("<input type=\"hidden\" name=\"home_url\" value=\"" + texts.site + "\">");
  page.AppendLine("<input type=\"hidden\" name=\"lcnt\" value=\"" + std::to_string(count) + "\">");
  page.AppendLine("</form>");
  page.AppendLine("</body></html>");
}

}  // namespace

std::string HomePagePath(const std::string& app_dir) { return app_dir + "page/home.html"; }

HomePage BuildHomePage(const std::string& app_dir, const std::string& site_url,
                       const std::string& page_path, const std::string& com,
                       const std::string& search_key, const StoreOptions& options) {
  const std::string key = search_key.empty() ? kAllEntriesKey : search_key;
  const PageTexts texts{PageText(site_url), PageText(key), QueryText(key), QueryText(com)};

  HomePage result;
  PageFile page(page_path);
  if (!page.status().ok()) {
    result.page = page.status();
    return result;
  }
  WriteHead(page, texts);
  EntryWriter entries(page);
  result.entries = VisitEntries(
      app_dir, key, [&](const EntryRow& row) { entries.Write(row); }, options);
  // An empty or shortened list would pass for the collection: only a whole
  // result, or no database at all, makes a page. The page object removes
  // its unfinished file.
  if (!result.entries.ok() && result.entries.code() != Status::Code::kNoDatabase) return result;
  WriteTail(page, texts, entries.count());
  result.page = page.Commit();
  if (result.page.ok()) result.listed = entries.count();
  return result;
}

Status WriteBusyPage(const std::string& page_path, const std::string& com, const std::string& key) {
  return WriteLines(
      page_path,
      {"<html>", "<head><title>Kelvanis</title></head>",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
       "<link rel=\"stylesheet\" type=\"text/css\" href=\"sviewl.css\">", "<body>",
       "<center><h1>Kelvanis</h1></center>", std::string("<p id=\"busy\">") + kBusyText + "</p>",
       "<p><a id=\"retry\" href=\"home.html?com=" + QueryText(com) + "&amp;key=" + QueryText(key) +
           "\">もう一度読み込む</a></p>",
       "</body></html>"});
}

}  // namespace kelvanis
