/*
 * Checks Fill's substitution of {name} placeholders from a list of names and values, with unknown
 * names, stray braces and unclosed placeholders left as written.
 */
#include "texts/fill.h"

#include <gtest/gtest.h>

namespace kelvanis {
namespace {

TEST(FillTest, PutsEachValueWhereItsNameStands) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"登録しました（番号 {id}）", "登録しました（番号 7）"},
      {"{path}", "/d/x"},
      {"{id} と {path} と {id}", "7 と /d/x と 7"},
      {"「{path}」{id}", "「/d/x」7"},  // values next to each other
      {"no placeholder", "no placeholder"},
      {"{unknown} {id}", "{unknown} 7"},
      {"{ {id} }", "{ 7 }"},
      {"{{id}}", "{7}"},
      {"{id", "{id"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Fill(c.text, {{"id", "7"}, {"path", "/d/x"}}), c.expected) << c.text;
  }
}

TEST(FillTest, NeverLooksForPlaceholdersInValues) {
  // Each value goes in once, as plain text: "{a}{b}" with a="{b}" gives "{b}{a}", not a further
  // expansion.
  EXPECT_EQ(Fill("{a}{b}", {{"a", "{b}"}, {"b", "{a}"}}), "{b}{a}");
  EXPECT_EQ(Fill("「{title}」", {{"title", "{title}"}}), "「{title}」");
}

}  // namespace
}  // namespace kelvanis
