/*
 * Runs a Python server as a child process and reads its port from a pipe on the child's output.
 * The constructor blocks until that line arrives; a setup step that fails leaves Port at 0, so
 * Running() is false. The destructor ends the child before removing its certificate folder.
 */
#include "LoopbackServer.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

extern char** environ;

TLoopbackServer::TLoopbackServer(const std::string& root, bool tls) : Tls(tls) {
  std::vector<std::string> args = {"python3", SAVER_PICTURE_SERVER, "--root", root};
  if (tls) {
    char folder[] = "/tmp/saver-tls-XXXXXX";
    if (!mkdtemp(folder)) return;
    CertDir = folder;
    CertFile = CertDir + "/cert.pem";
    args.insert(args.end(), {"--tls", CertDir});
  }
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawnp(&Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) Pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this end, a child that died early would never give end of file.
  close(out[1]);
  // The first line is the port; making a certificate takes a moment.
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // The ten seconds limit each wait, not the whole line.
  while (Pid > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buffer[64];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, size_t(n));
  }
  close(out[0]);
  Port = std::atoi(line.c_str());
}

TLoopbackServer::~TLoopbackServer() {
  if (Pid > 0) {
    kill(Pid, SIGTERM);
    waitpid(Pid, nullptr, 0);
  }
  if (!CertDir.empty()) std::filesystem::remove_all(CertDir);
}

std::string TLoopbackServer::Url(const std::string& path) const {
  return (Tls ? "https://" : "http://") + HostPort() + path;
}
