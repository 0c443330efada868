// The address split and the content type to file name step of remote
// pictures, by tables of cases.

#include <gtest/gtest.h>

#include "RemotePicture.h"

TEST(SplitAddress, SchemeHostAndPath) {
  struct TCase {
    const char* Url;
    bool Secure;
    const char* Host;
    const char* Path;
  };
  for (const TCase& c : {
           // The scheme in any letter case, or none, gives the same split.
           TCase{"http://example.org/pics/a.jpg", false, "example.org", "/pics/a.jpg"},
           TCase{"HTTP://example.org/pics/a.jpg", false, "example.org", "/pics/a.jpg"},
           TCase{"HtTp://example.org/pics/a.jpg", false, "example.org", "/pics/a.jpg"},
           TCase{"example.org/pics/a.jpg", false, "example.org", "/pics/a.jpg"},
           // The query stays part of the path; only the first "/" splits.
           TCase{"http://example.org/get.php?id=7&size=big/x", false, "example.org",
                 "/get.php?id=7&size=big/x"},
           // A trailing "/" is never part of the host.
           TCase{"http://example.org/", false, "example.org", "/"},
           TCase{"https://example.org/a.png", true, "example.org", "/a.png"},
           TCase{"HTTPS://Example.Org/a.png", true, "Example.Org", "/a.png"},
           TCase{"http://127.0.0.1:8080/a.png", false, "127.0.0.1:8080", "/a.png"},
           TCase{"http://[::1]:8080/a.png", false, "[::1]:8080", "/a.png"},
           TCase{"http://[::1]/a.png", false, "[::1]", "/a.png"},
       }) {
    const std::optional<TRemoteAddress> a = SplitAddress(c.Url);
    ASSERT_TRUE(a) << c.Url;
    EXPECT_EQ(a->Secure, c.Secure) << c.Url;
    EXPECT_EQ(a->Host, c.Host) << c.Url;
    EXPECT_EQ(a->Path, c.Path) << c.Url;
  }
}

TEST(SplitAddress, AddressesWithoutAHost) {
  for (const char* url :
       {"", "http://example.org", "example.org", "http://", "http:///a.jpg", "/a.jpg",
        // Another scheme would leave its name as the host.
        "ftp://example.org/a.jpg", "file:///etc/passwd",
        // Credentials, a query or a fragment before the first "/".
        "http://user:secret@example.org/a.jpg", "http://example.org?x=1/a.jpg",
        "http://example.org#top/a.jpg",
        // Ports that are none.
        "http://example.org:/a.jpg", "http://example.org:80x/a.jpg",
        "http://example.org:123456/a.jpg", "http://[::1/a.jpg", "http://[]/a.jpg",
        "http://[::1]x/a.jpg", "http://exa mple.org/a.jpg"}) {
    EXPECT_FALSE(SplitAddress(url)) << url;
  }
}

TEST(SplitAddress, RequestURLEncodesWhatCannotTravelRaw) {
  struct TCase {
    TRemoteAddress Address;
    const char* Url;
  };
  for (const TCase& c : {
           TCase{{false, "example.org", "/a.jpg?x=1&y=%20"}, "http://example.org/a.jpg?x=1&y=%20"},
           TCase{{true, "example.org:8443", "/my pictures/b.png"},
                 "https://example.org:8443/my%20pictures/b.png"},
           TCase{{false, "h", "/\xC3\xA9t\xC3\xA9\t.gif\x7F"}, "http://h/%C3%A9t%C3%A9%09.gif%7F"},
       }) {
    EXPECT_EQ(RequestURL(c.Address), c.Url);
  }
}

TEST(ContentType, OnlyImageTypesArePictures) {
  struct TCase {
    const char* Type;
    bool Image;
  };
  for (const TCase& c :
       {TCase{"image/gif", true}, TCase{"IMAGE/PNG", true},
        TCase{"Image/Jpeg; charset=binary", true}, TCase{"text/html", false}, TCase{"", false},
        TCase{"image", false}, TCase{"application/octet-stream", false}}) {
    EXPECT_EQ(IsImageContentType(c.Type), c.Image) << c.Type;
  }
}

TEST(ContentType, FileNameIsOnePlainName) {
  struct TCase {
    std::string Type;
    std::optional<std::string> Name;
  };
  const std::string longest = "image/" + std::string(MaxDownloadNameLength - 6, 'x');
  for (const TCase& c : {
           TCase{"image/jpeg", "image.jpeg"},
           TCase{"image/gif", "image.gif"},
           TCase{"IMAGE/PNG", "IMAGE.PNG"},
           TCase{"image/svg+xml", "image.svg+xml"},
           TCase{"image/vnd.microsoft.icon", "image.vnd.microsoft.icon"},
           TCase{"image/x-ms-bmp", "image.x-ms-bmp"},
           TCase{"  image/webp ; q=1", "image.webp"},
           TCase{longest, "image." + std::string(MaxDownloadNameLength - 6, 'x')},
           // Whatever would leave the folder, hide the file or name no file.
           TCase{longest + "x", std::nullopt},
           TCase{"image/../../etc/passwd", std::nullopt},
           TCase{"image/a/b", std::nullopt},
           TCase{"image/..", std::nullopt},
           TCase{"image/.hidden", std::nullopt},
           TCase{"image/", std::nullopt},
           TCase{"/image", std::nullopt},
           TCase{"image", std::nullopt},
           TCase{"", std::nullopt},
           TCase{".image/gif", std::nullopt},
           TCase{"image/x\\y", std::nullopt},
           TCase{"image/x y", std::nullopt},
           TCase{"image/%2e%2e", std::nullopt},
           TCase{std::string("image/g\0if", 10), std::nullopt},
           TCase{"image/gif\r\nX: y", std::nullopt},
           TCase{"image/\xC3\xA9", std::nullopt},
       }) {
    EXPECT_EQ(DownloadFileName(c.Type), c.Name) << c.Type;
  }
}
