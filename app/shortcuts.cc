#include "app/shortcuts.h"

namespace kelvanis {

namespace {

constexpr Shortcut kShortcuts[] = {
    {"<Alt>f", "Alt+F", "終了", "終了: quit"},
    {"<Alt>h", "Alt+H", "ホーム（スタートページ）", "ホーム: the start page"},
    {"<Alt>p", "Alt+P", "公式ホームページ",
     "公式ホームページ: the service's site in your web browser, or the page that says how to "
     "set it"},
    {"<Alt>e", "Alt+E", "ヘルプメニュー", "ヘルプ: the keys and Kelvanis について"},
    {"<Primary>q <Primary>w", "Ctrl+Q, Ctrl+W", "終了", "quit, as 終了"},
    {"<Alt>Left <Alt>Right", "Alt+Left, Alt+Right", "戻る・進む", "back, forward"},
    {"<Primary>n", "Ctrl+N", "新規作成",
     "the new-entry form (asks first when a changed form would be left)"},
    {"<Primary>s <Primary>Return", "Ctrl+S, Ctrl+Enter", "新規作成・編集のフォームを保存",
     "save the new-entry or edit form of the local service on show"},
    {"<Primary>f", "Ctrl+F", "スタートページの検索欄", "the start page's search box"},
    {"<Primary>k", "Ctrl+K", "検索ページ",
     "the search page: as you type, by reading and romaji, in every field"},
    {"F5", "F5", "再読み込み", "reload (the start page is written afresh)"},
    {"<Primary>question F1", "Ctrl+?, F1", "キー操作の一覧", "this list of keys"},
};

}  // namespace

std::span<const Shortcut> Shortcuts() { return kShortcuts; }

}  // namespace kelvanis
