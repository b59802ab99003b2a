#include "app/entry_actions.h"

#include <memory>
#include <utility>

#include "codec/sjis.h"
#include "router/router.h"
#include "router/status_text.h"
#include "store/store.h"

namespace kelvanis {

bool EntryActions::RefuseWhileASaveWaits() {
  // A second click on the same form must not store it twice once the lock
  // goes.
  if (!retry_.SaveWaiting()) return false;
  status_.Show(kStillWaitingText);
  return true;
}

void EntryActions::ChangedByForm(const std::string& form_body) {
  const std::string id = ParsePostedEntry(form_body).id;
  if (IsDecimalId(id)) changed_(std::stoll(id));
}

void EntryActions::Saved(const Status& result) {
  if (watch_) std::exchange(watch_, nullptr)(result);
}

void EntryActions::Add(const EntryTarget& target, const std::string& form_body,
                       std::function<void(int id, const Status& result)> then) {
  if (RefuseWhileASaveWaits()) return;
  auto id = std::make_shared<int>(-1);
  auto attempt = [target, form_body, id] {
    return TryAddEntry(target.app_dir, form_body, id.get(), target.now, target.options);
  };
  auto done = [this, id, then = std::move(then)](const Status& result) {
    if (result.ok()) {
      status_.Show(AddedStatus(*id));
      changed_(*id);
    } else {
      *id = -1;
      status_.Show(SaveFailedStatus(result));
    }
    then(*id, result);
    Saved(result);
  };
  retry_.Run(true, attempt, done);
}

void EntryActions::Edit(const EntryTarget& target, const std::string& form_body,
                        std::function<void(const Status& result)> then) {
  if (RefuseWhileASaveWaits()) return;
  auto attempt = [target, form_body] {
    return TryEditEntry(target.app_dir, form_body, target.now, target.options);
  };
  auto done = [this, form_body, then = std::move(then)](const Status& result) {
    status_.Show(result.ok() ? EditedStatus() : SaveFailedStatus(result));
    ChangedByForm(form_body);
    then(result);
    Saved(result);
  };
  retry_.Run(true, attempt, done);
}

void EntryActions::Delete(const EntryTarget& target, const std::string& form_body,
                          std::function<void(const Status& result)> then) {
  if (RefuseWhileASaveWaits()) return;
  auto title = std::make_shared<std::string>();  // for the line that says what was deleted
  auto attempt = [target, form_body, title] {
    return TryDeleteEntry(target.app_dir, form_body, target.options, title.get());
  };
  auto done = [this, form_body, title, then = std::move(then)](const Status& result) {
    const std::string line =
        result.ok() ? DeletedStatus(SjisToDisplayUtf8(*title)) : DeleteFailedStatus(result);
    // In front of the start page's line that follows; a delete that failed
    // and stays with its entry says it alone.
    if (DeleteLeadsHome(result)) {
      status_.ShowInFront(line);
    } else {
      status_.Show(line);
    }
    ChangedByForm(form_body);
    then(result);
  };
  retry_.Run(true, attempt, done);
}

void EntryActions::GiveUpWaitingSaves() {
  if (!retry_.GiveUpSaves()) return;
  // Kept in front of the next line (the page the user goes to), as a
  // delete's line is.
  status_.ShowInFront(kGaveUpText);
  Saved(Status::Stopped(kGaveUpText));
}

}  // namespace kelvanis
