#include "site/site_pages.h"

#include "codec/hex.h"
#include "codec/utf8_check.h"
#include "pages/html.h"
#include "script/names.h"
#include "site/site_scripts.h"
#include "store/store.h"

namespace kelvanis {

namespace {

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// A value as element text or attribute value.
std::string Text(std::string_view value) { return HtmlEscape(ValidUtf8(value)); }

// The address of a search on the start page for `key`.
std::string SearchLink(std::string_view key) {
  return "homep.html?key=" + HtmlEscape(QueryEscape(ValidUtf8(key)));
}

std::string Head() {
  return "<!DOCTYPE html>\n"
         "<html lang=\"ja\">\n"
         "<head>\n"
         "<meta charset=\"UTF-8\">\n"
         "<title>Kelvanis</title>\n"
         // Shown in a frame of a page of another origin, the page shows
         // nothing (the response headers say the same to browsers that
         // heed them for this scheme).
         "<script id=\"frame-check\">try { if (window.top !== window && window.top.location.origin "
         "!== "
         "location.origin) throw 0; } catch (e) { document.documentElement.style.display = "
         "\"none\"; }</script>\n"
         "<link rel=\"stylesheet\" type=\"text/css\" href=\"/sviewl.css\">\n"
         "<script src=\"/streetviewl.js\" charset=\"UTF-8\"></script>\n"
         "</head>\n"
         "<body class=\"site\">\n"
         "<h1>Kelvanis</h1>\n"
         "<div class=\"nav\"><a href=\"homep.html?key=\">home</a></div><hr>\n";
}

std::string Tail(std::string_view back_key) {
  return "<hr><div class=\"nav\"><a class=\"back\" href=\"" + SearchLink(back_key) +
         "\">一覧へ戻る</a></div>\n"
         "</body></html>\n";
}

// A textarea keeps a value's leading line break only after one of its own,
// which the parser drops.
std::string TextArea(std::string_view name, std::string_view id, std::string_view value) {
  return "<textarea name=\"" + std::string(name) + "\" id=\"" + std::string(id) +
         "\" rows=\"5\" cols=\"60\">\n" + Text(value) + "</textarea>";
}

std::string TextInput(std::string_view name, std::string_view id, std::string_view value) {
  return "<input type=\"text\" name=\"" + std::string(name) + "\" id=\"" + std::string(id) +
         "\" size=\"60\" value=\"" + Text(value) + "\">";
}

struct FieldDescription {
  const char* name;
  const char* label;
  bool multiline;
};

constexpr FieldDescription kFields[] = {
    {"title", "タイトル", false},
    {"desc", "説明", true},
    {"keywd", "キーワード", false},
    {"rout", "ルート", true},
};

const char* FieldLabel(std::string_view name) {
  for (const FieldDescription& field : kFields) {
    if (name == field.name) return field.label;
  }
  return "";
}

// The four fields of a new or edited entry of the form `form`, as table
// rows; each field is named by its label (id form + "-" + field).
std::string EntryFields(std::string_view form, const ShownEntry& entry) {
  const std::string* values[] = {&entry.title, &entry.des, &entry.keywd, &entry.rout};
  std::string rows;
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const FieldDescription& field = kFields[i];
    const std::string id = std::string(form) + "-" + field.name;
    rows += "<tr><th><label for=\"" + id + "\">" + field.label + "</label></th><td>" +
            (field.multiline ? TextArea(field.name, id, *values[i])
                             : TextInput(field.name, id, *values[i])) +
            "</td></tr>\n";
  }
  return rows;
}

// The start of a form; one that takes an entry's fields counts their bytes
// (data-limit, read by /fieldcount.js).
std::string FormStart(std::string_view name, std::string_view action, bool entry_fields = false) {
  return "<form name=\"" + std::string(name) + "\" method=\"POST\" action=\"" +
         std::string(action) +
         "\" enctype=\"application/x-www-form-urlencoded\" accept-charset=\"UTF-8\"" +
         (entry_fields ? std::string(" ") + names::kByteLimitAttribute + "=\"" +
                             std::to_string(kMaxStoredValueBytes) + "\""
                       : "");
}

// The hidden field of an entry's number.
std::string IdField(std::string_view id) {
  return std::string("<input type=\"hidden\" name=\"") + names::kIdField + "\" value=\"" +
         Text(id) + "\">\n";
}

const char kFieldCountScript[] = "<script src=\"/fieldcount.js\"></script>\n";

// The edit form of an entry, whenever the page is shown (also again from the
// browser's history), asks whether the entry is still stored
// (gone_entry.js).
std::string GoneEntryScript() {
  return std::string("<script>\n") + scripts::kGoneEntry + "</script>\n";
}

std::string NotesBox(const std::vector<FieldNote>& notes) {
  if (notes.empty()) return "";
  std::string box = "<div class=\"notice\"><ul>\n";
  for (const FieldNote& note : notes) {
    box += "<li>";
    if (!note.field.empty()) box += "<b>" + Text(FieldLabel(note.field)) + "</b>：";
    box += Text(note.text) + "</li>\n";
  }
  return box + "</ul></div>\n";
}

std::string KeywordLinks(std::string_view keywd) {
  std::string links;
  for (const std::string& word : SplitKeywords(keywd)) {
    if (!links.empty()) links += " ";
    links += "<a class=\"kwd\" href=\"" + SearchLink(word) + "\">" + Text(word) + "</a>";
  }
  return links;
}

// The delete button's question, naming the entry.
std::string DeleteQuestion(const ShownEntry& entry) {
  if (entry.title.empty()) return "番号 " + entry.id + " の項目（無題）を削除しますか？";
  return "「" + entry.title + "」を削除しますか？";
}

}  // namespace

std::vector<std::string> SplitKeywords(std::string_view keywd) {
  std::vector<std::string> words;
  std::string word;
  size_t i = 0;
  while (i <= keywd.size()) {
    size_t gap = 0;
    if (i == keywd.size()) {
      gap = 1;
    } else if (keywd[i] == ' ') {
      gap = 1;
    } else if (keywd.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
      gap = kIdeographicSpace.size();
    }
    if (gap == 0) {
      word += keywd[i++];
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    i += gap;
  }
  return words;
}

std::string NewEntryPage(std::string_view back_key) {
  return Head() + "<h2>新規作成</h2>\n" + FormStart(names::kNewEntryForm, "new_entry.py", true) +
         ">\n" + "<table class=\"fields\">\n" + EntryFields(names::kNewEntryForm, ShownEntry()) +
         "<tr><td></td><td><input type=\"submit\" value=\"登録\"></td></tr>\n"
         "</table></form>\n" +
         kFieldCountScript + Tail(back_key);
}

std::string EntryPage(const ShownEntry& entry, std::string_view back_key,
                      const std::vector<FieldNote>& notes) {
  const bool failed = entry.id == "-1";
  const bool editable = !failed && IsDecimalId(entry.id);
  std::string page = Head();
  if (failed) {
    page +=
        "<p class=\"error\">この項目は保存できませんでした（the entry could not be saved）。"
        "データベース kelvanis.db がないか、書き込めませんでした。送信した内容は下のとおりです。"
        "入力し直さずに、下の「もう一度保存」から送り直せます。"
        "</p>\n";
  }
  page += NotesBox(notes);
  page += "<div class=\"entry\">\n";
  page += "<h2 class=\"etitle\">" + Text(entry.title) + "</h2>\n";
  page += "<div class=\"ctby\">" + Text(entry.des) + "</div>\n";
  page += "<div class=\"edate\">" + Text(entry.date) + "</div>\n";
  page += "<div class=\"ekwd\">キーワード:&nbsp;<span class=\"kwds\">" + KeywordLinks(entry.keywd) +
          "</span></div>\n";
  page += "<div class=\"erout\">" + Text(entry.rout) + "</div>\n";
  page += "<div class=\"eid\">番号: " + Text(entry.id) + "</div>\n";
  page += "</div>\n";
  if (editable) {
    page += "<hr><h2>編集</h2>\n" + FormStart(names::kEditForm, "edit_entryp.py", true) + ">\n" +
            IdField(entry.id) + "<table class=\"fields\">\n" +
            EntryFields(names::kEditForm, entry) +
            "<tr><td></td><td><input type=\"submit\" value=\"更新\"></td></tr>\n"
            "</table></form>\n" +
            FormStart(names::kDeleteForm, "edit_delep.py") +
            " onsubmit=\"return confirm(this.dataset.question);\" data-question=\"" +
            Text(DeleteQuestion(entry)) + "\">\n" + IdField(entry.id) +
            "<input class=\"delete\" type=\"submit\" value=\"削除\">\n"
            "</form>\n" +
            kFieldCountScript + GoneEntryScript();
  } else if (failed) {
    page += "<hr><h2>もう一度保存する</h2>\n" + FormStart(names::kRetryForm, "new_entry.py", true) +
            ">\n" + "<table class=\"fields\">\n" + EntryFields(names::kRetryForm, entry) +
            "<tr><td></td><td><input type=\"submit\" value=\"もう一度保存\"></td></tr>\n"
            "</table></form>\n" +
            kFieldCountScript;
  } else {
    page += "<p class=\"error\">この項目には番号がないため、編集も削除もできません。</p>\n";
  }
  return page + Tail(back_key);
}

std::string SearchPage(std::string_view query) {
  return Head() +
         "<h2><label for=\"q\">検索</label></h2>\n"
         "<div class=\"finder\"><input type=\"search\" id=\"q\" autocomplete=\"off\" "
         "spellcheck=\"false\" value=\"" +
         Text(query) +
         "\" "
         "placeholder=\"タイトル・説明・キーワード・ルート（読み、ローマ字でも）\"></div>\n"
         "<div id=\"count\" class=\"found\"></div>\n"
         "<p id=\"stale\" class=\"stale\" role=\"status\" hidden>"
         "ほかのプログラムがデータベースを使っているため、最新の内容を確かめられませんでした。"
         "この結果は古いかもしれません。</p>\n"
         "<ol id=\"results\" class=\"found\"></ol>\n"
         "<script src=\"/search.js\"></script>\n" +
         Tail("");
}

std::string ForeignPostPage(const ShownEntry& posted) {
  std::string page = Head();
  page +=
      "<h2>ほかのページから送られた内容</h2>\n"
      "<p class=\"error foreign\">この内容は Kelvanis Personal が送ったものではありません。"
      "ほかのページがこの画面に送ってきた値を、そのまま文字として示します。"
      "保存されたかどうかも、この画面からは分かりません。</p>\n"
      "<table class=\"fields foreign\">\n";
  const std::pair<const char*, const std::string*> rows[] = {
      {"id", &posted.id},       {"title", &posted.title}, {"des", &posted.des},
      {"keywd", &posted.keywd}, {"date", &posted.date},   {"rout", &posted.rout}};
  for (const auto& [name, value] : rows) {
    page += std::string("<tr><th>") + name + "</th><td><pre>" + Text(*value) + "</pre></td></tr>\n";
  }
  return page + "</table>\n" + Tail("");
}

std::string WindowOnlyPage() {
  return MessagePage("Kelvanis", "項目は Kelvanis Personal のウィンドウでだけ表示します。");
}

std::string MessagePage(std::string_view heading, std::string_view message) {
  return Head() + "<h2>" + Text(heading) + "</h2>\n<p class=\"error\">" + Text(message) + "</p>\n" +
         Tail("");
}

std::string NotFoundPage(std::string_view message) { return MessagePage("not found", message); }

std::string InfoPage(std::string_view app_dir, std::string_view home_url) {
  const std::string dir = Text(app_dir);
  const std::string url = home_url.empty() ? "（空）" : Text(home_url);
  return Head() +
         "<div class=\"info\">\n"
         "<h2>Kelvanis Personal について</h2>\n"
         "<p>Kelvanis Personal（ケルヴァニス パーソナル）は、タイトル・説明・キーワード・ルートを"
         "持つ項目を手元のデータベースに保存し、キーワードで探すプログラムです。"
         "ページはプログラムの中で作られるので、インターネットにつながなくても使えます。</p>\n"
         "<h3>データと設定の場所</h3>\n"
         "<table class=\"fields\">\n"
         "<tr><th>データフォルダ</th><td><code>" +
         dir +
         "</code></td></tr>\n"
         "<tr><th>項目</th><td><code>" +
         dir +
         "kelvanis.db</code>（バックアップするのはこのファイルです。"
         "<code>kelvanis-db export</code> でも書き出せます）</td></tr>\n"
         "<tr><th>設定</th><td><code>" +
         dir +
         "kelvanis.ini</code></td></tr>\n"
         "<tr><th>ページ</th><td><code>" +
         dir +
         "page/</code>（プログラムが書き直すので、バックアップは要りません）</td></tr>\n"
         "</table>\n"
         "<h3>公式ホームページのアドレス（home_url）</h3>\n"
         "<p>設定ファイルの <code>[common]</code> にある <code>home_url</code> は、"
         "オンラインのサービスのアドレスです。http:// か https:// で始まるアドレスにすると、"
         "新規作成と項目の表示にそのサービスのページが使われ、メニューの「公式ホームページ」は"
         "そのアドレスをウェブブラウザーで開きます。</p>\n"
         "<p>いまの値は <code id=\"home-url\">" +
         url +
         "</code> です。<code>kelvanis://site/</code> はプログラムに組み込まれたページを"
         "使うという意味で、ウェブブラウザーでは開けません。</p>\n"
         "<p>変えるには、プログラムを閉じてから設定ファイルをテキストエディターで開き、"
         "次のように書いてください。次に起動したときから使われます。"
         "このページから設定を変えることはできません。</p>\n"
         "<pre class=\"erout\">[common]\nhome_url=https://example.jp/kelvanis/</pre>\n"
         "</div>\n" +
         Tail("");
}

}  // namespace kelvanis
