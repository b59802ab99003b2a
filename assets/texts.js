// The page scripts' words: the catalogue of the texts that the scripts of
// the start page and of the local service's pages show (項目 is always an
// entry, 欄 one of its fields, as in texts/texts.h). The build puts this
// file in front of each page script of the page folder (streetviewl.js,
// search.js), so every page that loads one of them has kTexts; the local
// service's pages load streetviewl.js in their head, before their own
// scripts (the field counter and the check for a deleted entry, built into
// the program). A value's place in a text is "{name}", filled by fill_text. The
// start page's own lines are part of the page file and not here; the
// window's and the local service's words are in texts/texts.h.

"use strict";

// Marks a text for translation (xgettext --keyword=N_) without translating
// it here.
function N_(text) {
  return text;
}

var kTexts = {
  // An entry without a title.
  untitled: N_("（無題）"),
  // The question before leaving a form with changes.
  leaveQuestion: N_("入力した内容はまだ保存されていません。保存せずにこのページを離れますか？"),
  // The start page: its search box and the link to the search page.
  allPlaceholder: N_("空欄ですべての項目を表示"),
  searchLink: N_("すべての項目から探す"),
  searchLinkHint: N_("読みやローマ字でも、タイトル・説明・キーワード・ルートから探す (Ctrl+K)"),
  // The start page's list, for a screen reader, and the button of a long
  // description shown in a few lines.
  entryList: N_("項目の一覧"),
  showWhole: N_("続きを表示"),
  showLess: N_("たたむ"),
  // The start page's empty list; {link} is the new-entry link, newEntry.
  noEntries: N_("まだ項目がありません。上の「{link}」から最初の項目を登録できます。"),
  newEntry: N_("新規作成"),
  noMatch: N_("「{key}」に一致する項目はありません。"),
  searchFurther: N_("読みやローマ字でも、すべての項目から探す"),
  // The title field of the entry forms.
  titlePlaceholder: N_("タイトルを入力してください（空欄でも保存できます）"),
  // The local service's entry forms: the bytes a field takes as stored
  // (site/field_count.js), and an edit form whose entry is gone
  // (site/gone_entry.js). The window's dialog knows overLimitQuestion by its
  // end (kOverLimitQuestionEnd in texts/texts.h); {fields} is one
  // overLimitField a line.
  byteCount: N_("{bytes} / {limit} バイト"),
  byteCountOver: N_("{bytes} / {limit} バイト：{limit} バイトを超えた分は保存されません"),
  overLimitField: N_("・{field}：{bytes} バイト"),
  overLimitQuestion: N_(
    "次の欄が {limit} バイトを超えています。超えた分は保存されません。\n{fields}\n\nこのまま保存しますか？"
  ),
  entryGone: N_(
    "番号 {id} の項目は削除されています。更新はできません。" +
      "下の「新しい項目として保存」から、この内容を新しい項目として保存できます。"
  ),
  saveAsNew: N_("新しい項目として保存"),
  // The search page.
  searchTitle: N_("検索"),
  searchTitleFor: N_("{query} — 検索"),
  preparing: N_("準備中…"),
  notFound: N_("見つかりません"),
  foundCount: N_("{count} 件"),
  foundSome: N_("{count} 件（先頭の {shown} 件を表示）"),
  searchFailed: N_("検索できません: {error}"),
  unreadableAnswer: N_("応答を読めません"),
  noAnswer: N_("応答がありません"),
};

// `text` with each "{name}" that `values` has replaced by its value; values
// are inserted as they are, never searched for placeholders themselves.
function fill_text(text, values) {
  return text.replace(/\{(\w+)\}/g, function (placeholder, name) {
    return Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : placeholder;
  });
}
