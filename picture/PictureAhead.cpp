#include "PictureAhead.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "Effects.h"

void TPictureAhead::Start(int32_t index, const TFitRequest& request, uint8_t style) {
  Index = index;
  Request = request;
  Job = std::make_shared<TJob>();
  std::thread([job = Job, request, style] {
    // Reading ahead must not slow what is on screen now: the painting, the
    // transition and the display server come first. (Linux keeps the nice
    // value per thread.)
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
    std::optional<TBitmap32> picture;
    try {
      picture = FitPicture(request);
    } catch (...) {
      // Read again in its turn, where the failure is handled.
    }
    {
      std::lock_guard<std::mutex> guard(job->Lock);
      job->Picture = std::move(picture);
      job->Done = true;
      job->Finished.notify_all();
    }
    // After the picture, which the tick waits for: a transition whose map is
    // still being built when it starts waits for it in its first frame.
    PrepareTransition(style, request.ScreenWidth, request.ScreenHeight);
  }).detach();
}

std::optional<TBitmap32> TPictureAhead::Take(int32_t index, const TFitRequest& request) {
  const std::shared_ptr<TJob> job = std::move(Job);
  if (!job || index != Index || !request.SamePicture(Request)) return std::nullopt;
  std::unique_lock<std::mutex> lock(job->Lock);
  job->Finished.wait(lock, [&] { return job->Done; });
  return std::move(job->Picture);
}
