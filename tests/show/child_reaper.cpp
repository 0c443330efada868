// Runs a command as a subreaper and reports how each process below it ended,
// one line "PID exit STATUS" or "PID signal NUMBER" on standard output. A host
// that kills its saver and exits at once never reports the saver's status;
// the saver then falls to us, and we do.
// usage: child_reaper COMMAND [ARGS...]     (ends when COMMAND has ended)

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: child_reaper COMMAND [ARGS...]\n");
    return 2;
  }
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    std::perror("child_reaper: prctl");
    return 2;
  }
  const pid_t command = fork();
  if (command == 0) {
    execvp(argv[1], argv + 1);
    std::perror("child_reaper: exec");
    _exit(127);
  }
  int commandStatus = 0;
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) break;  // nobody left
    if (WIFEXITED(status))
      std::printf("%d exit %d\n", pid, WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      std::printf("%d signal %d\n", pid, WTERMSIG(status));
    std::fflush(stdout);
    if (pid == command) commandStatus = status;
  }
  return WIFEXITED(commandStatus) ? WEXITSTATUS(commandStatus) : 1;
}
