// The entry actions and the status line on their own, without a window: a
// real SQLite file, a recording host for the status bar and the event loop.
#include "app/entry_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/status_line.h"
#include "app/store_retry.h"
#include "codec/hex.h"
#include "router/status_text.h"
#include "tests/store/test_folder.h"
#include "tests/support/recording_host.h"

namespace kelvanis {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::RecordingHost;
using testing::TestFolder;

class EntryActionsTest : public ::testing::Test {
 protected:
  EntryActionsTest() {
    folder_.CreateDatabase();
    folder_.Exec("insert into mcnt values (7, '" + HexEncode("seven") +
                 "', '', '', '2000/01/01 00:00:00', '')");
  }

  EntryTarget Target() const { return {folder_.path(), StoreOptions{100}, 1700000000}; }

  TestFolder folder_;
  RecordingHost host_;
  StatusLine status_{host_};
  StoreRetry retry_{host_, status_};
  std::vector<long long> changed_;
  EntryActions actions_{retry_, status_, [this](long long id) { changed_.push_back(id); }};
};

// Each action tells the index of the entry it changed, or tried to change,
// by its id, and says what it did; `then` follows once.
TEST_F(EntryActionsTest, EachActionNamesItsEntryToTheIndex) {
  int added = 0;
  actions_.Add(Target(), "title=new", [&](int id, const Status&) { added = id; });
  EXPECT_EQ(added, 8);
  int calls = 0;
  actions_.Edit(Target(), "id=7&title=edited", [&](const Status&) { ++calls; });
  actions_.Edit(Target(), "id=99&title=none", [&](const Status&) { ++calls; });  // no such entry
  actions_.Delete(Target(), "id=8", [&](const Status&) { ++calls; });
  actions_.Edit(Target(), "id=x&title=bad", [&](const Status&) { ++calls; });  // no id to name
  EXPECT_EQ(calls, 4);
  EXPECT_THAT(changed_, ElementsAre(8, 7, 99, 8));
  ASSERT_EQ(host_.statuses.size(), 5u);
  EXPECT_EQ(host_.statuses[0], AddedStatus(8));
  EXPECT_EQ(host_.statuses[1], EditedStatus());
  EXPECT_THAT(host_.statuses[2], HasSubstr("保存できませんでした：この番号の項目はありません"));
  EXPECT_EQ(host_.statuses[3], DeletedStatus("new"));
  // The delete's line stays in front of the next one.
  EXPECT_EQ(host_.statuses[4],
            DeletedStatus("new") + "　保存できませんでした：項目の番号が正しくありません");
}

// A failed add names no entry and hands -1 on.
TEST_F(EntryActionsTest, FailedAddNamesNoEntry) {
  folder_.Exec("drop table mcnt");
  int added = 0;
  actions_.Add(Target(), "title=new", [&](int id, const Status&) { added = id; });
  EXPECT_EQ(added, -1);
  EXPECT_TRUE(changed_.empty());
  ASSERT_EQ(host_.statuses.size(), 1u);
  EXPECT_THAT(host_.statuses[0], HasSubstr("保存できませんでした"));
}

// The status line: a line from before a page goes when another page than
// the start page is shown; a line its navigation brought stays; the same
// line again soon after is not shown twice.
TEST(StatusLineTest, LinesGoWithTheirPageAndRepeatsAreQuiet) {
  RecordingHost host;
  StatusLine line(host);
  const std::string start = "file:///d/page/home.html";
  line.Show("全 3 件");
  line.PageShown(start + "?com=search&key=a", start);  // brought by this navigation
  line.PageShown(start + "#top", start);               // the start page again
  line.PageShown("kelvanis://site/py/p/view.py", start);
  line.PageShown("kelvanis://site/py/p/new.py", start);  // nothing left to clear
  EXPECT_THAT(host.statuses, ElementsAre("全 3 件", ""));

  host.statuses.clear();
  line.Show("a");
  line.Show("a");
  line.Show(kWaitingText);
  EXPECT_THAT(host.statuses, ElementsAre("a", kWaitingText));
}

}  // namespace
}  // namespace kelvanis
