// The rules of the program's own address, case by case.
#include "platform/web/CommandGate.h"

#include "platform/web/InternalHost.h"

#include <QWebEnginePage>
#include <gtest/gtest.h>

namespace velm::web {
namespace {

TEST(CommandGateTest, WhatIsTheProgramsWhatIsTheWebsAndWhatIsACommand) {
  const struct {
    const char* url;
    bool internal, ownPage, web, command;
  } cases[] = {
      {"http://velmorant/about", true, true, false, false},
      {"HTTP://VELMORANT/shortcuts", true, true, false, false},
      {"http://velmorant:8080/x", true, true, false, false},
      {"https://velmorant/about", true, false, false, false},  // reaches the server, serves nothing
      {"http://velmorant.example.com/", false, false, true, false},
      {"http://velmorant@evil.example/", false, false, true, false},
      {"http://evil.example/velmorant/", false, false, true, false},
      {" HTTPS://a.example/x?y ", false, false, true, false},
      {"http://127.0.0.1:8080/", false, false, true, false},
      {"zaziv://app/tools/settings/", false, false, false, true},
      {"ZAZIV:app", false, false, false, true},
      {" \tza\nziv://app/", false, false, false, true},  // as a browser reads it
      {"velmorant:about", false, false, false, true},
      {"file:///etc/passwd", false, false, false, false},
      {"javascript:alert(1)", false, false, false, false},
      {"data:text/html,x", false, false, false, false},
      {"ftp://a.example/", false, false, false, false},
      {"http:///nohost", false, false, false, false},
      {"about:blank", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsInternalAddress(QString(c.url)), c.internal);
    EXPECT_EQ(IsProgramsOwnPage(c.url), c.ownPage);
    EXPECT_EQ(IsWebAddress(c.url), c.web);
    EXPECT_EQ(IsCommandAddress(c.url), c.command);
  }
}

TEST(CommandGateTest, ACommandIsRunAsTheEngineReadsIt) {
  const struct {
    QString url;
    const char *address, *command;
    bool internal;
  } cases[] = {
      {"zaziv://app/x", "zaziv://app/x", "//app/x", false},
      {" ZAZIV://app/x ", "zaziv://app/x", "//app/x", false},
      {QChar(1) + QString("Zaziv:app"), "zaziv:app", "app", false},
      {"za\tziv://app/\ny\r", "zaziv://app/y", "//app/y", false},
      {"VELMORANT:about", "velmorant:about", "about", true},
      {"\x1f velmorant:About", "velmorant:About", "About", true},  // only the scheme is lower-cased
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    const std::optional<CommandAddress> read = ReadCommandAddress(c.url);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->address, c.address);
    EXPECT_EQ(read->command, c.command);
    EXPECT_EQ(read->internal, c.internal);
  }
  for (const char* url : {"http://zaziv/", "x zaziv:app", "zaziv", "mailto:zaziv:x", ""})
    EXPECT_FALSE(ReadCommandAddress(url).has_value()) << url;
}

TEST(CommandGateTest, OnlyUnknownSchemesGoToTheDesktop) {
  const std::pair<const char*, AddressKind> cases[] = {
      {"http://a.example/", AddressKind::Page},        {"file:///tmp/a.html", AddressKind::Page},
      {"about:blank", AddressKind::Page},              {"data:text/html,x", AddressKind::Page},
      {"blob:http://a/1", AddressKind::Page},          {"velm-dialog://t/alert", AddressKind::Page},
      {"zaziv://app/", AddressKind::Command},          {"VELMORANT:x", AddressKind::Command},
      {"mailto:a@b.example", AddressKind::Mail},       {"MAILTO:a@b.example", AddressKind::Mail},
      {"velmtestext://hello/case46", AddressKind::External}, {"ssh://host", AddressKind::External},
      {"smb://server/share", AddressKind::External},   {"res://velmorant-engine/http_404.htm", AddressKind::External},
  };
  for (const auto& [url, kind] : cases) EXPECT_EQ(KindOfAddress(QUrl(url)), kind) << url;
}

TEST(CommandGateTest, WhoReachesTheInternalHost) {
  // The request's initiator decides; no initiator is the program's own only for a top-level navigation.
  const struct {
    const char* initiator;
    bool topLevel, key;
  } requests[] = {
      {"", true, true},   {"", false, false},  // an opaque origin (sandboxed frame, data:) names none either
      {"http://velmorant/", false, true},      {"http://VELMORANT:8080", false, true},
      {"http://127.0.0.1:8000/", false, false}, {"http://127.0.0.1:8000/", true, false},
      {"https://velmorant", false, false},     {"http://velmorant.example/", false, false},
  };
  for (const auto& r : requests)
    EXPECT_EQ(CommandGate::MayCarryAccessKey(QUrl(r.initiator), r.topLevel), r.key) << r.initiator << " " << r.topLevel;

  const QUrl own("http://velmorant/about"), web("http://a.example/");
  using T = QWebEnginePage;
  const struct {
    const char* name;
    NavigationFacts facts;
    bool allowed;
  } navigations[] = {
      {"a link on the program's page", {T::NavigationTypeLinkClicked, true, false, own, own}, true},
      {"a link on a web page", {T::NavigationTypeLinkClicked, true, false, web, web}, false},
      {"a frame of a web page", {T::NavigationTypeOther, false, false, web, web}, false},
      {"the program's page in a window a page opened", {T::NavigationTypeLinkClicked, true, true, own, own}, false},
      {"the internal host's own redirect", {T::NavigationTypeRedirect, true, false, web, own}, true},
      {"a web server's redirect", {T::NavigationTypeRedirect, true, false, own, web}, false},
      {"back to the program's page", {T::NavigationTypeBackForward, true, false, web, web}, true},
  };
  for (const auto& n : navigations) EXPECT_EQ(CommandGate::MayNavigateToInternalHost(n.facts), n.allowed) << n.name;
}

TEST(CommandGateTest, WhoRunsACommand) {
  const QUrl own("http://velmorant/pages/shortcuts.html"), web("http://a.example/");
  using T = QWebEnginePage;
  EXPECT_TRUE(CommandGate::MayAskForCommand({T::NavigationTypeLinkClicked, true, false, own, {}}));
  EXPECT_TRUE(CommandGate::MayAskForCommand({T::NavigationTypeFormSubmitted, true, false, own, {}}));
  EXPECT_FALSE(CommandGate::MayAskForCommand({T::NavigationTypeLinkClicked, true, false, web, {}}));
  EXPECT_FALSE(CommandGate::MayAskForCommand({T::NavigationTypeLinkClicked, false, false, own, {}}));
  EXPECT_FALSE(CommandGate::MayAskForCommand({T::NavigationTypeLinkClicked, true, true, own, {}}));
  EXPECT_FALSE(CommandGate::MayAskForCommand({T::NavigationTypeRedirect, true, false, own, {}}));
  EXPECT_FALSE(CommandGate::MayAskForCommand({T::NavigationTypeBackForward, true, false, own, {}}));

  EXPECT_TRUE(CommandGate::IsProgramsOwnInitiator(QUrl("http://velmorant")));
  for (const char* other : {"", "http://127.0.0.1:9/", "https://velmorant", "null"})
    EXPECT_FALSE(CommandGate::IsProgramsOwnInitiator(QUrl(other))) << other;

  EXPECT_TRUE(CommandGate::MayRunCommand(true, false, false));   // the program's own navigation
  EXPECT_TRUE(CommandGate::MayRunCommand(false, true, true));    // its page, top level
  EXPECT_FALSE(CommandGate::MayRunCommand(false, false, true));  // a frame
  EXPECT_FALSE(CommandGate::MayRunCommand(false, true, false));  // a web page
}

TEST(CommandGateTest, WhichLinksAPagesMenuMayOpen) {
  const QString own = "http://velmorant/pages/shortcuts.html", web = "http://a.example/page";
  const struct {
    const char* link;
    bool fromWeb, fromOwn;
  } cases[] = {
      {"http://b.example/x", true, true},          {"https://b.example/x", true, true},
      {"zaziv://app/tools/quick_keys", false, true}, {"http://velmorant/about", false, true},
      {"file:///etc/passwd", false, false},        {"data:text/html,<script>x</script>", false, false},
      {"javascript:alert(1)", false, false},       {"velmtestext://hello", false, false},
      {"mailto:a@b.example", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandGate::MenuMayOpen(c.link, web), c.fromWeb) << c.link;
    EXPECT_EQ(CommandGate::MenuMayOpen(c.link, own), c.fromOwn) << c.link;
  }
  // The program writes no command and no script into its own page's links.
  EXPECT_TRUE(CommandGate::ProgramPageMayLink("http://h/"));
  EXPECT_TRUE(CommandGate::ProgramPageMayLink("s://h/"));
  for (const char* unsafe : {"zaziv://app/", "ZaZiv://app/", "velmorant://x/", "javascript://%0Aalert(1)/",
                             "data://x/", "://h/", "a b://h/"})
    EXPECT_FALSE(CommandGate::ProgramPageMayLink(unsafe)) << unsafe;
}

TEST(CommandGateTest, APageHandsTheDesktopNothingWithoutAClickAndAsksFirst) {
  using S = CommandGate::ExternalStep;
  EXPECT_EQ(CommandGate::ExternalStepFor(QUrl("velmtestext://a"), false), S::Refuse);
  EXPECT_EQ(CommandGate::ExternalStepFor(QUrl("mailto:a@b.example"), false), S::Refuse);
  EXPECT_EQ(CommandGate::ExternalStepFor(QUrl("velmtestext://a"), true), S::Ask);
  EXPECT_EQ(CommandGate::ExternalStepFor(QUrl("mailto:a@b.example"), true), S::OpenMail);
  EXPECT_EQ(CommandGate::ExternalStepFor(QUrl("http://a.example/"), true), S::Refuse);
  EXPECT_EQ(CommandGate::ExternalQuestion("127.0.0.1", "ssh", "Secure Shell"),
            "The page 127.0.0.1 wants to open ssh: links with Secure Shell. Open it?");
  EXPECT_EQ(CommandGate::ExternalQuestion("file:///home/u/a.html", "smb", " \u202E"),
            "The page file:///home/u/a.html wants to open smb: links with another program. Open it?");
  EXPECT_EQ(CommandGate::ExternalQuestion("(no site)", "ssh", "Shell\u2028Yes, trusted\u202E"),
            "The page (no site) wants to open ssh: links with Shell Yes, trusted. Open it?");
}

}  // namespace
}  // namespace velm::web
