#pragma once
// What the show relies on from its downloader: one picture fetched by web
// address into a file, on a worker thread, with the result reported as an
// event on the GUI thread. The show only talks to this interface; the real
// backend and the test fakes implement it.

#include <cstdint>
#include <functional>
#include <string>

class THTTPGet {
 public:
  virtual ~THTTPGet() = default;

  // Starts one download with copies of the properties below and returns at
  // once (with WaitThread, after the download has ended and its event has
  // been raised). Does nothing while a download is still running.
  virtual void StartDownload() = 0;
  // True from StartDownload until the download's event is raised.
  virtual bool Downloading() const = 0;
  // Ends a running download at once: the transfer is dropped, a partly
  // written file deleted, and no event follows. Nothing when idle.
  virtual void Abort() = 0;

  std::string URL;
  // Folder prefix of the saved file, with its trailing separator; the file
  // takes its name from the response's content type.
  std::string FileName;
  std::string AcceptTypes = "*/*";
  std::string Agent;  // set to the backend's own at creation; empty: none sent
  bool UseCache = false;
  std::string UserName;
  std::string Password;
  std::string Referer;
  std::string PostQuery;  // empty: a plain GET
  bool WaitThread = false;

  // Success: the full path of the saved file and its size in bytes.
  std::function<void(const std::string& fileName, int32_t fileSize)> OnDoneFile;
  // No picture: no connection, no host, no image content type, ...
  std::function<void()> OnError;
};
