// The catalogue of the program's own words on the C++ side: the status
// bar's lines, the error pages, the local service's pages and the window's
// dialogs. Each text is one UTF-8 literal marked with N_, so that
// `xgettext --keyword=N_` can collect them for translation; a text holding
// a value names it with a placeholder ("{path}", filled by texts/fill.h)
// instead of being cut around it. Texts whose name ends in Html are HTML
// (they hold markup) and go into a page as they are; the others are plain
// text, escaped by whoever puts them into a page.
//
// Not here: the texts the start page, the jump page and the busy page are
// written with (pages/home_page.*, pages/jump_page.*), the window's menu
// bar, and the messages of the command-line tool. The page scripts' words
// are in assets/texts.js.
//
// Words used alike everywhere, here, in the page scripts' words and in the
// desktop entry: 項目 is always an entry, 欄 a field of a form (タイトル,
// 説明, キーワード, ルート).
#pragma once

#include <string_view>

// Marks a text for translation without translating it here.
#ifndef N_
#define N_(text) text
#endif

namespace kelvanis {

// ---- The status bar (router/status_text.h, router/router.h) ----

// The shown name of an untitled entry.
inline constexpr char kUntitled[] = N_("（無題）");
inline constexpr char kAddedStatus[] = N_("登録しました（番号 {id}）");
inline constexpr char kEditedStatus[] = N_("更新しました");
inline constexpr char kDeletedStatus[] = N_("削除しました：「{title}」");
inline constexpr char kSaveFailedStatus[] = N_("保存できませんでした：{problem}");
inline constexpr char kDeleteFailedStatus[] = N_("削除できませんでした：{problem}");
// The start page's line: every entry, or the entries a search found.
inline constexpr char kAllListedStatus[] = N_("全 {count} 件");
inline constexpr char kFoundStatus[] = N_("「{key}」：{count} 件");
// Two lines shown at once, the one kept in front first (app/status_line.h).
inline constexpr char kTwoStatuses[] = N_("{first}　{second}");
// The status line while an operation waits for a lock.
inline constexpr char kWaitingText[] =
    N_("待機中…（データベースがほかのプログラムに使われています）");
// The status line of a save asked for while another waits.
inline constexpr char kStillWaitingText[] =
    N_("待機中…：前の保存がまだ終わっていないため、この操作は行いませんでした");
// The status line of saves given up while they waited.
inline constexpr char kGaveUpText[] =
    N_("保存を取りやめました：データベースがほかのプログラムに使われていたため、"
       "変更は保存されていません");
// The status line of a start page that could not be written.
inline constexpr char kPageNotWrittenText[] = N_("スタートページを書き込めませんでした");
// The exception report of a failure that names no cause.
inline constexpr char kUnexpectedErrorText[] = N_("予期しないエラーが発生しました");
// The router's refusals.
inline constexpr char kPageStoppedText[] = N_("ページが項目を変更しようとしたため止めました");
inline constexpr char kPostUnreadText[] =
    N_("送信された内容を読み取れなかったため、項目を変更しませんでした");

// ---- Why an operation on the database failed, as a clause ----

inline constexpr char kNoDatabaseText[] = N_("データベース kelvanis.db がありません");
inline constexpr char kDatabaseBusyText[] =
    N_("データベースがほかのプログラムに使われています。しばらくしてから、もう一度お試しください");
// A failed write, by its cause.
inline constexpr char kDiskFullText[] =
    N_("データベース kelvanis.db に書き込めませんでした：ディスクの空きが足りません");
inline constexpr char kWriteIoErrorText[] =
    N_("データベース kelvanis.db に書き込めませんでした：ディスクの読み書きに失敗しました（I/O "
       "エラー）");
inline constexpr char kReadOnlyText[] =
    N_("データベース kelvanis.db に書き込めませんでした：ファイルかディスクが読み取り専用です");
inline constexpr char kNoWritePermissionText[] =
    N_("データベース kelvanis.db に書き込めませんでした：書き込む権限がありません");
inline constexpr char kNotWritableText[] =
    N_("データベース kelvanis.db に書き込めませんでした（{cause}）");
inline constexpr char kNotFoundText[] = N_("この番号の項目はありません");
inline constexpr char kInvalidIdText[] = N_("項目の番号が正しくありません");
inline constexpr char kDamagedText[] = N_("データベース kelvanis.db が壊れています");
inline constexpr char kUnreadableText[] = N_("データベース kelvanis.db を読み取れません");
inline constexpr char kStoppedText[] = N_("処理を途中で取りやめました");
inline constexpr char kStoreFailedText[] = N_("データベースの処理に失敗しました（{message}）");

// ---- A database file that cannot serve as the collection ----

inline constexpr char kBadDatabaseHeading[] = N_("データベースを使えません");
inline constexpr char kDamagedReason[] =
    N_("データベース {path} が壊れているか、Kelvanis のデータベースではありません。"
       "一覧が空に見えたり欠けたりしないよう、表示も書き込みもしていません。");
inline constexpr char kUnreadableReason[] = N_(
    "データベース {path} を読み取れません。ファイルの権限か、ディスクに問題があるかもしれません。"
    "一覧が空に見えたり欠けたりしないよう、表示も書き込みもしていません。");
inline constexpr char kNotReadReason[] = N_("データベース {path} から項目を読み込めませんでした。");
// Goes before kBadDatabaseSteps when the file could not be read.
inline constexpr char kUnreadableAdvice[] =
    N_("ファイルの権限が原因なら、読み書きできるようにすれば（例：chmod u+rw '{path}'）、"
       "F5 キーでそのまま表示できます。ディスクの問題なら、次の順に進めてください。");
// One step a line.
inline constexpr char kBadDatabaseSteps[] =
    N_("1. このプログラムを閉じてください。\n"
       "2. ファイル {path} を別の名前に変えるか、別の場所へ移してください（中身を調べたり、"
       "取り出したりできるように、消さずに残してください）。\n"
       "3. kelvanis-db init で空のデータベースを作ってください。\n"
       "4. バックアップがあれば kelvanis-db import でそれを読み込んでください。\n"
       "5. プログラムをもう一度起動してください。");
inline constexpr char kBadDatabaseStatus[] =
    N_("{problem}（{message}）：プログラムを閉じ、{path} を別の場所へ移し、"
       "kelvanis-db init のあと kelvanis-db import でバックアップを読み込んでください");

// ---- Opening the official site, or a route that is a web address, in the
// desktop's browser; {what} is kOfficialSiteName or kRouteAddressName ----

inline constexpr char kOfficialSiteName[] = N_("公式ホームページ");
inline constexpr char kRouteAddressName[] = N_("ルートのアドレス");
inline constexpr char kOpenerNotStartedText[] =
    N_("{what}を開けませんでした：{program} を起動できません。\n"
       "既定のウェブブラウザーが設定されているか確かめてください。");
inline constexpr char kOpenerCrashedText[] =
    N_("{what}を開けませんでした：{program} が異常終了しました。\n"
       "既定のウェブブラウザーが設定されているか確かめてください。");
inline constexpr char kOpenerFailedText[] =
    N_("{what}を開けませんでした：{program} がエラー（終了コード {status}）で"
       "終わりました。\n既定のウェブブラウザーが設定されているか確かめてください。");
inline constexpr char kNoOpenerText[] =
    N_("HTML ファイルを開くプログラム (xdg-open, x-www-browser, sensible-browser) "
       "が見つかりません");

// ---- A start page that could not be written ----

inline constexpr char kFileNotCreatedText[] = N_("ファイル {path} を作成できません: {cause}");
inline constexpr char kStartPageNotShownHeading[] = N_("スタートページを表示できません");
inline constexpr char kNoFolderReason[] =
    N_("スタートページを置くフォルダ {folder} がありません。");
inline constexpr char kNoFolderAdvice[] =
    N_("このフォルダを作るか、プログラムのフォルダをもう一度用意してください。"
       "直したら F5 キーでもう一度読み込めます。");
inline constexpr char kNoPermissionReason[] = N_("フォルダ {folder} に書き込む権限がありません。");
inline constexpr char kNoPermissionAdvice[] =
    N_("このフォルダに書き込めるようにしてください（例：chmod u+w '{folder}'）。"
       "または、書き込める場所にプログラムのフォルダを置いてください。"
       "直したら F5 キーでもう一度読み込めます。");
inline constexpr char kNotWrittenReason[] = N_("ファイル {path} を書き込めませんでした。");
inline constexpr char kNotWrittenAdvice[] =
    N_("ディスクの空き容量と、同じ名前のフォルダなどがその場所をふさいでいないかを"
       "確かめてください。直したら F5 キーでもう一度読み込めます。");

// ---- A data folder that could not be readied ----

inline constexpr char kNoHomeText[] =
    N_("ホームフォルダが分かりません (HOME が設定されていません)");
inline constexpr char kFolderNotMadeText[] = N_("データフォルダ {path} を作成できません ({cause})");
inline constexpr char kNoInstalledFilesText[] =
    N_("インストールされたファイル {path} (kelvanis.ini と page/) が見つかりません");
inline constexpr char kDatabaseNotMadeText[] = N_("データベース {path} を作成できません ({cause})");
inline constexpr char kFolderNotWritableText[] =
    N_("データフォルダの {path} に書き込めません ({cause})");
inline constexpr char kFolderNotReadyText[] = N_("データフォルダを用意できません ({cause})");

// ---- The page shown in place of one that could not be shown ----

inline constexpr char kErrorDetail[] = N_("詳細：{detail}");
inline constexpr char kErrorPageKeys[] = N_("F5 キーで読み込み直し、Alt+H でホームへ戻ります。");
inline constexpr char kLoadErrorHeading[] = N_("ページを表示できません");
inline constexpr char kLoadErrorReason[] = N_("次のページを読み込めませんでした：{url}");
inline constexpr char kFileLoadAdvice[] =
    N_("ファイルがあり、読み取りできるか確かめてください。"
       "プログラムのフォルダの page フォルダにあるはずのファイルです。");
inline constexpr char kWebLoadAdvice[] =
    N_("ネットワークにつながっているか、"
       "kelvanis.ini の [common] にある home_url のアドレスが正しいか確かめてください。");
inline constexpr char kAddressAdvice[] = N_("アドレスが正しいか確かめてください。");

// ---- The local service's pages (site/) ----

// The link to the start page at the top of every page.
inline constexpr char kHomeLink[] = N_("ホーム");
inline constexpr char kBackToList[] = N_("一覧へ戻る");
// The labels of an entry's fields.
inline constexpr char kTitleLabel[] = N_("タイトル");
inline constexpr char kDescLabel[] = N_("説明");
inline constexpr char kKeywordsLabel[] = N_("キーワード");
inline constexpr char kRouteLabel[] = N_("ルート");
// Before the viewer's keywords and its entry number.
inline constexpr char kShownKeywords[] = N_("キーワード:");
inline constexpr char kShownNumber[] = N_("番号: {id}");
inline constexpr char kNewEntryHeading[] = N_("新規作成");
inline constexpr char kAddButton[] = N_("登録");
inline constexpr char kEditHeading[] = N_("編集");
inline constexpr char kUpdateButton[] = N_("更新");
inline constexpr char kDeleteButton[] = N_("削除");
// The delete button's question; the window's dialog knows it by its end,
// kDeleteQuestionEnd.
inline constexpr char kDeleteQuestion[] = N_("「{title}」を削除しますか？");
inline constexpr char kDeleteUntitledQuestion[] = N_("番号 {id} の項目（無題）を削除しますか？");
// A save that failed; the viewer shows why ({problem}) above it.
inline constexpr char kNotSavedNote[] =
    N_("この項目は保存できませんでした。"
       "送信した内容は下のとおりです。"
       "入力し直さずに、下の「もう一度保存」から送り直せます。");
inline constexpr char kEditNotSavedNote[] =
    N_("この変更は保存できませんでした。"
       "保存されている項目は変わっていません。送信した内容は下のとおりです。"
       "入力し直さずに、下の「もう一度保存」から送り直せます。");
inline constexpr char kNotDeletedNote[] = N_("この項目は削除されていません。");
inline constexpr char kSaveAgainHeading[] = N_("もう一度保存する");
inline constexpr char kSaveAgainButton[] = N_("もう一度保存");
inline constexpr char kNoNumberNote[] = N_("この項目には番号がないため、編集も削除もできません。");
inline constexpr char kSearchHeading[] = N_("検索");
// The name of the search page's list of results, for screen readers.
inline constexpr char kResultsLabel[] = N_("検索結果");
inline constexpr char kSearchPlaceholder[] =
    N_("タイトル・説明・キーワード・ルート（読み、ローマ字でも）");
inline constexpr char kStaleNote[] =
    N_("ほかのプログラムがデータベースを使っているため、最新の内容を確かめられませんでした。"
       "この結果は古いかもしれません。");
inline constexpr char kForeignHeading[] = N_("ほかのページから送られた内容");
inline constexpr char kForeignNote[] =
    N_("この内容は Kelvanis Personal が送ったものではありません。"
       "ほかのページがこの画面に送ってきた値を、そのまま文字として示します。"
       "保存されたかどうかも、この画面からは分かりません。");
inline constexpr char kWindowOnlyNote[] =
    N_("項目は Kelvanis Personal のウィンドウでだけ表示します。");
inline constexpr char kNotFoundHeading[] = N_("not found");
inline constexpr char kPageNotFoundNote[] = N_("ページが見つかりません。");
inline constexpr char kNoSuchEntryNote[] = N_("この番号の項目はありません。");
inline constexpr char kDatabaseBusyHeading[] = N_("データベース使用中");
inline constexpr char kEntryBusyNote[] =
    N_("データベースがほかのプログラムに使われているため、項目を読み込めませんでした。"
       "しばらくしてから、もう一度お試しください。");
inline constexpr char kNoEntryHeading[] = N_("項目がありません");
inline constexpr char kEntryNotStoredNote[] = N_("番号 {id} の項目はデータベースにありません。");
inline constexpr char kMaybeDeletedNote[] = N_("削除されたのかもしれません。");
inline constexpr char kShowingSentNote[] = N_("表示しているのは送信した内容です。");

// A remark on one field of an entry, under its label.
inline constexpr char kFieldNoteHtml[] = N_("<b>{field}</b>：{note}");
// What became of a save, field by field (site/save_report.h).
inline constexpr char kStoredOtherwiseNote[] =
    N_("保存されている内容は、送信した内容と異なります。");
inline constexpr char kCutNote[] =
    N_("{limit} バイトを超えたため、末尾の {count} 文字は保存されませんでした。");
inline constexpr char kChangedNote[] = N_("次の文字は別の形で保存されました：{characters}。");
inline constexpr char kChangedMoreNote[] =
    N_("次の文字は別の形で保存されました：{characters} など。");
inline constexpr char kChangedCharacter[] = N_("「{typed}」→「{stored}」");
inline constexpr char kChangedBytes[] = N_("UTF-8 でないバイト→「{stored}」");
inline constexpr char kListSeparator[] = N_("、");
inline constexpr char kNulNote[] = N_("NUL 文字から後は保存されませんでした。");

// The page about the program (site/site_pages.h, InfoPage); {dir} is the
// data folder, ending in "/", and {url} the value of home_url.
inline constexpr char kEmptyValue[] = N_("（空）");
inline constexpr char kInfoHeading[] = N_("Kelvanis Personal について");
inline constexpr char kInfoIntro[] =
    N_("Kelvanis Personal（ケルヴァニス パーソナル）は、タイトル・説明・キーワード・ルートを"
       "持つ項目を手元のデータベースに保存し、キーワードで探すプログラムです。"
       "ページはプログラムの中で作られるので、インターネットにつながなくても使えます。");
inline constexpr char kInfoPlacesHeading[] = N_("データと設定の場所");
inline constexpr char kInfoDataFolder[] = N_("データフォルダ");
inline constexpr char kInfoEntries[] = N_("項目");
inline constexpr char kInfoEntriesHtml[] =
    N_("<code>{dir}kelvanis.db</code>（バックアップするのはこのファイルです。"
       "<code>kelvanis-db export</code> でも書き出せます）");
inline constexpr char kInfoSettings[] = N_("設定");
inline constexpr char kInfoPages[] = N_("ページ");
inline constexpr char kInfoPagesHtml[] =
    N_("<code>{dir}page/</code>（プログラムが書き直すので、バックアップは要りません）");
inline constexpr char kInfoHomeUrlHeading[] = N_("公式ホームページのアドレス（home_url）");
inline constexpr char kInfoHomeUrlHtml[] =
    N_("設定ファイルの <code>[common]</code> にある <code>home_url</code> は、"
       "オンラインのサービスのアドレスです。http:// か https:// で始まるアドレスにすると、"
       "新規作成と項目の表示にそのサービスのページが使われ、メニューの「公式ホームページ」は"
       "そのアドレスをウェブブラウザーで開きます。");
inline constexpr char kInfoValueHtml[] =
    N_("いまの値は <code id=\"home-url\">{url}</code> です。<code>kelvanis://site/</code> "
       "はプログラムに組み込まれたページを使うという意味で、ウェブブラウザーでは開けません。");
inline constexpr char kInfoChange[] =
    N_("変えるには、プログラムを閉じてから設定ファイルをテキストエディターで開き、"
       "次のように書いてください。次に起動したときから使われます。"
       "このページから設定を変えることはできません。");

// ---- The window's own windows and dialogs (app/) ----

// The About dialog.
inline constexpr char kAboutTitle[] = N_("Kelvanis について");
inline constexpr char kAboutComments[] =
    N_("ケルヴァニス パーソナル\n自分の項目を手元のデータベースに保存し、キーワードで探します。");
inline constexpr char kCreditsHeading[] = N_("使っているデータとライブラリ");
// Before the licence's own text (MIT, in English as it is written).
inline constexpr char kLicenceNotice[] =
    N_("このプログラムは MIT ライセンスのもとで配布されています。無保証です。"
       "ライセンスの原文は次のとおりです。");
inline constexpr char kIpadicCredit[] =
    N_("IPA 辞書（mecab-ipadic）— 情報処理推進機構 (IPA) のライセンス");
inline constexpr char kIcuCredit[] = N_("ICU — Unicode License");
inline constexpr char kMecabCredit[] = N_("MeCab — BSD / LGPL / GPL");
inline constexpr char kSqliteCredit[] = N_("SQLite — パブリックドメイン");

// The window's questions and the pages' dialogs (app/page_dialogs.h). A
// button's caption marks its access key with "_".
inline constexpr char kUnsavedQuestion[] =
    N_("入力した内容はまだ保存されていません。\n保存せずにこのページを離れますか？");
inline constexpr char kKeepEditing[] = N_("編集を続ける(_K)");
inline constexpr char kLeaveUnsaved[] = N_("保存せずに移動(_L)");
inline constexpr char kQuitUnsaved[] = N_("保存せずに閉じる(_Q)");
// The window's question before it closes or goes elsewhere (ホーム, Ctrl+N)
// while an entry form of the local service holds unsaved edits, with three
// buttons: save first, leave without saving, or stay (kCancelButton).
inline constexpr char kSaveBeforeClosingQuestion[] =
    N_("入力した内容はまだ保存されていません。\n保存してから閉じますか？");
inline constexpr char kSaveBeforeMovingQuestion[] =
    N_("入力した内容はまだ保存されていません。\n保存してから移動しますか？");
inline constexpr char kSaveAndClose[] = N_("保存して閉じる(_S)");
inline constexpr char kSaveAndMove[] = N_("保存して移動(_S)");
// The save asked for there failed: the window and the form stay. {status}
// is the status line of the failure (kSaveFailedStatus).
inline constexpr char kNotClosedText[] =
    N_("{status}\n入力した内容が失われないよう、ウィンドウは閉じていません。");
inline constexpr char kNotMovedText[] =
    N_("{status}\n入力した内容が失われないよう、移動していません。");
inline constexpr char kSaveWaitingQuestion[] =
    N_("ほかのプログラムがデータベースを使っているため、保存がまだ終わっていません。\n"
       "保存できるまで待ちますか？ やめると、その変更は保存されません。");
inline constexpr char kWaitButton[] = N_("待つ(_W)");
inline constexpr char kGiveUpButton[] = N_("保存をやめる(_G)");
inline constexpr char kLoadFailedStatus[] = N_("ページを表示できませんでした");
inline constexpr char kCloseButton[] = N_("閉じる(_C)");
inline constexpr char kCancelButton[] = N_("キャンセル(_C)");
inline constexpr char kOkButton[] = N_("OK");
inline constexpr char kYesButton[] = N_("はい(_Y)");
inline constexpr char kNoButton[] = N_("いいえ(_N)");
// The local service's questions, known by their ends: the delete question
// (kDeleteQuestion, kDeleteUntitledQuestion) and the question before saving
// a field over the byte limit (the page script's overLimitQuestion in
// assets/texts.js).
inline constexpr char kDeleteQuestionEnd[] = N_("を削除しますか？");
inline constexpr char kConfirmDeleteButton[] = N_("削除する(_D)");
inline constexpr char kOverLimitQuestionEnd[] = N_("このまま保存しますか？");
inline constexpr char kSaveAsItIsButton[] = N_("このまま保存(_S)");
static_assert(std::string_view(kDeleteQuestion).ends_with(kDeleteQuestionEnd) &&
              std::string_view(kDeleteUntitledQuestion).ends_with(kDeleteQuestionEnd));

// The shortcuts window: its title and what each key does (app/shortcuts.cc).
inline constexpr char kShortcutsTitle[] = N_("キー操作の一覧");
// A part of the list, where the whole does not fit the screen.
inline constexpr char kShortcutsPageTitle[] = N_("キー操作の一覧（{page}/{pages}）");
inline constexpr char kQuitKey[] = N_("終了");
inline constexpr char kHomeKey[] = N_("ホーム（スタートページ）");
inline constexpr char kSiteKey[] = N_("公式ホームページ");
inline constexpr char kHelpKey[] = N_("ヘルプメニュー");
inline constexpr char kBackForwardKey[] = N_("戻る・進む");
inline constexpr char kNewEntryKey[] = N_("新規作成");
inline constexpr char kSaveFormKey[] = N_("新規作成・編集のフォームを保存");
inline constexpr char kSearchBoxKey[] = N_("スタートページの検索欄");
inline constexpr char kSearchPageKey[] = N_("検索ページ");
inline constexpr char kReloadKey[] = N_("再読み込み");

}  // namespace kelvanis
