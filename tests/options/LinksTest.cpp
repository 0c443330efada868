/*
 * Turns address text into URLs and checks which of them reach the opener. BrowserUrl and MailUrl
 * are tried alone with valid and refused input. The last test replaces the global UrlOpener with a
 * recorder, so OpenInBrowser and OpenMail run without launching anything.
 */
#include <gtest/gtest.h>

#include "OpenInBrowser.h"

TEST(Links, OnlyWebAddressesReachTheBrowser) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://example.com/a?b=1&c=2", "http://example.com/a?b=1&c=2"},
      {"https://example.com", "https://example.com"},
      {"HTTP://example.com", "http://example.com"},
      {"www.example.com", "http://www.example.com"},
      {"  www.example.com/x  ", "http://www.example.com/x"},
      {"", ""},
      {"   ", ""},
      {"file:///etc/passwd", ""},
      {"ftp://example.com", ""},
      {"smb://server/share", ""},
      {"javascript:alert(1)", ""},
      {"http://", ""},
  };
  for (const auto& [address, expected] : cases)
    EXPECT_EQ(BrowserUrl(address).toString().toStdString(), expected) << address;
}

TEST(Links, MailAddressCannotAddHeaderFields) {
  const QUrl url = MailUrl("me@example.com?attach=/home/me/.ssh/id_rsa&subject=x");
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_FALSE(url.hasQuery());
  // path() returns decoded text, so the whole input, question mark included, has to come back as
  // the recipient.
  EXPECT_EQ(url.path().toStdString(), "me@example.com?attach=/home/me/.ssh/id_rsa&subject=x");
  EXPECT_EQ(MailUrl("me@example.com").toString().toStdString(), "mailto:me@example.com");
  EXPECT_TRUE(MailUrl("").isEmpty());
}

TEST(Links, OpenHandsOnlyAcceptedAddresses) {
  std::vector<QUrl> opened;
  const auto saved = UrlOpener;
  UrlOpener = [&opened](const QUrl& url) { opened.push_back(url); };
  EXPECT_TRUE(OpenInBrowser("example.com"));
  EXPECT_FALSE(OpenInBrowser("file:///etc/passwd"));
  EXPECT_TRUE(OpenMail("me@example.com"));
  EXPECT_FALSE(OpenMail(""));
  // Put back before the ASSERT, which leaves the function on failure; the recorder refers to the
  // local vector and must not outlive it.
  UrlOpener = saved;
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].toString(), "http://example.com");
  EXPECT_EQ(opened[1].toString(), "mailto:me@example.com");
}
