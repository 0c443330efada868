#pragma once
// The downloader of this build, on libcurl: each download runs on a worker
// thread of its own, and its end is handed to the thread that made the
// downloader (the GUI thread, through its Qt event loop) before the event is
// raised there.

#include <QtCore/QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "HTTPGet.h"

// What keeps a dead or hostile server from holding the show or filling the
// disk. Tests shorten them.
struct TCurlLimits {
  int32_t ConnectTimeoutMs = 15000;
  // A transfer that moves no byte for this long ends; what arrived counts.
  int32_t StallTimeS = 20;
  int32_t TotalTimeS = 120;
  // A larger body fails the download and its file is deleted.
  int64_t MaxFileSize = int64_t(256) << 20;
  int32_t MaxRedirects = 5;
  // Certificates of https servers are checked against this file of trusted
  // certificates; empty: the system's store.
  std::string CAFile;
};

// "saver/<version> libcurl/<version>".
std::string DefaultAgent();

class TCurlHTTPGet final : public THTTPGet {
 public:
  explicit TCurlHTTPGet(TCurlLimits limits = {});
  ~TCurlHTTPGet() override;  // aborts a running download

  void StartDownload() override;
  bool Downloading() const override { return Job != nullptr; }
  void Abort() override;

 private:
  struct TJob;
  void Finish(uint64_t serial);

  TCurlLimits Limits;
  uint64_t Started = 0;  // downloads so far; tells a stale event from the current
  std::shared_ptr<TJob> Job;
  std::thread Worker;
  // Lives in the creating thread: queued calls on it run there, and die
  // with it when the downloader goes first.
  QObject Receiver;
};
