// The site agent's pieces that decide what reaches the broker: the broker address, the event
// spool that keeps events across an outage and a restart, the configuration file, and which
// device documents are due again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "agent/agent_config.h"
#include "agent/agent_topics.h"
#include "agent/document_changes.h"
#include "agent/event_spool.h"
#include "agent/mqtt_link.h"
#include "agent/mqtt_url.h"

namespace {

std::string TempPath(const std::string& name) {
  return "/tmp/ips-agent-test-" + std::to_string(getpid()) + "-" + name;
}

std::vector<uint64_t> Seqs(const std::vector<CEventSpool::EVENT_T>& events) {
  std::vector<uint64_t> seqs;
  for (const auto& e : events) seqs.push_back(e.seq);
  return seqs;
}

}  // namespace

TEST(MqttUrl, ParsesTheTwoSchemesAndRefusesTheRest) {
  struct CASE_T {
    const char* text;
    bool ok;
    const char* host;
    int port;
    bool tls;
  };
  const CASE_T cases[] = {
      {"mqtt://broker", true, "broker", 1883, false},
      {"mqtts://broker", true, "broker", 8883, true},
      {"mqtts://10.0.0.5:9883/", true, "10.0.0.5", 9883, true},
      {"mqtt://[fd00::1]:1884", true, "fd00::1", 1884, false},
      {"mqtts://[fd00::1]", true, "fd00::1", 8883, true},
      {"http://broker", false, "", 0, false},
      {"broker:1883", false, "", 0, false},
      {"mqtt://user:secret@broker", false, "", 0, false},  // no password in a URL
      {"mqtt://broker/topic", false, "", 0, false},
      {"mqtt://broker:0", false, "", 0, false},
      {"mqtt://broker:65536", false, "", 0, false},
      {"mqtt://broker:12a", false, "", 0, false},
      {"mqtt://broker:", false, "", 0, false},
      {"mqtt://", false, "", 0, false},
      {"mqtt://[fd00::1", false, "", 0, false},
  };
  for (const CASE_T& c : cases) {
    MQTT_URL_T url;
    std::string error;
    EXPECT_EQ(ParseMqttUrl(c.text, &url, &error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(url.host, c.host) << c.text;
      EXPECT_EQ(url.port, c.port) << c.text;
      EXPECT_EQ(url.tls, c.tls) << c.text;
    } else {
      EXPECT_FALSE(error.empty()) << c.text;
    }
  }
}

// A password over plain MQTT is refused unless the broker is on this computer or TLS is on.
TEST(MqttUrl, PasswordTravelsInClearOnlyOverPlainMqttToAnotherHost) {
  struct CASE_T {
    const char* url;
    const char* caFile;
    const char* password;
    bool inClear;
  };
  const CASE_T cases[] = {
      {"mqtt://broker.example.org", "", "pw", true},
      {"mqtt://10.0.0.5:1883", "", "pw", true},
      {"mqtt://128.0.0.1", "", "pw", true},
      {"mqtt://[fd00::1]", "", "pw", true},
      {"mqtt://[::ffff:10.0.0.1]", "", "pw", true},
      {"mqtt://localhost.example.org", "", "pw", true},
      {"mqtt://127.1", "", "pw", true},  // not dotted-quad: resolved elsewhere, not trusted
      {"mqtt://127.0.0.1", "", "pw", false},
      {"mqtt://127.255.3.4:1884", "", "pw", false},
      {"mqtt://localhost", "", "pw", false},
      {"mqtt://LocalHost", "", "pw", false},
      {"mqtt://[::1]", "", "pw", false},
      {"mqtt://[::ffff:127.0.0.1]", "", "pw", false},
      {"mqtts://broker.example.org", "", "pw", false},
      {"mqtt://broker.example.org", "/etc/ipscanner/ca.crt", "pw", false},  // --ca turns TLS on
      {"mqtt://broker.example.org", "", "", false},  // no password, nothing secret
  };
  for (const CASE_T& c : cases) {
    MQTT_LINK_OPTIONS_T options;
    std::string error;
    ASSERT_TRUE(ParseMqttUrl(c.url, &options.url, &error)) << c.url;
    options.caFile = c.caFile;
    options.password = c.password;
    EXPECT_EQ(PasswordTravelsInClear(options), c.inClear) << c.url << " ca=" << c.caFile;
  }
}

TEST(SiteName, IsOneTopicLevel) {
  std::string reason;
  EXPECT_TRUE(IsValidSiteName("tower-b_2.east", &reason));
  for (const char* bad : {"", "a/b", "a+", "#", ".hidden", "sp ace", "x\n"}) {
    EXPECT_FALSE(IsValidSiteName(bad, &reason)) << bad;
  }
  EXPECT_FALSE(IsValidSiteName(std::string(65, 'a'), &reason));
  EXPECT_EQ(SiteDeviceTopic("s1", "021A2B000001"), "ipscanner/s1/devices/021A2B000001");
}

TEST(EventSpool, AcknowledgedOutOfOrderLeavesOnlyTheGap) {
  CEventSpool spool("", 100);
  for (int i = 0; i < 5; ++i) spool.Append("{\"n\":" + std::to_string(i) + "}");
  spool.Acknowledge(2);
  spool.Acknowledge(4);
  EXPECT_EQ(spool.PendingCount(), 5u);  // 1 still holds the front
  EXPECT_EQ(Seqs(spool.PendingFrom(1, 10)), (std::vector<uint64_t>{1, 3, 5}));
  spool.Acknowledge(1);
  EXPECT_EQ(spool.FirstPending(), 3u);
  EXPECT_EQ(Seqs(spool.PendingFrom(0, 10)), (std::vector<uint64_t>{3, 5}));
  spool.Acknowledge(99);  // unknown ids change nothing
  spool.Acknowledge(3);
  spool.Acknowledge(5);
  EXPECT_EQ(spool.PendingCount(), 0u);
  EXPECT_EQ(spool.FirstPending(), 6u);
}

TEST(EventSpool, PendingEventsSurviveARestartAndNumbersKeepGrowing) {
  const std::string path = TempPath("restart");
  std::remove(path.c_str());
  {
    CEventSpool spool(path, 100);
    std::string error;
    ASSERT_TRUE(spool.Load(&error)) << error;
    spool.Append("a");
    spool.Append("b");
    spool.Append("c");
    spool.Acknowledge(1);
    spool.Flush();
  }  // as after a kill: what was flushed is on disk
  {
    // A torn last line (killed in the middle of a write) is ignored.
    std::ofstream(path, std::ios::app) << "E 4 {\"torn";
  }
  CEventSpool again(path, 100);
  std::string error;
  ASSERT_TRUE(again.Load(&error)) << error;
  const auto pending = again.PendingFrom(0, 10);
  ASSERT_EQ(Seqs(pending), (std::vector<uint64_t>{2, 3}));
  EXPECT_EQ(pending[0].payload, "b");
  EXPECT_EQ(again.Append("d"), 4u);
  std::remove(path.c_str());
}

TEST(EventSpool, BoundDropsTheOldestAndCountsThem) {
  const std::string path = TempPath("bound");
  std::remove(path.c_str());
  {
    CEventSpool spool(path, 3);
    std::string error;
    ASSERT_TRUE(spool.Load(&error));
    for (int i = 0; i < 5; ++i) spool.Append(std::to_string(i));
    EXPECT_EQ(spool.Dropped(), 2u);
    EXPECT_EQ(Seqs(spool.PendingFrom(0, 10)), (std::vector<uint64_t>{3, 4, 5}));
    spool.Flush();
  }
  CEventSpool again(path, 3);
  std::string error;
  ASSERT_TRUE(again.Load(&error));
  EXPECT_EQ(Seqs(again.PendingFrom(0, 10)), (std::vector<uint64_t>{3, 4, 5}));
  std::remove(path.c_str());
}

TEST(EventSpool, CompactionKeepsPendingAndOutOfOrderAcknowledgements) {
  const std::string path = TempPath("compact");
  std::remove(path.c_str());
  CEventSpool spool(path, 100000);
  std::string error;
  ASSERT_TRUE(spool.Load(&error));
  for (int i = 1; i <= 6000; ++i) {
    spool.Append("x");
    if (i != 5000) spool.Acknowledge(static_cast<uint64_t>(i));
  }
  spool.Append("last");  // 6001
  spool.Flush();         // long enough for a rewrite
  EXPECT_EQ(Seqs(spool.PendingFrom(0, 10)), (std::vector<uint64_t>{5000, 6001}));
  std::ifstream in(path);
  size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_LT(lines, 2000u);
  std::remove(path.c_str());
}

TEST(AgentConfig, ReadsKnownKeysAndNamesTheBadLine) {
  const std::string path = TempPath("conf");
  std::ofstream(path) << "# site agent\nsite = tower-a\nmqtt=mqtts://broker:8883\n\n"
                         "password_file = /etc/ipscanner/agent-tower-a.pw\n";
  AGENT_CONFIG_T config;
  std::string error;
  ASSERT_TRUE(ReadAgentConfig(path, &config, &error)) << error;
  EXPECT_EQ(config.values["site"], "tower-a");
  EXPECT_EQ(config.values["mqtt"], "mqtts://broker:8883");
  EXPECT_EQ(config.values["password_file"], "/etc/ipscanner/agent-tower-a.pw");

  const struct {
    const char* text;
    const char* error;
  } bad[] = {{"site = a\npassword = x\n", "line 2: unknown key 'password'"},
             {"site = a\nsite = b\n", "line 2: 'site' given twice"},
             {"mqtt\n", "line 1: expected key = value"}};
  for (const auto& b : bad) {
    std::ofstream(path) << b.text;
    EXPECT_FALSE(ReadAgentConfig(path, &config, &error));
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
  std::remove(path.c_str());
  EXPECT_FALSE(ReadAgentConfig(path, &config, &error));

  std::ofstream(path) << "allow_plaintext_password = yes\n";
  ASSERT_TRUE(ReadAgentConfig(path, &config, &error)) << error;
  std::remove(path.c_str());
  bool on = false;
  EXPECT_TRUE(ParseConfigSwitch(config.values["allow_plaintext_password"], &on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(ParseConfigSwitch("no", &on));
  EXPECT_FALSE(on);
  EXPECT_FALSE(ParseConfigSwitch("maybe", &on));
  EXPECT_FALSE(ParseConfigSwitch("Yes please", &on));
}

TEST(DocumentChanges, TimesAloneAreNoChange) {
  CDocumentChanges changes;
  nlohmann::json doc = {{"ip", "10.0.0.2"},
                        {"status", "online"},
                        {"last_seen", "t1"},
                        {"first_seen", "2026-12-10T19:21:25.311Z"}};
  EXPECT_TRUE(changes.Differs("A", doc));
  changes.MarkPublished("A", doc);
  doc["last_seen"] = "t2";
  doc["first_seen"] = "2026-12-10T19:21:25.310Z";  // the clock conversion's wobble
  EXPECT_FALSE(changes.Differs("A", doc));
  doc["status"] = "missing";
  EXPECT_TRUE(changes.Differs("A", doc));
  changes.MarkPublished("A", doc);
  changes.ForgetAll();
  EXPECT_TRUE(changes.Differs("A", doc));
}
