// Pictures named by web address: fetched into the private temporary folder,
// shown like a picture on disk, then deleted.

#include "ShowInternals.h"
#include "UnitGlobe.h"
#include "UnitMain.h"

using namespace show;

void TFormMain::CreateDownloader() {
  if (!Services.CreateDownloader) return;
  try {
    Downloader = Services.CreateDownloader();
  } catch (...) {
    // No downloader: pictures by address are passed over like an item
    // whose control is missing.
    Downloader.reset();
  }
  if (!Downloader) return;
  Downloader->OnDoneFile = [this](const std::string& fileName, int32_t fileSize) {
    RemotePictureDone(fileName, fileSize);
  };
  Downloader->OnError = [this] { RemotePictureFailed(); };
}

void TFormMain::FetchRemotePicture(const TItemRecord& item) {
  // Without a private folder there is nowhere the file may go.
  if (!Downloader || Startup.TempDir.empty()) {
    MoveOnAfter(SkipPauseMs);
    return;
  }
  // The player timer stays off, and the view keeps the previous picture,
  // until one of the two events below has shown something.
  Downloader->FileName = Startup.TempDir + "/";
  Downloader->URL = item.MediaFile;
  Downloader->StartDownload();
}

void TFormMain::RemotePictureDone(const std::string& fileName, int32_t) {
  TItemRecord item;
  item.Location = locPath;
  item.MediaFile = fileName;
  try {
    ShowPictureItem(item);
  } catch (...) {
    MoveOnAfter(SkipPauseMs);
  }
  // The picture is in memory now; the next download reuses the name.
  DeleteFileQuietly(fileName);
}

void TFormMain::RemotePictureFailed() {
  // No file: the picture is a black screen for the normal interval.
  TItemRecord item;
  item.Location = locPath;
  try {
    ShowPictureItem(item);
  } catch (...) {
    MoveOnAfter(SkipPauseMs);
  }
}

void TFormMain::StopDownload() {
  if (!Downloader) return;
  // No event may reach a closed window; a partly fetched file goes.
  Downloader->OnDoneFile = nullptr;
  Downloader->OnError = nullptr;
  Downloader->Abort();
}
