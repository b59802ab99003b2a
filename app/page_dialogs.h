// The program's own dialogs on GTK: the questions of pages (alert, confirm,
// prompt, leaving a page) and the window's own yes/no questions. Each is a
// modal message dialog transient for the main window, titled "Kelvanis",
// with Japanese buttons; none runs a nested main loop: the answer arrives
// later, from the dialog's response.
//
// The program's own questions have buttons that say what they do, the one
// that loses something styled as destructive: the delete question of the
// local service's pages (削除する／キャンセル), their question before sending
// a field over the byte limit (このまま保存／キャンセル), the page's question
// before it is left with a changed form (保存せずに移動／編集を続ける:
// kUnsavedQuestion), and the window's before it closes or goes elsewhere
// from a changed entry form (保存して閉じる／保存せずに閉じる／キャンセル,
// 保存して移動／保存せずに移動／キャンセル). Their words are in
// the catalogue (texts/texts.h). Any other page's confirm() gets plain
// はい／いいえ, so a page of another origin cannot dress its question as the
// program's.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "browser/browser.h"
#include "texts/texts.h"

namespace kelvanis {

// Shows a page's dialog (Browser's ScriptDialog event) as the program's own,
// transient for `parent`; `reply` gets the answer when the dialog goes,
// whatever way it goes. The page waits for it; the "no" button is the
// default, so Enter alone never confirms.
void ShowPageDialog(GtkWindow* parent, const ScriptDialog& dialog,
                    Browser::ScriptDialogReply reply);

// Asks `question` with the buttons `no_label` (the default, also Escape)
// and `yes_label`, styled as destructive when `destructive`; `on_answer`
// gets true for `yes_label`. When `parent` is destroyed first, `on_answer`
// is dropped uncalled.
void AskQuestion(GtkWindow* parent, const std::string& question, const char* no_label,
                 const char* yes_label, bool destructive, std::function<void(bool yes)> on_answer);

// The answer to AskSaveBeforeLeaving.
enum class LeaveAnswer { kStay, kLeaveUnsaved, kSaveThenLeave };

// Asks `question` with three buttons, left to right: `leave_label` (leave
// without saving, styled as destructive), キャンセル (stay; also Escape and
// the window's close button) and `save_label` (save first; the default, so
// Enter alone loses nothing). `on_answer` gets the choice; when `parent` is
// destroyed first, it is dropped uncalled.
void AskSaveBeforeLeaving(GtkWindow* parent, const std::string& question, const char* save_label,
                          const char* leave_label, std::function<void(LeaveAnswer)> on_answer);

}  // namespace kelvanis
