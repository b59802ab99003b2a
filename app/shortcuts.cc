/*
 * Keeps the program's single table of keys as a constant array and hands it out as a read-only
 * span, in the order the documents list them.
 */
#include "app/shortcuts.h"

#include "texts/texts.h"

namespace kelvanis {

namespace {

// Each row pairs space-separated GTK accelerators with the text the documents show. Rows sharing a
// title, such as kQuitKey, are one action reached by different keys.
constexpr Shortcut kShortcuts[] = {
    {"<Alt>f", "Alt+F", kQuitKey, "終了: quit"},
    {"<Alt>h", "Alt+H", kHomeKey, "ホーム: the start page"},
    {"<Alt>p", "Alt+P", kSiteKey,
     "公式ホームページ: the service's site in your web browser, or the page that says how to "
     "set it"},
    {"<Alt>e", "Alt+E", kHelpKey, "ヘルプ: the keys and Kelvanis について"},
    {"<Primary>q <Primary>w", "Ctrl+Q, Ctrl+W", kQuitKey, "quit, as 終了"},
    {"<Alt>Left <Alt>Right", "Alt+Left, Alt+Right", kBackForwardKey, "back, forward"},
    {"<Primary>n", "Ctrl+N", kNewEntryKey,
     "the new-entry form (asks first when a changed form would be left)"},
    {"<Primary>s <Primary>Return", "Ctrl+S, Ctrl+Enter", kSaveFormKey,
     "save the new-entry or edit form of the local service on show"},
    {"<Primary>f", "Ctrl+F", kSearchBoxKey, "the start page's search box"},
    {"<Primary>k", "Ctrl+K", kSearchPageKey,
     "the search page: as you type, by reading and romaji, in every field"},
    {"F5", "F5", kReloadKey, "reload (the start page is written afresh)"},
    {"<Primary>question F1", "Ctrl+?, F1", kShortcutsTitle, "this list of keys"},
};

}  // namespace

std::span<const Shortcut> Shortcuts() { return kShortcuts; }

}  // namespace kelvanis
