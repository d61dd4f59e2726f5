/*
 * Tests the conversion from manifest to offer, the normalizing of notes, the accepted update
 * sources and the joining of server URLs. Each case starts from one valid manifest and changes a
 * single member through with.
 */
#include "update/update_manifest.h"

#include <gtest/gtest.h>

namespace taldrin {
namespace {

// The "extra" member must not reach the offer.
const Json MANIFEST = {{"version", "1.10.0"}, {"file", "/static/TaldrinTracker.exe"}, {"sha256", "ab12"},
                       {"notes", {"Neu", "Besser"}}, {"extra", 1}};

// A null value removes the member. The exception is "notes", where null is stored so that
// offer_notes sees a null value.
Json with(Json manifest, const std::string& key, Json value) {
  if (value.is_null() && key != "notes") manifest.erase(key);
  else manifest[key] = std::move(value);
  return manifest;
}

TEST(UpdateManifest, OfferKeepsTheOrderAndNamesTheRunningVersion) {
  const Json offer = make_offer(MANIFEST, "1.9.0");
  // The expected line fixes the members: "extra" dropped, and "current" added last.
  EXPECT_EQ(json_line(offer),
            R"({"version": "1.10.0", "file": "/static/TaldrinTracker.exe", "sha256": "ab12", )"
            R"("notes": ["Neu", "Besser"], "current": "1.9.0"})");
}

TEST(UpdateManifest, NoOfferWithoutVersionOrFileOrWhenNotNewer) {
  // "1.9" and "1.9.0" are not newer than the running 1.9.0. An array that holds the manifest, a
  // bare text and null are not objects at all, and a file of 5 is not text.
  const Json cases[] = {
      with(MANIFEST, "version", nullptr), with(MANIFEST, "version", ""),  with(MANIFEST, "version", "1.9"),
      with(MANIFEST, "version", "1.9.0"), with(MANIFEST, "file", nullptr), with(MANIFEST, "file", ""),
      // A file elsewhere than on the server itself ("https://server@other/…").
      with(MANIFEST, "file", "@evil.example/x.exe"), with(MANIFEST, "file", 5),
      Json::array({MANIFEST}), Json("1.10.0"), Json(nullptr),
  };
  for (const Json& manifest : cases) EXPECT_TRUE(make_offer(manifest, "1.9.0").is_null()) << json_line(manifest);
  // "1.10" counting as newer than "1.9.0" rules out a plain text comparison of versions.
  for (const char* newer : {"1.9.0.1", "1.10", "2"})
    EXPECT_FALSE(make_offer(with(MANIFEST, "version", newer), "1.9.0").is_null()) << newer;
}

TEST(UpdateManifest, MissingDigestIsOfferedAsEmptyText) {
  EXPECT_EQ(make_offer(with(MANIFEST, "sha256", nullptr), "1.9.0")["sha256"], "");
}

TEST(UpdateManifest, NotesBecomeAListOfAtMostTwelveTexts) {
  Json fifteen = Json::array();
  for (int i = 1; i <= 15; ++i) fifteen.push_back("Punkt " + std::to_string(i));
  // The last case shows non-text entries in JSON form: 2 becomes "2" and the object becomes its
  // one-line text.
  const std::pair<Json, Json> cases[] = {
      {"Nur eine Zeile", {"Nur eine Zeile"}},
      {nullptr, Json::array()},
      {"", Json::array()},
      {Json::array(), Json::array()},
      {{"a", 2, {{"k", "v"}}}, {"a", "2", R"({"k": "v"})"}},
  };
  for (const auto& [notes, expected] : cases) EXPECT_EQ(offer_notes(notes), expected) << json_line(notes);
  const Json twelve = offer_notes(fifteen);
  // ASSERT stops the test here, so back() below is never called on a shorter list.
  ASSERT_EQ(twelve.size(), 12u);
  EXPECT_EQ(twelve.back(), "Punkt 12");
  Json without = MANIFEST;
  without.erase("notes");
  EXPECT_EQ(make_offer(without, "1.9.0")["notes"], Json::array());
}

TEST(UpdateManifest, OnlyHttpsOrThisMachine) {
  const std::pair<std::string, bool> cases[] = {
      {"https://taldrin.example/static/x.exe", true}, {"HTTPS://taldrin.example/x", true},
      {"http://127.0.0.1:8123/static/x.exe", true},   {"http://127.1.2.3/x", true},
      {"http://localhost:80/x", true},                {"http://[::1]:9/x", true},
      {"http://taldrin.example/x", false},            {"http://127.0.0.1.evil.example/x", false},
      {"http://192.168.1.10/x", false},               {"ftp://127.0.0.1/x", false},
      {"http://evil.example/x?h=127.0.0.1", false},
      // Before the last "@" stand a user name and password, not the host.
      {"http://127.0.0.1:80@evil.example/x", false},  {"http://localhost@evil.example:80/x", false},
      {"http://evil.example@127.0.0.1/x", true},
      {std::string("http://evil.example\0@127.0.0.1/x", 32), false},
  };
  for (const auto& [url, safe] : cases) EXPECT_EQ(is_safe_update_source(url), safe) << url;
}

TEST(UpdateManifest, ServerUrlDropsTrailingSlashes) {
  // MANIFEST_PATH begins with "/", so exactly one slash joins the two parts.
  EXPECT_EQ(server_url("https://t.example//", MANIFEST_PATH), "https://t.example/static/tracker.json");
}

}  // namespace
}  // namespace taldrin
