/*
 * Holds the factory that refuses every control, and the start-up probes that turn attempts to
 * create controls into plain flags.
 */
#include "MediaControls.h"

std::unique_ptr<TShockwaveFlash> TUnavailableControls::CreateFlash(QWidget*) {
  throw EControlUnavailable("The Flash player is not available");
}

std::unique_ptr<TRealAudio> TUnavailableControls::CreateRealAudio(QWidget*) {
  throw EControlUnavailable("The RealMedia player is not available");
}

std::unique_ptr<TWindowsMediaPlayer> TUnavailableControls::CreateMediaPlayer(QWidget*) {
  throw EControlUnavailable("The media player is not available");
}

namespace {
// Each probe stands on its own: whatever goes wrong only clears its flag.
template <typename TCreate>
bool Probe(TCreate create) {
  // A null control counts as a failure, just like an exception. A control that was made is
  // destroyed on return, before the next probe starts.
  try {
    auto control = create();
    return control != nullptr;
  } catch (...) {
    return false;
  }
}
}  // namespace

bool TMediaControlFactory::ProbeFlash() {
  return Probe([&] { return CreateFlash(nullptr); });
}

bool TMediaControlFactory::InstallFlash(const std::string&) { return false; }

TControlAvailability ProbeControls(TMediaControlFactory& factory,
                                   const TControlAvailability& wanted) {
  TControlAvailability result;
  // The wanted flag is tested first, so with {true, false, false} neither CreateRealAudio nor
  // CreateMediaPlayer is called.
  result.Flash = wanted.Flash && factory.ProbeFlash();
  result.RealPlayer = wanted.RealPlayer && Probe([&] { return factory.CreateRealAudio(nullptr); });
  result.MediaPlayer =
      wanted.MediaPlayer && Probe([&] { return factory.CreateMediaPlayer(nullptr); });
  return result;
}
