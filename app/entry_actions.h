// The three changes of the collection that the routes ask for: add, edit
// and delete an entry from a posted form. Each is one store call whose
// outcome goes to the status line (router/status_text.h) and, for the entry
// it names, to the search index, before `then` is called.
//
// A store call that finds the database locked waits through StoreRetry
// without blocking. While a save waits, another one is refused with
// kStillWaitingText and its `then` is never called, so a second click never
// stores twice. A delete's line (and the line of saves given up) stays in
// front of the next line, the start page's that follows it.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "app/status_line.h"
#include "app/store_retry.h"
#include "store/connection.h"

namespace kelvanis {

// Where and when an action stores.
struct EntryTarget {
  std::string app_dir;   // the data folder, ending in "/"
  StoreOptions options;  // how one attempt waits for a lock
  std::time_t now;       // the time the entry is stored with
};

class EntryActions {
 public:
  // Told of each entry an action changed, or tried to (by id).
  using Changed = std::function<void(long long id)>;

  // `retry` and `status` must outlive the actions.
  EntryActions(StoreRetry& retry, StatusLine& status, Changed changed)
      : retry_(retry), status_(status), changed_(std::move(changed)) {}

  // `then` gets the store's Status; Add's also the new id, or -1 when
  // nothing was stored.
  void Add(const EntryTarget& target, const std::string& form_body,
           std::function<void(int id, const Status& result)> then);
  void Edit(const EntryTarget& target, const std::string& form_body,
            std::function<void(const Status& result)> then);
  void Delete(const EntryTarget& target, const std::string& form_body,
              std::function<void(const Status& result)> then);

  // Gives up every save that waits for a lock, saying so (kGaveUpText).
  void GiveUpWaitingSaves();

  // Calls `saved` once with the outcome of the next add or edit, after its
  // `then`, or with a stopped Status when saves are given up first; null
  // forgets it. A save refused while another waits is no outcome.
  void WatchNextSave(std::function<void(const Status&)> saved) { watch_ = std::move(saved); }

 private:
  // True, saying so, while a save waits.
  bool RefuseWhileASaveWaits();
  // The entry the posted form names, if its id is one.
  void ChangedByForm(const std::string& form_body);
  // Hands `result` to the watch of the next save, if any.
  void Saved(const Status& result);

  StoreRetry& retry_;
  StatusLine& status_;
  Changed changed_;
  std::function<void(const Status&)> watch_;
};

}  // namespace kelvanis
