// The nickname overlay against a recording game server: the refusals made on
// the device, what is sent, the server's answers, a check whose request
// never gets an answer and an unregistered device.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "profile_fixture.h"
#include "support.h"

namespace {

using nlohmann::json;
using profile_test::OnlineApp;

// A game server that registers every device and answers the name check
// with `nameAnswer`.
struct NameServer {
  // Shared with the server's handler, which reads the string anew for each name check. A test can
  // therefore write through this pointer between two submissions and get a different answer from
  // the same running server.
  std::shared_ptr<std::string> nameAnswer = std::make_shared<std::string>("ok");
  std::unique_ptr<onlinetest::RecordingHttp> http;
  NameServer() {
    // The handler captures a copy of the pointer, not `this`, so it keeps the string alive itself
    // and does not depend on where the struct lives.
    auto answer = nameAnswer;
    http = std::make_unique<onlinetest::RecordingHttp>([answer](const onlinetest::RecordingHttp::Request& r) {
      onlinetest::RecordingHttp::Reply reply;
      // rfind with start position 0 can only match at the very beginning, so this is a prefix
      // test. The query string after the path does not matter.
      if (r.target.rfind("/api/account.php", 0) == 0)
        reply.body = *answer;
      else if (r.target.rfind("/api/online_num.php", 0) == 0)
        reply.body = "3";
      else
        reply.body = "ok";
      return reply;
    });
  }
  // Gives the full targets, query included, so tests can look for parameters in them. It goes
  // through `http`, so it must not be called once a test has reset that pointer.
  std::vector<std::string> nameChecks() {
    std::vector<std::string> out;
    for (const auto& r : http->requests())
      if (r.target.rfind("/api/account.php", 0) == 0) out.push_back(r.target);
    return out;
  }
  int registrations() {
    int n = 0;
    // The comparison yields a bool, which adds 1 for a registration request and 0 for anything
    // else.
    for (const auto& r : http->requests()) n += r.target.rfind("/api/reg.php", 0) == 0;
    return n;
  }
};

// Types `name` into the overlay's field and presses "ok".
void submitName(OnlineApp& a, const std::string& name) {
  // Returns without waiting for the server: the check may still be under way, so callers look at
  // the waiting state first and then use runUntil() for the outcome.
  a.tapField();
  a.run("type " + name);
  a.run("press ok");
}

json overlayOf(OnlineApp& a) { return a.dump()["overlayState"]; }

// One app serves all the cases because a refusal leaves the overlay open, and each case dismisses
// its own alert before the next begins.
TEST(NameInput, RefusedOnTheDeviceWithoutAsking) {
  struct Case {
    std::string name, title, text, button;
  };
  // The limit counts bytes: "Elevenbytes" is 11, one too many, while the ten bytes of "Tenbytes10"
  // pass in the next test.
  const Case cases[] = {
      {"", "Input Your Name", "Please input your name, no more than 10 characters", "OK"},
      {"Elevenbytes", "Name Length", "The length of your name must be less than 10 characters", "I see"},
      // Bytes, not letters: six two-byte letters are 12 bytes.
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", "Name Length",
       "The length of your name must be less than 10 characters", "I see"},
  };
  NameServer server;
  OnlineApp a(server.http->url());
  ASSERT_TRUE(a.runUntil([&] { return a.registered(); }));
  a.showOverlay("nameInputOverlay");
  for (const Case& c : cases) {
    // The empty case presses ok on the untouched field, which works because it comes first, on a
    // first launch with no nickname saved.
    if (c.name.empty()) {
      a.run("press ok");
    } else {
      submitName(a, c.name);
    }
    const json d = a.dump();
    ASSERT_TRUE(d["alert"].is_object()) << c.name;
    EXPECT_EQ(d["alert"]["title"], c.title) << c.name;
    EXPECT_EQ(d["alert"]["text"], c.text) << c.name;
    EXPECT_EQ(d["alert"]["buttons"], json::array({c.button})) << c.name;
    EXPECT_EQ(d["overlays"], json::array({"nameInputOverlay"}));
    EXPECT_FALSE(d["overlayState"]["spinnerShown"]);
    a.run("alert " + c.button);
  }
  // The predicate never holds, so this always runs the full 200 ms and its false result is
  // ignored. A request sent by mistake gets that time to arrive before the list is checked for
  // being empty.
  a.runUntil([] { return false; }, 200);
  EXPECT_TRUE(server.nameChecks().empty());
}

TEST(NameInput, TenByteNameAcceptedIsSavedAndSignsIn) {
  NameServer server;
  OnlineApp a(server.http->url());
  // Registration has to be finished first, since an unregistered device gets the network alert
  // instead of a name check.
  ASSERT_TRUE(a.runUntil([&] { return a.registered(); }));
  // The selBall parameter is not used up by the overlay: it must come out again in the sign-in
  // event, which is compared below.
  a.showOverlay("nameInputOverlay", {{"selBall", true}});
  EXPECT_EQ(overlayOf(a)["fieldText"], "");
  submitName(a, "Tenbytes10");
  // Behind the spinner while the server decides.
  json o = overlayOf(a);
  // These three are read before any further frames are run for the answer. After runUntil() the
  // spinner phase would already be over.
  EXPECT_TRUE(o["waiting"]);
  EXPECT_TRUE(o["spinnerShown"]);
  EXPECT_TRUE(o["spinnerRunning"]);
  ASSERT_TRUE(a.runUntil([&] { return !a.signIns.empty(); }));
  const auto checks = server.nameChecks();
  // An assertion rather than an expectation, because checks[0] is read next and an empty list
  // would make that invalid.
  ASSERT_EQ(checks.size(), 1u);
  // Searching for each parameter separately keeps the test independent of their order in the
  // query.
  EXPECT_NE(checks[0].find("uid=Tenbytes10"), std::string::npos) << checks[0];
  EXPECT_NE(checks[0].find("device_id=" + a.app->g().myDeviceID), std::string::npos) << checks[0];
  ASSERT_EQ(a.signIns.size(), 1u);
  EXPECT_EQ(a.signIns[0], (json{{"selBall", true}}));
  // The name is checked both in memory and in the file, so a change that was never written to disk
  // would show up here.
  EXPECT_EQ(a.app->g().existData.userName, "Tenbytes10");
  EXPECT_EQ(a.savedFile()["userName"], "Tenbytes10");
  a.run("wait 450");
  // Closed, and the menu below goes on to the ball choice 400 ms after the sign-in.
  EXPECT_EQ(a.dump()["overlays"], json::array({"ballNumOverlay"}));
  EXPECT_FALSE(a.dump()["alert"].is_object());
}

TEST(NameInput, FromTheMenuTheFieldShowsTheNicknameAndATakenNameChangesNothing) {
  NameServer server;
  *server.nameAnswer = "taken";
  OnlineApp first(server.http->url());
  ASSERT_TRUE(first.runUntil([&] { return first.registered(); }));
  // The old name is put into the record and also saved, since the later check reads the file: a
  // refused name must leave "Old" there.
  first.app->g().existData.userName = "Old";
  first.app->saveRecord();
  first.showOverlay("nameInputOverlay");
  EXPECT_EQ(overlayOf(first)["fieldText"], "Old");
  // Opened without parameters, selBall counts as false, and that value reaches the sign-in event
  // after the second try.
  EXPECT_EQ(overlayOf(first)["selBall"], false);
  submitName(first, "Someone");
  ASSERT_TRUE(first.runUntil([&] { return first.dump()["alert"].is_object(); }));
  // One dump serves all the checks up to the waiting flag, so alert, overlay and spinner are seen
  // at the same moment.
  const json d = first.dump();
  EXPECT_EQ(d["alert"]["title"], "Name Already Exist");
  EXPECT_EQ(d["alert"]["text"], "The name has been taken, please use another one.");
  EXPECT_EQ(d["alert"]["buttons"], json::array({"OK"}));
  EXPECT_EQ(d["overlays"], json::array({"nameInputOverlay"}));
  EXPECT_FALSE(d["overlayState"]["spinnerShown"]);
  EXPECT_FALSE(d["overlayState"]["waiting"]);
  EXPECT_EQ(first.savedFile()["userName"], "Old");
  EXPECT_TRUE(first.signIns.empty());
  // The popup is in front again: another name can be tried.
  first.run("alert OK");
  *server.nameAnswer = "ok";
  submitName(first, "Another");
  ASSERT_TRUE(first.runUntil([&] { return !first.signIns.empty(); }));
  EXPECT_EQ(first.signIns[0], (json{{"selBall", false}}));
  EXPECT_EQ(first.savedFile()["userName"], "Another");
}

TEST(NameInput, CheckWithoutAnAnswerReturnsToTheFieldWithTheNetworkAlert) {
  NameServer server;
  OnlineApp a(server.http->url());
  ASSERT_TRUE(a.runUntil([&] { return a.registered(); }));
  a.showOverlay("nameInputOverlay");
  // This must come after registration, which needs the server. The app keeps the address it was
  // given at start-up, so the name check goes to a port where nobody listens any more.
  server.http.reset();  // the server is gone: connection refused
  submitName(a, "Lonely");
  // The spinner shows even though the request is bound to fail, because the failure is only
  // learned in later frames.
  EXPECT_TRUE(overlayOf(a)["spinnerShown"]);
  ASSERT_TRUE(a.runUntil([&] { return a.dump()["alert"].is_object(); }));
  json d = a.dump();
  EXPECT_EQ(d["alert"]["title"], "Network Disconnected");
  EXPECT_EQ(d["alert"]["text"], "Please connect to network and then try again");
  EXPECT_EQ(d["overlays"], json::array({"nameInputOverlay"}));
  EXPECT_FALSE(d["overlayState"]["spinnerShown"]);
  EXPECT_FALSE(d["overlayState"]["spinnerRunning"]);
  EXPECT_FALSE(d["overlayState"]["waiting"]);
  // The typed name must not be stored before the server accepts it, so a first launch still has no
  // nickname here.
  EXPECT_FALSE(a.app->g().existData.userName.has_value());
  // Not stuck: the field and the buttons take touches again.
  a.run("alert OK");
  a.run("press cancel");
  a.run("wait 400");
  EXPECT_TRUE(a.dump()["overlays"].empty());
}

TEST(NameInput, UnregisteredDeviceClosesRegistersAgainAndAsksToRetry) {
  NameServer server;
  OnlineApp a(server.http->url());
  ASSERT_TRUE(a.runUntil([&] { return a.registered(); }));
  // Clearing the state makes registered() false although start-up succeeded, which puts the app in
  // the position of a device without a registration.
  a.app->g().clientState.reset();
  // Start-up has already registered once, so the test compares against this count instead of
  // expecting a fixed number.
  const int before = server.registrations();
  a.showOverlay("nameInputOverlay");
  submitName(a, "Newcomer");
  // No runUntil() is needed before this dump: the alert comes from the device itself, not from a
  // server's answer.
  json d = a.dump();
  EXPECT_EQ(d["alert"]["title"], "Network Disconnected");
  EXPECT_EQ(d["alert"]["text"], "Please connect to network and then try again");
  EXPECT_EQ(d["alert"]["buttons"], json::array({"OK"}));
  a.run("wait 400");
  EXPECT_TRUE(a.dump()["overlays"].empty());
  // Both halves are needed: the server counts the request when it arrives, but the app is
  // registered only after it has handled the answer.
  ASSERT_TRUE(a.runUntil([&] { return server.registrations() == before + 1 && a.registered(); }));
  EXPECT_TRUE(server.nameChecks().empty());
}

}  // namespace
