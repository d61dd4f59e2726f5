/*
 * Tests epic_library_exact against a local fake of Epic's services. SetUp makes the fake accept
 * one access token and writes a linked token file whose expiry lies far ahead, so most tests never
 * renew it. Each test sets the owned items and catalogue entries, then checks the returned titles
 * and the catalogue request targets the fake recorded; catalog_targets keeps only the requests to
 * the catalogue path.
 */
#include "epic/epic_exact.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/errors.h"
#include "common/json_form.h"
#include "local_server.h"
#include "profile/profile_dir.h"
#include "support/epic_env.h"
#include "support/test_env.h"

namespace taldrin {
namespace {

constexpr const char* ACCESS = "acc-fresh-5f2a";
constexpr const char* CATALOG = "/catalog/api/shared/namespace/";
// Must match CATALOG_QUERY_TAIL in epic_exact.cpp character for character, since the targets are
// compared whole.
constexpr const char* TAIL = "&includeDLCDetails=false&includeMainGameDetails=false&country=DE&locale=de";

class EpicExactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.accept_access_token(ACCESS);
    link({{"access_token", ACCESS}, {"refresh_token", "ref"},
          {"expires_at", "2099-01-01T00:00:00.000Z"}, {"displayName", "Spieler"}});
  }
  void link(const Json& data) { testing::write_bytes(profile().epic_token_file, json_line(data)); }
  Json owned(const std::string& ns, const std::string& id, const std::string& app = "app") {
    return {{"namespace", ns}, {"catalogItemId", id}, {"appName", app}};
  }
  Json game(const std::string& title, Json categories = Json::array({{{"path", "games"}}})) {
    return {{"title", title}, {"categories", categories}};
  }
  std::vector<std::string> catalog_targets() {
    std::vector<std::string> out;
    for (auto& r : fake_.requests_to(CATALOG)) out.push_back(r.target);
    return out;
  }

  testing::ScopedProfile profile_;
  testing::ScopedEpicFake epic_;
  // Bound to the fake inside epic_, which is declared and so initialised first.
  fake::EpicFake& fake_ = epic_.fake();
};

// Traced: nsb is seen first, so its single chunk goes out first; nsa's 31 ids split into 30 and 1.
// Only b0 and a30 have catalogue entries, giving Alpha and Bravo, and every request carries the
// bearer token.
TEST_F(EpicExactTest, ChunksOfThirtyPerNamespaceInFirstSeenOrder) {
  Json assets = Json::array({owned("nsb", "b0")});
  for (int i = 0; i < 31; ++i) assets.push_back(owned("nsa", "a" + std::to_string(i)));
  fake_.set_assets(assets);
  fake_.add_catalog_item("nsb", "b0", game("Bravo"));
  fake_.add_catalog_item("nsa", "a30", game("Alpha"));
  EXPECT_EQ(epic_library_exact(), (std::vector<std::string>{"Alpha", "Bravo"}));
  auto targets = catalog_targets();
  ASSERT_EQ(targets.size(), 3u);
  EXPECT_EQ(targets[0], std::string(CATALOG) + "nsb/bulk/items?id=b0" + TAIL);
  std::string first30;
  for (int i = 0; i < 30; ++i) first30 += (i ? "&id=a" : "id=a") + std::to_string(i);
  EXPECT_EQ(targets[1], std::string(CATALOG) + "nsa/bulk/items?" + first30 + TAIL);
  EXPECT_EQ(targets[2], std::string(CATALOG) + "nsa/bulk/items?id=a30" + TAIL);
  for (auto& r : fake_.requests()) EXPECT_EQ(r.authorization, std::string("bearer ") + ACCESS);
}

// Dropped: the ue namespace, a UE_ app name, an empty or non-string namespace, a missing id and a
// non-object. Fortnite passes here, unlike in the estimate, and a missing appName passes too; x2
// is asked for twice but named once.
TEST_F(EpicExactTest, OwnedItemsAreFilteredBeforeTheCatalogue) {
  fake_.set_assets(Json::array({
      owned("ue", "u1"),                       // engine namespace
      owned("x", "x1", "UE_Marketplace_Kit"),  // engine content elsewhere
      owned("fn", "f1"),                       // Fortnite counts here
      owned("", "e1"),
      {{"namespace", "y"}, {"appName", "a"}},  // no id
      "not an item",
      {{"namespace", 5}, {"catalogItemId", "n1"}},
      {{"namespace", "x"}, {"catalogItemId", "x2"}},  // no appName at all
      owned("x", "x2", "again"),                      // asked for twice
  }));
  fake_.add_catalog_item("fn", "f1", game("Fortnite"));
  fake_.add_catalog_item("x", "x2", game("Xeno"));
  EXPECT_EQ(epic_library_exact(), (std::vector<std::string>{"Fortnite", "Xeno"}));
  EXPECT_EQ(catalog_targets(),
            (std::vector<std::string>{std::string(CATALOG) + "fn/bulk/items?id=f1" + TAIL,
                                      std::string(CATALOG) + "x/bulk/items?id=x2&id=x2" + TAIL}));
}

// The trimmed and untrimmed Zeta merge; the addons pack, the applications item, the blank title
// and the string entry fall out. "Zeta" sorts before "alpha" by byte order.
TEST_F(EpicExactTest, CatalogueItemsNeedTheGameRuleAndATitle) {
  fake_.set_assets(Json::array({owned("n", "1"), owned("n", "2"), owned("n", "3"), owned("n", "4"),
                                owned("n", "5"), owned("n", "6"), owned("n", "7")}));
  fake_.add_catalog_item("n", "1", game("  Zeta  "));
  fake_.add_catalog_item("n", "2", game("Zeta"));
  fake_.add_catalog_item("n", "3", game("alpha"));
  fake_.add_catalog_item("n", "4", game("Pack", Json::array({{{"path", "games"}}, {{"path", "addons"}}})));
  fake_.add_catalog_item("n", "5", game("Tool", Json::array({{{"path", "applications"}}})));
  fake_.add_catalog_item("n", "6", game("   "));
  fake_.add_catalog_item("n", "7", "not an item");
  EXPECT_EQ(epic_library_exact(), (std::vector<std::string>{"Zeta", "alpha"}));
}

// An error status and a non-JSON success are both skipped alike; three recorded requests show that
// no chunk is retried.
TEST_F(EpicExactTest, FailedChunkIsSkipped) {
  fake_.set_assets(Json::array({owned("bad", "1"), owned("good", "2"), owned("odd", "3")}));
  fake_.fail_namespace("bad", {500, "oops"});
  fake_.fail_namespace("odd", {200, "not json"});
  fake_.add_catalog_item("good", "2", game("Good"));
  EXPECT_EQ(epic_library_exact(), (std::vector<std::string>{"Good"}));
  EXPECT_EQ(catalog_targets().size(), 3u);  // no retry
}

// In the namespace a space becomes %20, a slash %2F and the UTF-8 bytes are percent-encoded; in
// the id the slash stays and '+' becomes %2B.
TEST_F(EpicExactTest, NamespaceAndIdsAreEncoded) {
  fake_.set_assets(Json::array({owned("n s/\xC3\xA4", "i/d+1")}));
  fake_.add_catalog_item("n s/\xC3\xA4", "i/d+1", game("Encoded"));
  EXPECT_EQ(epic_library_exact(), (std::vector<std::string>{"Encoded"}));
  EXPECT_EQ(catalog_targets(),
            (std::vector<std::string>{std::string(CATALOG) + "n%20s%2F%C3%A4/bulk/items?id=i/d%2B1" + TAIL}));
}

TEST_F(EpicExactTest, OwnedItemsMustBeAReadableArray) {
  struct Case { std::function<void()> arrange; std::string message; };
  const Case cases[] = {
      {[&] { fake_.set_assets(Json::object()); }, "Unerwartete Antwort von Epic."},
      {[&] { fake_.set_assets("text"); }, "Unerwartete Antwort von Epic."},
      {[&] { link({{"access_token", "unknown-token"}, {"refresh_token", "r"},
                   {"expires_at", "2099-01-01T00:00:00"}, {"displayName", "S"}}); },
       "Epic antwortete mit HTTP 401"},
      {[&] { std::filesystem::remove(profile().epic_token_file); }, "Nicht mit Epic verbunden."},
  };
  // The cases run in order without a reset, so each builds on the last: the 401 case still has the
  // "text" assets but fails on the token, and the last removes the token file. None may reach the
  // catalogue.
  for (const auto& c : cases) {
    c.arrange();
    try {
      epic_library_exact();
      ADD_FAILURE() << "no EpicError for " << c.message;
    } catch (const EpicError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_TRUE(catalog_targets().empty());
  }
}

// Traced: 61 owned ids in namespace n make chunks of 30, 30 and 1, and add_game's item in
// namespace m makes one more; with the refresh POST and the owned-items read that is six requests.
TEST_F(EpicExactTest, StaleTokenIsRenewedOnceForTheWholeRead) {
  fake_.accept_refresh_token("ref-1");
  link({{"access_token", ACCESS}, {"refresh_token", "ref-1"}, {"expires_at", "2020-01-01T00:00:00Z"},
        {"displayName", "Spieler"}});
  Json assets = Json::array();
  for (int i = 0; i < 61; ++i) assets.push_back(owned("n", std::to_string(i)));
  fake_.set_assets(assets);
  fake_.add_game("m", "g", "Game");
  epic_library_exact();
  auto requests = fake_.requests();
  ASSERT_EQ(requests.size(), 6u);  // token, owned items, 3 + 1 catalogue chunks
  EXPECT_EQ(requests[0].method, "POST");
  for (size_t i = 1; i < requests.size(); ++i)
    EXPECT_EQ(requests[i].authorization, requests[1].authorization);
  // All requests after the refresh share one token, and it is not the stale one, so the renewal
  // happened once and served the whole read.
  EXPECT_NE(requests[1].authorization, std::string("bearer ") + ACCESS);
}

// Epic's services answer from a new address: the owned items and a catalogue
// chunk are read where the redirect points, with the token still sent there.
TEST_F(EpicExactTest, RedirectsAreFollowedLikeTheServerClients) {
  LocalTaldrinServer moved;
  fake_.add_game("nsa", "a0", "Alpha");
  moved.redirect("/launcher/api/public/assets/Windows", 302,
                 fake_.base_url() + "/launcher/api/public/assets/Windows?label=Live");
  moved.redirect(std::string(CATALOG) + "nsa/bulk/items", 301,
                 fake_.base_url() + CATALOG + "nsa/bulk/items?id=a0" + TAIL);
  // Both bases point at the moved server, so the first owned-items and catalogue requests go there
  // and are redirected to the fake; one recorded catalogue target shows the redirected chunk
  // arrived once.
  EpicSettings settings = epic_.settings();
  settings.launcher_base = moved.url();
  settings.catalog_base = moved.url();
  use_epic_settings(settings);
  EXPECT_EQ(epic_library_exact(), (std::vector<std::string>{"Alpha"}));
  EXPECT_EQ(catalog_targets().size(), 1u);
}

}  // namespace
}  // namespace taldrin
