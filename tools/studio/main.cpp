// saver-studio: makes savers in a window, for people who do not use a terminal.

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "StudioWindow.h"

namespace {

const char* const Usage =
    "usage: saver-studio [SAVER | PACKAGE | MANIFEST | FILES AND FOLDERS...]\n"
    "\n"
    "Makes screen savers in a window. Opens a saver or a package to change it\n"
    "(its files are copied out under ~/.local/share/saver-studio), opens a project\n"
    "(a manifest as saverpack create reads it), or starts a new project from the\n"
    "pictures, videos, Flash movies, music and folders given, in the order\n"
    "saverpack create gives them.\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version of the build\n";

}  // namespace

int main(int argc, char** argv) {
  // Runs before QApplication exists, so --help and --version answer without a display. The first
  // deciding argument wins: "--version --bad" prints the version and returns 0, "--bad --version"
  // returns 2.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(Usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("saver-studio %s\n", SAVER_STUDIO_VERSION);
      return 0;
    }
    // A lone "-" is let through and ends up among the inputs as a path.
    if (argv[i][0] == '-' && argv[i][1] != '\0' && std::strcmp(argv[i], "--") != 0) {
      std::fprintf(stderr, "saver-studio: unknown option %s\n%s", argv[i], Usage);
      return 2;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("saver-studio");
  QApplication::setApplicationVersion(SAVER_STUDIO_VERSION);
  QApplication::setDesktopFileName("saver-studio");

  // Declared after app, as widgets need a living QApplication, and so destroyed before it.
  TStudioWindow window;
  QStringList inputs;
  bool optionsEnded = false;
  // mid(1) drops the program name. Only the first "--" is swallowed: "a -- b --" gives a, b and
  // "--".
  for (const QString& arg : app.arguments().mid(1)) {
    if (arg == "--" && !optionsEnded)
      optionsEnded = true;
    else
      inputs.append(arg);
  }
  window.show();
  // The window first, then what it opens: an error is then told over it.
  if (!inputs.isEmpty()) QTimer::singleShot(0, &window, [&] { window.OpenPaths(inputs); });
  // The queued OpenPaths runs inside this loop; its lambda refers to window and inputs, which live
  // until main returns.
  return app.exec();
}
