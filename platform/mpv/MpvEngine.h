#pragma once
// One instance of the media engine, playing one file at a time for one
// control and reused from file to file. Everything here runs on the GUI
// thread: the engine's own threads only wake the event loop, which then reads
// the engine's events and tells the control about the file it asked for.

#include <QtCore/QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "MpvLibrary.h"

struct TMpvOptions {
  // The null audio output in place of the system's: tests and benchmarks.
  bool NullAudio = false;
  // Decode as fast as possible instead of in real time: tests only.
  bool Untimed = false;
  // The sound as raw 16-bit samples into this file instead of a device:
  // tests that listen to what was played.
  std::string AudioFile;
  // Told of each file the engine begins to open: tests that count the opens.
  std::function<void()> OnFileStarted;
};

// The engine refused a command it should always take.
class EMediaEngineError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TMpvEngine {
 public:
  // Creates and configures the engine without starting it (cheap enough for
  // the start-up probe). Raises EControlUnavailable.
  explicit TMpvEngine(const TMpvOptions& options);
  ~TMpvEngine();  // any picture context on this engine must be gone already
  TMpvEngine(const TMpvEngine&) = delete;
  TMpvEngine& operator=(const TMpvEngine&) = delete;

  // Starts the engine; done once, before the first file or picture context.
  void Initialize();
  const TMpvApi& Api() const { return Library; }
  mpv_handle* Handle() const { return Instance; }

  // Replaces whatever plays with path, from start seconds into it, stopped
  // at that frame if paused. What follows comes as OnOpened, OnBuffering and
  // OnEnded; a start past the end opens and ends at once.
  void Load(const std::string& path, bool paused, double start = 0);
  // Unloads the file; no OnEnded follows for it.
  void Stop();
  // Seconds into the file asked for: where it plays, or where it will start
  // while it opens; 0 with none.
  double Position() const;
  // Moves the file asked for to seconds into it: an open file seeks there, a
  // file still opening is asked for again from there. Nothing with none.
  void Seek(double seconds);
  void SetPaused(bool paused);
  bool Paused() const { return IsPaused; }
  void SetMute(bool mute);
  void SetVolume(double percent);  // 0 to 100
  // The file's picture size once it is open; 0 by 0 for sound alone.
  int32_t SourceWidth() const { return Width; }
  int32_t SourceHeight() const { return Height; }

  // Runs call later from the event loop, unless this engine is gone by then.
  void Post(std::function<void()> call);

  std::function<void()> OnOpened;                   // playable, sizes known
  std::function<void(bool buffering)> OnBuffering;  // waiting for data, or going on
  std::function<void()> OnEnded;                    // played to its end, or failed

 private:
  static void Wakeup(void* engine);
  void Drain();
  void HandleEvent(const mpv_event& event);
  int32_t IntProperty(const char* name) const;
  void Log(const std::string& line) const;

  const TMpvApi& Library;
  mpv_handle* Instance = nullptr;
  QObject Relay;  // receives the calls posted to the event loop
  std::atomic<bool> DrainPosted{false};
  bool Initialized = false;
  std::function<void()> OnFileStarted;
  const char* LogLevel = nullptr;  // engine messages to standard error when set
  int Number = 0;                  // tells the engines apart in the log
  int64_t CurrentEntry = 0;        // the engine's id of the file asked for; 0 none
  std::string CurrentPath;         // and its name
  double StartPosition = 0;        // where it was asked to start
  int64_t StartedEntry = 0;        // the id of the file the engine works on
  bool Opened = false;
  bool IsPaused = false;
  int32_t Width = 0;
  int32_t Height = 0;
};
