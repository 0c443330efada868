// The libcurl downloader against the tests' own loopback server: what becomes
// a file and what an error, the request on the wire, the safe file names,
// the limits, aborts, https and the proxy.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "CurlHTTPGet.h"
#include "LoopbackServer.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

struct TEvents {
  int Done = 0;
  int Errors = 0;
  std::string FileName;
  int32_t FileSize = -1;
  bool OnCallerThread = true;
};

// A scratch folder with the served files in "www" and the downloads in
// "tmp", so that anything written beside "tmp" shows.
class Downloader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Root = fs::temp_directory_path() / ("saver-http-" + std::to_string(getpid()));
    fs::create_directories(Root / "www");
    WriteFile(Root / "www/p.gif", Picture);
    WriteFile(Root / "www/empty", "");
    WriteFile(Root / "www/big", std::string(3 << 20, 'x'));
    // The tests talk to the loopback server directly unless a test says
    // otherwise.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
      unsetenv(name);
    Server = new TLoopbackServer((Root / "www").string());
  }
  static void TearDownTestSuite() {
    delete Server;
    fs::remove_all(Root);
  }
  void SetUp() override {
    ASSERT_TRUE(Server->Running());
    fs::remove_all(Root / "tmp");
    fs::create_directories(Root / "tmp");
  }

  // Starts one download and waits for its event.
  TEvents Fetch(TCurlHTTPGet& get, const std::string& url, int waitMs = 10000) {
    TEvents events;
    const std::thread::id caller = std::this_thread::get_id();
    get.URL = url;
    get.FileName = Folder();
    get.OnDoneFile = [&](const std::string& fileName, int32_t fileSize) {
      ++events.Done;
      events.FileName = fileName;
      events.FileSize = fileSize;
      events.OnCallerThread = std::this_thread::get_id() == caller;
    };
    get.OnError = [&] {
      ++events.Errors;
      events.OnCallerThread = std::this_thread::get_id() == caller;
    };
    get.StartDownload();
    EXPECT_TRUE(QTest::qWaitFor([&] { return events.Done + events.Errors > 0; }, waitMs)) << url;
    EXPECT_FALSE(get.Downloading());
    get.OnDoneFile = nullptr;
    get.OnError = nullptr;
    return events;
  }
  TEvents Fetch(const std::string& url) {
    TCurlHTTPGet get;
    return Fetch(get, url);
  }

  static std::string Folder() { return (Root / "tmp").string() + "/"; }

  static inline fs::path Root;
  static inline TLoopbackServer* Server = nullptr;
  static inline const std::string Picture = "GIF89a" + std::string(2000, '\x5A') + ";";
};

}  // namespace

TEST_F(Downloader, ResponsesBecomeFilesByTheirContentType) {
  struct TCase {
    std::string Url;
    std::string File;  // empty: an error
    std::string Body;
  };
  const std::string gif = Server->Url("/picture/p.gif?type=image/gif");
  for (const TCase& c : {
           TCase{gif, "image.gif", Picture},
           // The status code does not matter, the content type does.
           TCase{Server->Url("/picture/p.gif?type=image/png&status=404"), "image.png", Picture},
           TCase{Server->Url("/picture/p.gif?type=text/html"), "", ""},
           TCase{Server->Url("/picture/p.gif?type=text/html&status=500"), "", ""},
           TCase{Server->Url("/picture/p.gif"), "", ""},  // no content type at all
           TCase{Server->Url("/picture/p.gif?type=IMAGE/GIF"), "IMAGE.GIF", Picture},
           TCase{Server->Url("/picture/p.gif?type=image/gif;%20name=x"), "image.gif", Picture},
           TCase{Server->Url("/picture/empty?type=image/gif"), "image.gif", ""},
           // A body cut short still counts, as far as it came.
           TCase{Server->Url("/cut/p.gif?type=image/gif&keep=700"), "image.gif",
                 Picture.substr(0, 700)},
           TCase{Server->Url("/redirect?to=/picture/p.gif%3Ftype%3Dimage/jpeg"), "image.jpeg",
                 Picture},
           // Without a scheme the address is still plain http.
           TCase{Server->HostPort() + "/picture/p.gif?type=image/gif", "image.gif", Picture},
           // No "/": no host. Nothing listens on port 1.
           TCase{"http://" + Server->HostPort(), "", ""},
           TCase{"http://127.0.0.1:1/picture/p.gif?type=image/gif", "", ""},
           TCase{"ftp://" + Server->HostPort() + "/picture/p.gif?type=image/gif", "", ""},
       }) {
    const TEvents events = Fetch(c.Url);
    EXPECT_TRUE(events.OnCallerThread) << c.Url;
    if (c.File.empty()) {
      EXPECT_EQ(events.Errors, 1) << c.Url;
      EXPECT_EQ(events.Done, 0) << c.Url;
      EXPECT_TRUE(Listing(Root / "tmp").empty()) << c.Url;
    } else {
      EXPECT_EQ(events.Done, 1) << c.Url;
      EXPECT_EQ(events.FileName, Folder() + c.File) << c.Url;
      EXPECT_EQ(events.FileSize, int32_t(c.Body.size())) << c.Url;
      EXPECT_EQ(Listing(Root / "tmp"), std::set<std::string>{c.File}) << c.Url;
      EXPECT_EQ(ReadFile(events.FileName), c.Body) << c.Url;
      fs::remove(events.FileName);
    }
  }
  EXPECT_EQ(Listing(Root), (std::set<std::string>{"tmp", "www"}));
}

TEST_F(Downloader, HostileContentTypesNeverMakeAFileOutsideTheFolder) {
  for (const std::string& type : std::vector<std::string>{
           "image/..%2F..%2Fescaped", "image/a%2Fb", "image/..", "image/.hidden", "image/",
           "image/x%5Cy", "image/" + std::string(120, 'x'), "image/%252e%252e", "image/a%20b"}) {
    const TEvents events = Fetch(Server->Url("/picture/p.gif?type=" + type));
    EXPECT_EQ(events.Errors, 1) << type;
    EXPECT_TRUE(Listing(Root / "tmp").empty()) << type;
    EXPECT_EQ(Listing(Root), (std::set<std::string>{"tmp", "www"})) << type;
  }
  // A link planted under the picture's name is not followed; the download
  // still counts as done, with no file to show.
  WriteFile(Root / "target", "keep me");
  fs::create_symlink(Root / "target", Root / "tmp/image.gif");
  const TEvents events = Fetch(Server->Url("/picture/p.gif?type=image/gif"));
  EXPECT_EQ(events.Done, 1);
  EXPECT_EQ(ReadFile(Root / "target"), "keep me");
  fs::remove(Root / "target");
}

TEST_F(Downloader, TheRequestOnTheWire) {
  struct TCase {
    bool UseCache;
    std::string Accept, Referer, PostQuery, Path;
    std::vector<std::string> Present, Absent;
  };
  for (const TCase& c : {
           TCase{false,
                 "*/*",
                 "",
                 "",
                 "/echo/my pictures/a.gif?x=1&y=2",
                 {"GET /echo/my%20pictures/a.gif?x=1&y=2 HTTP/1.0\r\n", "\r\nAccept: */*\r\n",
                  "\r\nCache-Control: no-cache\r\n", "\r\nPragma: no-cache\r\n",
                  "\r\nUser-Agent: saver/" SAVER_VERSION " libcurl/",
                  "\r\nHost: " + Server->HostPort()},
                 {"Referer", "Authorization"}},
           TCase{true,
                 "image/png",
                 "http://example.org/",
                 "a=1&b=2",
                 "/echo",
                 {"POST /echo HTTP/1.0\r\n", "\r\nAccept: image/png\r\n",
                  "\r\nReferer: http://example.org/\r\n", "\r\n\r\na=1&b=2"},
                 {"no-cache"}},
       }) {
    TCurlHTTPGet get;
    get.UseCache = c.UseCache;
    get.AcceptTypes = c.Accept;
    get.Referer = c.Referer;
    get.PostQuery = c.PostQuery;
    const TEvents events = Fetch(get, Server->Url(c.Path));
    ASSERT_EQ(events.Done, 1) << c.Path;
    const std::string request = ReadFile(events.FileName);
    for (const std::string& text : c.Present)
      EXPECT_NE(request.find(text), std::string::npos) << text << " not in\n" << request;
    for (const std::string& text : c.Absent)
      EXPECT_EQ(request.find(text), std::string::npos) << text << " in\n" << request;
    fs::remove(events.FileName);
  }
}

TEST_F(Downloader, GoesThroughTheProxyTheUserConfigured) {
  setenv("http_proxy", Server->Url("").c_str(), 1);
  const TEvents events = Fetch("http://pictures.example.invalid/echo");
  unsetenv("http_proxy");
  ASSERT_EQ(events.Done, 1);
  EXPECT_EQ(ReadFile(events.FileName).rfind("GET http://pictures.example.invalid/echo HTTP/1.0", 0),
            0u);
}

TEST_F(Downloader, LimitsEndDeadAndOversizedTransfers) {
  TCurlLimits limits;
  limits.StallTimeS = 1;
  limits.MaxFileSize = 1 << 20;
  // A server that accepts and never answers; a body without an announced
  // length that never ends; one that announces more than the limit.
  for (const std::string path :
       {"/silent", "/endless?type=image/png", "/picture/big?type=image/png"}) {
    TCurlHTTPGet get(limits);
    const TEvents events = Fetch(get, Server->Url(path), 15000);
    EXPECT_EQ(events.Errors, 1) << path;
    EXPECT_TRUE(Listing(Root / "tmp").empty()) << path;
  }
}

TEST_F(Downloader, OneDownloadAtATimeAndWaitThread) {
  TCurlHTTPGet get;
  TEvents first;
  get.FileName = Folder();
  get.URL = Server->Url("/cut/p.gif?type=image/gif&keep=5");
  get.OnDoneFile = [&](const std::string& fileName, int32_t) {
    ++first.Done;
    first.FileName = fileName;
  };
  get.StartDownload();
  ASSERT_TRUE(get.Downloading());
  get.URL = Server->Url("/picture/p.gif?type=image/png");
  get.StartDownload();  // ignored: the first is still running
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.Done > 0; }, 10000));
  QTest::qWait(200);
  EXPECT_EQ(first.Done, 1);
  EXPECT_EQ(first.FileName, Folder() + "image.gif");

  // With WaitThread the event has been raised when StartDownload returns.
  get.WaitThread = true;
  get.StartDownload();
  EXPECT_EQ(first.Done, 2);
  EXPECT_EQ(first.FileName, Folder() + "image.png");
  EXPECT_FALSE(get.Downloading());
}

TEST_F(Downloader, AbortDropsTheTransferItsFileAndItsEvent) {
  // Stopped by Abort, and by the end of the downloader itself.
  for (const bool destroy : {false, true}) {
    auto get = std::make_unique<TCurlHTTPGet>();
    int events = 0;
    get->OnDoneFile = [&](const std::string&, int32_t) { ++events; };
    get->OnError = [&] { ++events; };
    get->FileName = Folder();
    get->URL = Server->Url("/slow/p.gif?type=image/gif");
    get->StartDownload();
    // Under way: the file exists and grows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Root / "tmp/image.gif"); }, 5000));
    if (destroy) {
      get.reset();
    } else {
      get->Abort();
      EXPECT_FALSE(get->Downloading());
    }
    EXPECT_TRUE(Listing(Root / "tmp").empty()) << destroy;
    QTest::qWait(300);
    EXPECT_EQ(events, 0) << destroy;
  }
}

TEST_F(Downloader, HttpsChecksTheServersCertificate) {
  TLoopbackServer tls((Root / "www").string(), true);
  ASSERT_TRUE(tls.Running());
  const std::string url = tls.Url("/picture/p.gif?type=image/gif");
  // Not in the system's store: refused.
  EXPECT_EQ(Fetch(url).Errors, 1);
  EXPECT_TRUE(Listing(Root / "tmp").empty());
  // Trusted through the tests' own certificate file.
  TCurlLimits limits;
  limits.CAFile = tls.CAFile();
  TCurlHTTPGet get(limits);
  const TEvents events = Fetch(get, url);
  ASSERT_EQ(events.Done, 1);
  EXPECT_EQ(ReadFile(events.FileName), Picture);
}

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
