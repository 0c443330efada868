#include "MpvEngine.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "MediaControls.h"

namespace {

std::atomic<int> EngineCount{0};

// Seconds as the engine reads them, whatever the locale; at most 1e9.
std::string SecondsText(double seconds) {
  char text[32];
  return std::string(
      text, std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 3).ptr);
}

}  // namespace

TMpvEngine::TMpvEngine(const TMpvOptions& options)
    : Library(MpvApi()),
      OnFileStarted(options.OnFileStarted),
      LogLevel(MediaLogLevel()),
      Number(++EngineCount) {
  // The engine refuses to run under a locale whose decimal mark is not a
  // point, and the application object has just switched to the user's.
  std::setlocale(LC_NUMERIC, "C");
  Instance = Library.mpv_create();
  if (!Instance) throw EControlUnavailable("The media engine could not be created");

  const std::pair<const char*, const char*> settings[] = {
      // Nothing from the user's own player set-up, no scripts, no downloader.
      {"config", "no"},
      {"load-scripts", "no"},
      {"ytdl", "no"},
      // The show alone sees keys, clicks and moves; the engine draws nothing
      // of its own over the picture and writes nothing to the terminal.
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"osc", "no"},
      {"osd-level", "0"},
      {"terminal", "no"},
      // No subtitles: a show has its own caption, and drawing them in
      // memory is slow.
      {"sid", "no"},
      {"sub-auto", "no"},
      // Pictures go to our own view; a sound file's cover is no picture.
      {"vo", "libmpv"},
      {"audio-display", "no"},
      // The view takes each frame when it is due instead of waiting for it
      // on the GUI thread.
      {"video-timing-offset", "0"},
      // Stay alive between files.
      {"idle", "yes"},
      // The sound servers and the system's own device, then, without any of
      // them, the null output in real time rather than fail every file that
      // has sound. The other outputs the engine would try keep state for the
      // whole process without a lock: the music's engine and a video's,
      // trying them at the same moment, left one waiting for good or crashed.
      {"ao", "pipewire,pulse,alsa"},
      {"audio-fallback-to-null", "yes"},
  };
  for (const auto& [name, value] : settings) Library.mpv_set_option_string(Instance, name, value);
  if (options.NullAudio) Library.mpv_set_option_string(Instance, "ao", "null");
  if (!options.AudioFile.empty()) {
    Library.mpv_set_option_string(Instance, "ao", "pcm");
    Library.mpv_set_option_string(Instance, "ao-pcm-file", options.AudioFile.c_str());
    Library.mpv_set_option_string(Instance, "ao-pcm-waveheader", "no");
    Library.mpv_set_option_string(Instance, "audio-format", "s16");
  }
  if (options.Untimed) {
    Library.mpv_set_option_string(Instance, "untimed", "yes");
    Library.mpv_set_option_string(Instance, "ao-null-untimed", "yes");
  }
}

TMpvEngine::~TMpvEngine() {
  Library.mpv_set_wakeup_callback(Instance, nullptr, nullptr);
  Library.mpv_terminate_destroy(Instance);
}

void TMpvEngine::Initialize() {
  if (Initialized) return;
  if (Library.mpv_initialize(Instance) < 0)
    throw EControlUnavailable("The media engine could not be started");
  Initialized = true;
  Library.mpv_observe_property(Instance, 0, "paused-for-cache", MPV_FORMAT_FLAG);
  if (LogLevel) Library.mpv_request_log_messages(Instance, LogLevel);
  Library.mpv_set_wakeup_callback(Instance, &TMpvEngine::Wakeup, this);
}

void TMpvEngine::Wakeup(void* engine) {
  // Any of the engine's threads: only hand over to the event loop, once.
  auto* self = static_cast<TMpvEngine*>(engine);
  if (!self->DrainPosted.exchange(true))
    QMetaObject::invokeMethod(
        &self->Relay, [self] { self->Drain(); }, Qt::QueuedConnection);
}

void TMpvEngine::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(&Relay, std::move(call), Qt::QueuedConnection);
}

void TMpvEngine::Load(const std::string& path, bool paused, double start) {
  Initialize();
  SetPaused(paused);
  // Past any file's end, and short enough to write out.
  start = std::isfinite(start) && start > 0 ? std::min(start, 1e9) : 0;
  // The start goes with the file alone (a file-local option), so the next
  // file begins at its own start again.
  const std::string startOption = start > 0 ? "start=" + SecondsText(start) : "";
  Log("loading " + path + (start > 0 ? " from " + SecondsText(start) + " s" : ""));
  // Arguments by name: the position of the options has changed between the
  // engine's versions.
  const char* names[] = {"name", "url", "flags", "options"};
  const char* values[] = {"loadfile", path.c_str(), "replace", startOption.c_str()};
  mpv_node arguments[4];
  for (int i = 0; i < 4; ++i) {
    arguments[i].format = MPV_FORMAT_STRING;
    arguments[i].u.string = const_cast<char*>(values[i]);
  }
  mpv_node_list map{start > 0 ? 4 : 3, arguments, const_cast<char**>(names)};
  mpv_node command{};
  command.format = MPV_FORMAT_NODE_MAP;
  command.u.list = &map;
  mpv_node result{};
  const int error = Library.mpv_command_node(Instance, &command, &result);
  if (error < 0)
    throw EMediaEngineError(std::string("The media engine refused the file: ") +
                            Library.mpv_error_string(error));
  int64_t entry = 0;
  if (result.format == MPV_FORMAT_NODE_MAP)
    for (int i = 0; i < result.u.list->num; ++i)
      if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
          result.u.list->values[i].format == MPV_FORMAT_INT64)
        entry = result.u.list->values[i].u.int64;
  Library.mpv_free_node_contents(&result);
  if (entry == 0) throw EMediaEngineError("The media engine did not say which file it loads");
  // Events of the file played before carry its own id and are passed over.
  CurrentEntry = entry;
  CurrentPath = path;
  StartPosition = start;
  Opened = false;
  Width = Height = 0;
}

void TMpvEngine::Stop() {
  if (CurrentEntry == 0) return;
  CurrentEntry = 0;
  Opened = false;
  const char* command[] = {"stop", nullptr};
  Library.mpv_command(Instance, command);
}

double TMpvEngine::Position() const {
  if (CurrentEntry == 0) return 0;
  double seconds = 0;
  // Before the file opens, and past its end, the engine knows no position.
  if (!Opened || Library.mpv_get_property(Instance, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0 ||
      !std::isfinite(seconds))
    return StartPosition;
  return std::max(seconds, 0.0);
}

void TMpvEngine::Seek(double seconds) {
  if (CurrentEntry == 0 || !std::isfinite(seconds)) return;
  seconds = std::clamp(seconds, 0.0, 1e9);
  if (!Opened) {
    // A seek before the file is open may be lost: asking for the file again
    // with its start is not.
    Load(CurrentPath, IsPaused, seconds);
    return;
  }
  const std::string position = SecondsText(seconds);
  Log("seeking to " + position + " s");
  const char* command[] = {"seek", position.c_str(), "absolute", nullptr};
  Library.mpv_command(Instance, command);
}

void TMpvEngine::SetPaused(bool paused) {
  int flag = paused;
  Library.mpv_set_property(Instance, "pause", MPV_FORMAT_FLAG, &flag);
  IsPaused = paused;
}

void TMpvEngine::SetMute(bool mute) {
  int flag = mute;
  Library.mpv_set_property(Instance, "mute", MPV_FORMAT_FLAG, &flag);
}

void TMpvEngine::SetVolume(double percent) {
  Library.mpv_set_property(Instance, "volume", MPV_FORMAT_DOUBLE, &percent);
}

void TMpvEngine::Drain() {
  DrainPosted = false;
  for (;;) {
    const mpv_event* event = Library.mpv_wait_event(Instance, 0);
    if (event->event_id == MPV_EVENT_NONE) break;
    HandleEvent(*event);
  }
}

void TMpvEngine::HandleEvent(const mpv_event& event) {
  switch (event.event_id) {
    case MPV_EVENT_START_FILE:
      StartedEntry = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
      if (OnFileStarted) OnFileStarted();
      break;
    case MPV_EVENT_PLAYBACK_RESTART:
      // The first frame and the sound are ready: the file is open. Later
      // restarts (after a seek) change nothing.
      if (Opened || CurrentEntry == 0 || StartedEntry != CurrentEntry) break;
      Opened = true;
      Width = IntProperty("dwidth");
      Height = IntProperty("dheight");
      Log("open at " + SecondsText(Position()) + " s, picture " + std::to_string(Width) + "x" +
          std::to_string(Height));
      if (OnOpened) OnOpened();
      break;
    case MPV_EVENT_END_FILE: {
      const auto& end = *static_cast<const mpv_event_end_file*>(event.data);
      if (CurrentEntry == 0 || end.playlist_entry_id != CurrentEntry) break;
      if (end.reason == MPV_END_FILE_REASON_REDIRECT && end.playlist_insert_num_entries > 0) {
        // A playlist (a .ram file, say): its first entry plays in its place.
        CurrentEntry = end.playlist_insert_id;
        break;
      }
      Log(std::string("ended: ") + (end.reason == MPV_END_FILE_REASON_ERROR
                                        ? Library.mpv_error_string(end.error)
                                        : "end of file"));
      // The rest of a playlist must not go on playing unseen.
      const char* stop[] = {"stop", nullptr};
      Library.mpv_command(Instance, stop);
      CurrentEntry = 0;
      Opened = false;
      if (OnEnded) OnEnded();
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto& change = *static_cast<const mpv_event_property*>(event.data);
      if (Opened && change.format == MPV_FORMAT_FLAG &&
          std::strcmp(change.name, "paused-for-cache") == 0 && OnBuffering)
        OnBuffering(*static_cast<const int*>(change.data) != 0);
      break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
      const auto& message = *static_cast<const mpv_event_log_message*>(event.data);
      std::fprintf(stderr, "media %d: [%s] %s", Number, message.prefix, message.text);
      break;
    }
    default:
      break;
  }
}

int32_t TMpvEngine::IntProperty(const char* name) const {
  int64_t value = 0;
  if (Library.mpv_get_property(Instance, name, MPV_FORMAT_INT64, &value) < 0) return 0;
  return value > 0 && value <= INT32_MAX ? int32_t(value) : 0;
}

void TMpvEngine::Log(const std::string& line) const {
  if (LogLevel) std::fprintf(stderr, "media %d: %s\n", Number, line.c_str());
}
