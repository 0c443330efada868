#include "RemotePictures.h"

#include "UnitGlobe.h"

void TRemotePictures::CreateDownloader(const std::function<std::unique_ptr<THTTPGet>()>& create) {
  if (!create) return;
  try {
    Downloader = create();
  } catch (...) {
    // No downloader: pictures by address are passed over like an item
    // whose control is missing.
    Downloader.reset();
  }
  if (!Downloader) return;
  Downloader->OnDoneFile = [this](const std::string& fileName, int32_t) {
    if (OnDone) OnDone(fileName);
    // The picture is in memory now; the next download reuses the name.
    DeleteFileQuietly(fileName);
  };
  Downloader->OnError = [this] {
    if (OnFailed) OnFailed();
  };
}

bool TRemotePictures::FetchRemotePicture(const std::string& url, const std::string& tempDir) {
  if (!Downloader || tempDir.empty()) return false;
  Downloader->FileName = tempDir + "/";
  Downloader->URL = url;
  Downloader->StartDownload();
  return true;
}

void TRemotePictures::StopDownload() {
  if (!Downloader) return;
  Downloader->OnDoneFile = nullptr;
  Downloader->OnError = nullptr;
  Downloader->Abort();
}
