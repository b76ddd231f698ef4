// NivraInit: the walk over the pairs and what it stores.
#include <gtest/gtest.h>

#include <string>

#include "frame/settings.h"
#include "frame/tolma_exception.h"
#include "support/tolma_library.h"

namespace {

// Settings are process-wide; these cases read them through the subsystem
// linked into this test program.
void apply(std::vector<const char*> pairs) {
  pairs.push_back(nullptr);
  applySettings(pairs.data());
}

TEST(Settings, StoresEveryValueAndTheLaterOneWins) {
  apply({"ProxyServer", "127.0.0.1", "ProxyPort", "3128", "ProxyUser", "u", "ProxyPwd", "p", "TargetIP", "127.0.0.9",
         "TargetFile", "/path", "TargetPort", "8080", "ProxyUser", "second"});
  const SettingsView view = currentSettings();
  const Settings& s = *view;
  EXPECT_STREQ(s.proxyServer.text(), "127.0.0.1");
  EXPECT_STREQ(s.proxyPort.text(), "3128");
  EXPECT_STREQ(s.proxyUser.text(), "second");
  EXPECT_STREQ(s.proxyPwd.text(), "p");
  EXPECT_STREQ(s.targetIP.text(), "127.0.0.9");
  EXPECT_STREQ(s.targetFile.text(), "/path");
  EXPECT_EQ(s.targetPort, 8080);

  apply({"ProxyServer", ""});
  EXPECT_STREQ(currentSettings()->proxyServer.text(), "");
  EXPECT_STREQ(currentSettings()->proxyUser.text(), "second");  // untouched by a call that does not name it
}

TEST(Settings, TargetPortIsReadAsANumber) {
  const struct {
    const char* text;
    int port;
  } cases[] = {{"80", 80}, {" 42x", 42}, {"abc", 0}, {"", 0}, {"-3", -3}};
  for (const auto& c : cases) {
    apply({"TargetPort", c.text});
    EXPECT_EQ(currentSettings()->targetPort, c.port) << c.text;
  }
}

TEST(Settings, FailureStopsTheWalkAndKeepsEarlierPairs) {
  apply({"ProxyUser", "before"});
  try {
    apply({"ProxyServer", "host", "ProxyUser", nullptr});
    FAIL() << "no failure";
  } catch (const TOLMAException& failure) {
    EXPECT_EQ(failure.code(), 251);
    EXPECT_STREQ(failure.message().text(), "Anzahl der Parameter ist nicht gerade");
  }
  EXPECT_STREQ(currentSettings()->proxyServer.text(), "host");
  EXPECT_STREQ(currentSettings()->proxyUser.text(), "before");
}

TEST(NivraInit, Failures) {
  const std::string longName(80, 'N');
  const struct {
    std::vector<const char*> pairs;
    const char* message;
  } cases[] = {
      {{"ProxyServer"}, "Anzahl der Parameter ist nicht gerade"},
      {{"NoSuchName"}, "Anzahl der Parameter ist nicht gerade"},  // the value is looked at first
      {{"proxyserver", "x"}, "Der Parameter proxyserver ist nicht bekannt"},
      {{longName.c_str(), "x"}, "Der Parameter NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN ist nicht bekannt"},
      // A value missing from the list shifts the pairs: the password stands
      // where a name belongs, beside setting names, and is not shown.
      {{"ProxyUser", "ProxyPwd", "Geheim-4711", "TraceLevel", "0"},
       "Der Parameter an Stelle 3 ist nicht bekannt (fehlt davor ein Name oder Wert?)"},
      {{"ProxyServer", "127.0.0.1", "Geheim-4711", "ProxyPort", "3128"},
       "Der Parameter an Stelle 3 ist nicht bekannt (fehlt davor ein Name oder Wert?)"},
  };
  for (const auto& c : cases) {
    const Status status = initSettings(c.pairs);
    EXPECT_EQ(status.code, 251) << c.message;
    EXPECT_EQ(status.text(), c.message);
  }
}

TEST(NivraInit, EmptyListsSucceed) {
  Status status;
  TOLMA_FN(NivraInit)(&status.code, status.message(), &status.length, nullptr);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(status.length, 0);
  EXPECT_EQ(initSettings({}).code, 0);
}

}  // namespace
