#include "app/page_dialogs.h"

#include <memory>
#include <string_view>
#include <utility>

#include "router/guard.h"

namespace kelvanis {

namespace {

constexpr char kTitle[] = "Kelvanis";

// A modal message dialog of the program with its two or one buttons; `no`
// may be null for a dialog with one button, which then answers "yes".
GtkWidget* NewDialog(GtkWindow* parent, GtkMessageType type, const std::string& text,
                     const char* no_label, const char* yes_label, bool destructive = false) {
  g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", valid);
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  if (no_label) gtk_dialog_add_button(GTK_DIALOG(dialog), no_label, GTK_RESPONSE_NO);
  GtkWidget* yes = gtk_dialog_add_button(GTK_DIALOG(dialog), yes_label, GTK_RESPONSE_YES);
  if (destructive)
    gtk_style_context_add_class(gtk_widget_get_style_context(yes), "destructive-action");
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  no_label ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
  return dialog;
}

// A page's dialog while the user answers it. The script dialog is closed,
// and so answered, when the GTK dialog goes, whatever way it goes.
struct PageDialog {
  WebKitScriptDialog* script;
  GtkEntry* entry;  // the prompt's text field; null for the others

  static void Close(gpointer data, GClosure* /*closure*/) {
    auto* dialog = static_cast<PageDialog*>(data);
    webkit_script_dialog_close(dialog->script);
    webkit_script_dialog_unref(dialog->script);
    delete dialog;
  }
};

void OnPageDialogResponse(GtkDialog* widget, gint response, gpointer data) {
  auto* dialog = static_cast<PageDialog*>(data);
  const bool yes = response == GTK_RESPONSE_YES;
  switch (webkit_script_dialog_get_dialog_type(dialog->script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog->script, yes);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text the prompt answers null, as for Cancel.
      if (yes)
        webkit_script_dialog_prompt_set_text(dialog->script, gtk_entry_get_text(dialog->entry));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  gtk_widget_destroy(GTK_WIDGET(widget));  // closes the script dialog
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The buttons of a page's confirm(): those of the program's own question
// when a page of the local service asks one, else plain はい／いいえ.
struct ConfirmButtons {
  const char* no;
  const char* yes;
  bool destructive;
};

ConfirmButtons ButtonsFor(WebKitWebView* view, const std::string& question) {
  const char* uri = webkit_web_view_get_uri(view);
  const bool own_page =
      uri != nullptr && g_str_has_prefix(uri, (std::string(kLocalServiceScheme) + ":").c_str());
  if (own_page && EndsWith(question, "を削除しますか？")) {
    return {"キャンセル(_C)", "削除する(_D)", true};
  }
  if (own_page && EndsWith(question, "このまま保存しますか？")) {
    return {"キャンセル(_C)", "このまま保存(_S)", false};
  }
  return {"いいえ(_N)", "はい(_Y)", false};
}

gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* script, gpointer parent) {
  const char* message = webkit_script_dialog_get_message(script);
  const std::string text = message ? message : "";
  GtkWidget* widget = nullptr;
  GtkEntry* entry = nullptr;
  switch (webkit_script_dialog_get_dialog_type(script)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      widget = NewDialog(GTK_WINDOW(parent), GTK_MESSAGE_INFO, text, nullptr, "閉じる(_C)");
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
      const ConfirmButtons buttons = ButtonsFor(view, text);
      widget = NewDialog(GTK_WINDOW(parent), GTK_MESSAGE_QUESTION, text, buttons.no, buttons.yes,
                         buttons.destructive);
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      widget = NewDialog(GTK_WINDOW(parent), GTK_MESSAGE_QUESTION, text, "キャンセル(_C)", "OK");
      entry = GTK_ENTRY(gtk_entry_new());
      const char* value = webkit_script_dialog_prompt_get_default_text(script);
      gtk_entry_set_text(entry, value ? value : "");
      gtk_entry_set_activates_default(entry, TRUE);
      gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_YES);
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
      gtk_box_pack_end(GTK_BOX(area), GTK_WIDGET(entry), FALSE, FALSE, 0);
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      // The page gives no text of its own here: the question is the program's.
      widget = NewDialog(GTK_WINDOW(parent), GTK_MESSAGE_QUESTION, kUnsavedQuestion, kKeepEditing,
                         kLeaveUnsaved, true);
      break;
  }
  if (!widget) return FALSE;  // a kind this program does not know: WebKit's own
  auto* dialog = new PageDialog{webkit_script_dialog_ref(script), entry};
  g_signal_connect_data(widget, "response", G_CALLBACK(OnPageDialogResponse), dialog,
                        &PageDialog::Close, GConnectFlags(0));
  gtk_widget_show_all(widget);
  return TRUE;
}

}  // namespace

void ShowPageDialogsAsOwn(WebKitWebView* view, GtkWindow* parent) {
  g_signal_connect_object(view, "script-dialog", G_CALLBACK(OnScriptDialog), parent,
                          GConnectFlags(0));
}

void AskQuestion(GtkWindow* parent, const std::string& question, const char* no_label,
                 const char* yes_label, bool destructive, std::function<void(bool yes)> on_answer) {
  GtkWidget* dialog =
      NewDialog(parent, GTK_MESSAGE_QUESTION, question, no_label, yes_label, destructive);
  using Answer = std::function<void(bool)>;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* widget, gint response, gpointer data) {
        // The answer is taken out first: destroying the dialog frees it.
        Answer answer = std::move(*static_cast<Answer*>(data));
        gtk_widget_destroy(GTK_WIDGET(widget));
        answer(response == GTK_RESPONSE_YES);
      }),
      new Answer(std::move(on_answer)),
      +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

}  // namespace kelvanis
