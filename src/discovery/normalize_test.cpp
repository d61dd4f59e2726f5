#include "discovery/normalize.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

struct Case {
  const char* title;
  const char* expected;
};

// The worked examples the server's "norm" values follow.
const Case kWorkedExamples[] = {
    {"Starfall Chronicles\u2122: Deluxe Edition", "starfall chronicles"},
    {"Knight's Oath & Sword+", "knights oath and swordplus"},
    {"Rock 'n' Rally", "rock n rally"},
    {"Racing '98", "racing 98"},
    {"Gold Miners - Game of the Year", "miners"},
    {"Mighty Ships 2: Enhanced", "mighty ships 2"},
    {"Goldrush", "goldrush"},
    {"Standards Bureau", "standards bureau"},
    {"Deluxe Edition", ""},
    {"Game  of the Year Racer", "game of the year racer"},
    {"Caf\u00e9 Rush", "caf rush"},
    {"Hero\u2019s Path", "hero s path"},
    {"Hero's Path", "heros path"},
    {"Orbit\u00aeRunner", "orbitrunner"},
    {"Orbit:Runner", "orbit runner"},
    {"Lantern_Keeper", "lantern keeper"},
    {"Hex+Hex Duel", "hexplushex duel"},
    {"Proton 8.0", "proton 8 0"},
};

const Case kEdgeCases[] = {
    // Nothing left.
    {"", ""},
    {"\u2122\u00ae\u00a9", ""},
    {"GOTY", ""},
    {" -- !!! -- ", ""},
    {"Ultimate Gold Bundle: Complete Edition", ""},
    // Lower-casing of every script: a capital may become two characters
    // (dotted capital I), or an ASCII letter (Kelvin sign).
    {"\u0130stanbul Drift", "i stanbul drift"},
    {"\u212Aingdom Rush", "kingdom rush"},
    {"\u212A\u212A\u212A", "kkk"},
    {"Stra\u00dfe Racer", "stra e racer"},
    {"STRA\u1E9EE RACER", "stra e racer"},
    {"\u039F\u0394\u03A5\u03A3\u03A3\u0395\u03A5\u03A3 2", "2"},
    // Apostrophes before letters of other scripts, and "'s" before them.
    {"Knight's\u03A9 Quest", "knights quest"},
    {"Knight's \u03A9", "knights"},
    {"L'\u00c9t\u00e9 Perdu", "l t perdu"},
    {"Knight's_Oath", "knights oath"},
    {"Knight''s", "knights"},
    {"Knight'", "knight"},
    {"'s", "s"},
    // Digits of other scripts are numbers, but not ASCII.
    {"Racing '\u0669\u0668", "racing"},
    {"Racing \uFF19\uFF18", "racing"},
    {"Chapter \u216B", "chapter"},
    // Edition words: whole words only, non-overlapping, also mid-title.
    {"The Gold Edition Of Gold", "the of"},
    {"Goty2", "goty2"},
    {"2Goty", "2goty"},
    {"Deluxe-Edition", ""},
    {"Golden Age Gold", "golden age"},
    {"game of the year", ""},
    {"Game of the Yearly", "game of the yearly"},
    {"Game  of the Year", "game of the year"},
    {"Game\tof the Year", ""},
    {"Definitive_Edition", ""},
    {"Remastered\u00aeEdition", "remasterededition"},
    // Marks and replacements.
    {"Tom & Jerry\u00a9", "tom and jerry"},
    {"C++ Quest", "cplusplus quest"},
    {"A\u2122B\u00aeC\u00a9D", "abcd"},
    // Invalid UTF-8 counts as a replacement character.
    {"Caf\xe9 Rush", "caf rush"},
    {"\xff\xfe", ""},
};

TEST(Normalize, WorkedExamples) {
  for (const Case& c : kWorkedExamples) EXPECT_EQ(normalize(c.title), c.expected) << c.title;
}

TEST(Normalize, EdgeCases) {
  for (const Case& c : kEdgeCases) EXPECT_EQ(normalize(c.title), c.expected) << c.title;
}

}  // namespace
}  // namespace taldrin
