#include "CurlHTTPGet.h"

#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QMetaObject>
#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include "CurlLibrary.h"
#include "RemotePicture.h"

namespace {

// The copies of the properties a worker runs with.
struct TRequest {
  std::string URL, FileName, AcceptTypes, Agent, UserName, Password, Referer, PostQuery;
  bool UseCache = false;
};

struct TOutcome {
  bool Success = false;
  std::string Path;  // the saved file
  int64_t Size = 0;
  // The worker made the file: whoever drops the result deletes it.
  bool Created = false;
};

struct TEasyDeleter {
  void operator()(CURL* easy) const { CurlApi().curl_easy_cleanup(easy); }
};
struct TListDeleter {
  void operator()(curl_slist* list) const { CurlApi().curl_slist_free_all(list); }
};

// The body's way into its file. Whether the response is a picture at all is
// decided when its first bytes arrive, once the headers are known.
struct TBodySink {
  enum class TStage { Waiting, Saving, Refused, TooLarge };

  CURL* Easy = nullptr;
  std::string Folder;
  int64_t MaxFileSize = 0;
  TStage Stage = TStage::Waiting;
  int Fd = -1;
  std::string Path;
  bool Created = false;
  int64_t Written = 0;

  ~TBodySink() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }

  void Decide() {
    const char* type = nullptr;
    CurlApi().curl_easy_getinfo(Easy, CURLINFO_CONTENT_TYPE, &type);
    if (type == nullptr || !IsImageContentType(type)) {
      Stage = TStage::Refused;
      return;
    }
    const std::optional<std::string> name = DownloadFileName(type);
    if (!name) {
      Stage = TStage::Refused;
      return;
    }
    Stage = TStage::Saving;
    // The folder is ours alone, yet a link planted in it is still not
    // followed. A file that cannot be made leaves the download a success
    // without a file: the show then has nothing to decode.
    Path = Folder + *name;
    Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    Created = Fd >= 0;
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto& sink = *static_cast<TBodySink*>(user);
    const size_t n = size * count;
    if (sink.Stage == TStage::Waiting) sink.Decide();
    if (sink.Stage != TStage::Saving || sink.Fd < 0) return CURL_WRITEFUNC_ERROR;
    if (sink.Written + int64_t(n) > sink.MaxFileSize) {
      sink.Stage = TStage::TooLarge;
      return CURL_WRITEFUNC_ERROR;
    }
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::write(sink.Fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      // A full disk ends the body; what was written still counts.
      if (w <= 0) return CURL_WRITEFUNC_ERROR;
      done += size_t(w);
      sink.Written += w;
    }
    return n;
  }
};

void SetUp(CURL* easy, const TRequest& r, const std::string& url, const TCurlLimits& limits,
           curl_slist* headers, TBodySink& sink) {
  const auto setopt = CurlApi().curl_easy_setopt;
  setopt(easy, CURLOPT_URL, url.c_str());
  // Neither the address nor a redirect may reach a file or another protocol.
  setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  setopt(easy, CURLOPT_MAXREDIRS, long(limits.MaxRedirects));
  setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
  setopt(easy, CURLOPT_USERAGENT, r.Agent.empty() ? nullptr : r.Agent.c_str());
  setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (!r.UserName.empty()) {
    setopt(easy, CURLOPT_USERNAME, r.UserName.c_str());
    setopt(easy, CURLOPT_PASSWORD, r.Password.c_str());
    // Sent only when the server asks, in the safest form it offers.
    setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_ANY));
  }
  if (!r.Referer.empty()) setopt(easy, CURLOPT_REFERER, r.Referer.c_str());
  if (!r.PostQuery.empty()) setopt(easy, CURLOPT_COPYPOSTFIELDS, r.PostQuery.c_str());
  if (!limits.CAFile.empty()) setopt(easy, CURLOPT_CAINFO, limits.CAFile.c_str());
  setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // An abort must not wait for a name lookup that hangs.
  setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(limits.ConnectTimeoutMs));
  setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  setopt(easy, CURLOPT_LOW_SPEED_TIME, long(limits.StallTimeS));
  setopt(easy, CURLOPT_TIMEOUT, long(limits.TotalTimeS));
  setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.MaxFileSize));
  setopt(easy, CURLOPT_WRITEFUNCTION, &TBodySink::Write);
  setopt(easy, CURLOPT_WRITEDATA, &sink);
}

// One download, start to end, on the worker thread. The proxy is the one the
// user has configured in the environment (http_proxy, https_proxy, no_proxy),
// which libcurl reads by itself.
TOutcome RunTransfer(const TRequest& r, const TCurlLimits& limits, CURLM* multi,
                     const std::atomic<bool>& cancelled) {
  TOutcome outcome;
  const std::optional<TRemoteAddress> address = SplitAddress(r.URL);
  if (!address || r.FileName.empty()) return outcome;
  std::vector<std::string> lines = {"Accept: " + r.AcceptTypes};
  if (!r.UseCache) lines.insert(lines.end(), {"Cache-Control: no-cache", "Pragma: no-cache"});
  curl_slist* list = nullptr;
  for (const std::string& line : lines)
    if (curl_slist* grown = CurlApi().curl_slist_append(list, line.c_str())) list = grown;
  const std::unique_ptr<curl_slist, TListDeleter> headers(list);
  const std::unique_ptr<CURL, TEasyDeleter> easy(CurlApi().curl_easy_init());
  if (!easy) return outcome;

  TBodySink sink;
  sink.Easy = easy.get();
  sink.Folder = r.FileName;
  sink.MaxFileSize = limits.MaxFileSize;
  SetUp(easy.get(), r, RequestURL(*address), limits, headers.get(), sink);

  CURLcode code = CURLE_FAILED_INIT;
  if (CurlApi().curl_multi_add_handle(multi, easy.get()) == CURLM_OK) {
    int running = 1;
    while (!cancelled && CurlApi().curl_multi_perform(multi, &running) == CURLM_OK && running > 0)
      CurlApi().curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    int left = 0;
    while (const CURLMsg* message = CurlApi().curl_multi_info_read(multi, &left))
      if (message->msg == CURLMSG_DONE) code = message->data.result;
    CurlApi().curl_multi_remove_handle(multi, easy.get());
  }
  // A picture with an empty body is still a picture.
  if (!cancelled && code == CURLE_OK && sink.Stage == TBodySink::TStage::Waiting) sink.Decide();
  sink.Close();

  if (sink.Stage == TBodySink::TStage::TooLarge) {
    ::unlink(sink.Path.c_str());
    return outcome;
  }
  outcome.Path = sink.Path;
  outcome.Created = sink.Created;
  outcome.Size = sink.Written;
  // Once the response was taken as a picture, an early end of the body (a
  // cut connection, a stall, the time limit) still shows what arrived.
  outcome.Success = sink.Stage == TBodySink::TStage::Saving;
  return outcome;
}

}  // namespace

std::string DefaultAgent() {
  const curl_version_info_data* info = CurlApi().curl_version_info(CURLVERSION_NOW);
  return std::string("saver/") + SAVER_VERSION + " libcurl/" + (info ? info->version : "?");
}

struct TCurlHTTPGet::TJob {
  TRequest Request;
  TCurlLimits Limits;
  uint64_t Serial = 0;
  bool Wait = false;
  CURLM* Multi = nullptr;
  std::atomic<bool> Cancelled{false};
  TOutcome Outcome;  // the worker's, read once it has been joined

  ~TJob() {
    if (Multi) CurlApi().curl_multi_cleanup(Multi);
  }
};

TCurlHTTPGet::TCurlHTTPGet(TCurlLimits limits) : Limits(std::move(limits)) {
  Agent = DefaultAgent();
}

TCurlHTTPGet::~TCurlHTTPGet() { Abort(); }

void TCurlHTTPGet::StartDownload() {
  if (Job) return;
  if (Worker.joinable()) Worker.join();
  auto job = std::make_shared<TJob>();
  job->Request = {URL,      FileName, AcceptTypes, Agent,   UserName,
                  Password, Referer,  PostQuery,   UseCache};
  job->Limits = Limits;
  job->Serial = ++Started;
  job->Wait = WaitThread;
  job->Multi = CurlApi().curl_multi_init();
  Job = job;
  Worker = std::thread([this, job] {
    if (job->Multi)
      job->Outcome = RunTransfer(job->Request, job->Limits, job->Multi, job->Cancelled);
    if (!job->Wait)
      QMetaObject::invokeMethod(
          &Receiver, [this, serial = job->Serial] { Finish(serial); }, Qt::QueuedConnection);
  });
  if (job->Wait) Finish(job->Serial);
}

void TCurlHTTPGet::Finish(uint64_t serial) {
  // A call queued by a download that was aborted since finds another job.
  if (!Job || Job->Serial != serial) return;
  if (Worker.joinable()) Worker.join();
  const TOutcome outcome = Job->Outcome;
  Job.reset();
  // Copies: the handler may change the events, for instance by closing.
  if (outcome.Success) {
    if (const auto done = OnDoneFile) done(outcome.Path, int32_t(outcome.Size));
  } else if (const auto error = OnError) {
    error();
  }
}

void TCurlHTTPGet::Abort() {
  if (!Job) return;
  Job->Cancelled = true;
  if (Job->Multi) CurlApi().curl_multi_wakeup(Job->Multi);
  if (Worker.joinable()) Worker.join();
  if (Job->Outcome.Created) ::unlink(Job->Outcome.Path.c_str());
  Job.reset();
}
