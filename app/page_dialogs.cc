#include "app/page_dialogs.h"

#include <memory>
#include <string_view>
#include <utility>

#include "router/guard.h"

namespace kelvanis {

namespace {

constexpr char kTitle[] = "Kelvanis";

// A modal message dialog of the program, titled "Kelvanis", without buttons.
GtkWidget* MessageDialog(GtkWindow* parent, GtkMessageType type, const std::string& text) {
  g_autofree char* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      GTK_BUTTONS_NONE, "%s", valid);
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  return dialog;
}

void MarkDestructive(GtkWidget* button) {
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "destructive-action");
}

// A modal message dialog of the program with its two or one buttons; `no`
// may be null for a dialog with one button, which then answers "yes".
GtkWidget* NewDialog(GtkWindow* parent, GtkMessageType type, const std::string& text,
                     const char* no_label, const char* yes_label, bool destructive = false) {
  GtkWidget* dialog = MessageDialog(parent, type, text);
  if (no_label) gtk_dialog_add_button(GTK_DIALOG(dialog), no_label, GTK_RESPONSE_NO);
  GtkWidget* yes = gtk_dialog_add_button(GTK_DIALOG(dialog), yes_label, GTK_RESPONSE_YES);
  if (destructive) MarkDestructive(yes);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                  no_label ? GTK_RESPONSE_NO : GTK_RESPONSE_YES);
  return dialog;
}

// A page's dialog while the user answers it. The reply is given when the
// GTK dialog goes, whatever way it goes: unanswered, it is dropped (no).
struct PageDialog {
  Browser::ScriptDialogReply reply;
  GtkEntry* entry;  // the prompt's text field; null for the others

  static void Close(gpointer data, GClosure* /*closure*/) { delete static_cast<PageDialog*>(data); }
};

void OnPageDialogResponse(GtkDialog* widget, gint response, gpointer data) {
  auto* dialog = static_cast<PageDialog*>(data);
  const bool yes = response == GTK_RESPONSE_YES;
  if (dialog->reply) {
    Browser::ScriptDialogReply reply = std::move(dialog->reply);
    reply(yes, dialog->entry ? gtk_entry_get_text(dialog->entry) : "");
  }
  gtk_widget_destroy(GTK_WIDGET(widget));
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

ConfirmButtons ButtonsFor(const std::string& page_url, const std::string& question) {
  const bool own_page = page_url.starts_with(std::string(kLocalServiceScheme) + ":");
  if (own_page && EndsWith(question, kDeleteQuestionEnd)) {
    return {kCancelButton, kConfirmDeleteButton, true};
  }
  if (own_page && EndsWith(question, kOverLimitQuestionEnd)) {
    return {kCancelButton, kSaveAsItIsButton, false};
  }
  return {kNoButton, kYesButton, false};
}

}  // namespace

void ShowPageDialog(GtkWindow* parent, const ScriptDialog& dialog,
                    Browser::ScriptDialogReply reply) {
  const std::string& text = dialog.message;
  GtkWidget* widget = nullptr;
  GtkEntry* entry = nullptr;
  switch (dialog.kind) {
    case ScriptDialog::Kind::kAlert:
      widget = NewDialog(parent, GTK_MESSAGE_INFO, text, nullptr, kCloseButton);
      break;
    case ScriptDialog::Kind::kConfirm: {
      const ConfirmButtons buttons = ButtonsFor(dialog.page_url, text);
      widget = NewDialog(parent, GTK_MESSAGE_QUESTION, text, buttons.no, buttons.yes,
                         buttons.destructive);
      break;
    }
    case ScriptDialog::Kind::kPrompt: {
      widget = NewDialog(parent, GTK_MESSAGE_QUESTION, text, kCancelButton, kOkButton);
      entry = GTK_ENTRY(gtk_entry_new());
      gtk_entry_set_text(entry, dialog.default_text.c_str());
      gtk_entry_set_activates_default(entry, TRUE);
      gtk_dialog_set_default_response(GTK_DIALOG(widget), GTK_RESPONSE_YES);
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
      gtk_box_pack_end(GTK_BOX(area), GTK_WIDGET(entry), FALSE, FALSE, 0);
      break;
    }
    case ScriptDialog::Kind::kBeforeUnload:
      // The page gives no text of its own here: the question is the program's.
      widget = NewDialog(parent, GTK_MESSAGE_QUESTION, kUnsavedQuestion, kKeepEditing,
                         kLeaveUnsaved, true);
      break;
  }
  auto* page_dialog = new PageDialog{std::move(reply), entry};
  g_signal_connect_data(widget, "response", G_CALLBACK(OnPageDialogResponse), page_dialog,
                        &PageDialog::Close, GConnectFlags(0));
  gtk_widget_show_all(widget);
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

void AskSaveBeforeLeaving(GtkWindow* parent, const std::string& question, const char* save_label,
                          const char* leave_label, std::function<void(LeaveAnswer)> on_answer) {
  GtkWidget* dialog = MessageDialog(parent, GTK_MESSAGE_QUESTION, question);
  MarkDestructive(gtk_dialog_add_button(GTK_DIALOG(dialog), leave_label, GTK_RESPONSE_REJECT));
  gtk_dialog_add_button(GTK_DIALOG(dialog), kCancelButton, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), save_label, GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  using Answer = std::function<void(LeaveAnswer)>;
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* widget, gint response, gpointer data) {
        // The answer is taken out first: destroying the dialog frees it.
        Answer answer = std::move(*static_cast<Answer*>(data));
        gtk_widget_destroy(GTK_WIDGET(widget));
        answer(response == GTK_RESPONSE_ACCEPT   ? LeaveAnswer::kSaveThenLeave
               : response == GTK_RESPONSE_REJECT ? LeaveAnswer::kLeaveUnsaved
                                                 : LeaveAnswer::kStay);
      }),
      new Answer(std::move(on_answer)),
      +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

}  // namespace kelvanis
