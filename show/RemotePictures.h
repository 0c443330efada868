#pragma once
// Pictures named by web address: fetched into the private temporary folder,
// handed on as a file on disk, then deleted.

#include <functional>
#include <memory>
#include <string>

#include "HTTPGet.h"

class TRemotePictures {
 public:
  // Without a downloader every fetch is refused.
  void CreateDownloader(const std::function<std::unique_ptr<THTTPGet>()>& create);
  // False when there is no downloader, or no private folder the file may go to.
  bool FetchRemotePicture(const std::string& url, const std::string& tempDir);
  // No event may come after this; a partly fetched file goes.
  void StopDownload();

  // The fetched file, which is deleted when the handler returns.
  std::function<void(const std::string& fileName)> OnDone;
  std::function<void()> OnFailed;
  std::unique_ptr<THTTPGet> Downloader;
};
