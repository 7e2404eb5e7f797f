/*
 * Checks which handshake heads are refused, with what status and text. Each case starts from a
 * head that passes and breaks one or two fields; where two are broken, the refusal must be that of
 * the earlier check.
 */
#include "visual-cli/ws/ws_upgrade.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tarnel::server {
namespace ws_upgrade_test {
namespace {

// Passes every check. "Upgrade" is one item of a list and "WebSocket" has capitals, so both
// headers must be matched without regard to case.
UpgradeHead good_head() {
  UpgradeHead head;
  head.method = "GET";
  head.version = 11;
  head.connection = "keep-alive, Upgrade";
  head.upgrade = "WebSocket";
  head.key = "dGhlIHNhbXBsZSBub25jZQ==";
  head.websocket_version = "13";
  return head;
}

TEST(WsUpgradeRefusal, ChecksInOrderAndTheFirstFailureDecides) {
  struct Case {
    std::string name;
    UpgradeHead head;
    std::optional<unsigned> status;
    std::string text;
  };
  std::vector<Case> cases;
  cases.push_back({"a good handshake", good_head(), std::nullopt, ""});
  {
    UpgradeHead head = good_head();
    head.method = "POST";
    // Connection is broken as well, so a 405 shows that the method is checked before it.
    head.connection.reset();
    cases.push_back({"the method first", head, 405, "Request method must be `GET`"});
  }
  {
    UpgradeHead head = good_head();
    head.connection = "keep-alive";
    head.upgrade.reset();
    cases.push_back(
        {"no upgrade in Connection", head, 400, "Connection header did not include 'upgrade'"});
  }
  {
    UpgradeHead head = good_head();
    // A longer word that starts with the protocol's name does not count as a match.
    head.upgrade = "websocket2";
    cases.push_back(
        {"another protocol", head, 400, "`Upgrade` header did not include 'websocket'"});
  }
  {
    UpgradeHead head = good_head();
    head.key.reset();
    // The version is wrong too, yet the key is reported.
    head.websocket_version = "8";
    cases.push_back({"no key", head, 400, "`Sec-WebSocket-Key` header missing"});
  }
  {
    UpgradeHead head = good_head();
    head.websocket_version = "8";
    cases.push_back(
        {"version 8", head, 400, "`Sec-WebSocket-Version` header did not include '13'"});
  }
  {
    UpgradeHead head = good_head();
    // 10 stands for HTTP/1.0, as 11 does for HTTP/1.1.
    head.version = 10;
    cases.push_back({"HTTP/1.0", head, 426,
                     "WebSocket request couldn't be upgraded since no upgrade state was present"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = ws_upgrade_refusal(c.head);
    ASSERT_EQ(refusal.has_value(), c.status.has_value());
    // An accepted head has no refusal to read.
    if (!refusal) continue;
    EXPECT_EQ(refusal->status, *c.status);
    EXPECT_EQ(refusal->text, c.text);
  }
}

}  // namespace
}  // namespace ws_upgrade_test
}  // namespace tarnel::server
