#pragma once
// The tests' own HTTP(S) server on the loopback address
// (tests/servers/picture_server.py), started on a free port and stopped
// again with the object.

#include <sys/types.h>

#include <string>

class TLoopbackServer {
 public:
  // Serves the files of root; with tls, https with a certificate made for
  // this run (CAFile).
  explicit TLoopbackServer(const std::string& root, bool tls = false);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  bool Running() const { return Port > 0; }
  // "http://127.0.0.1:PORT" + path (https with tls).
  std::string Url(const std::string& path) const;
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(Port); }
  const std::string& CAFile() const { return CertFile; }

 private:
  pid_t Pid = -1;
  int Port = 0;
  bool Tls = false;
  std::string CertDir;
  std::string CertFile;
};
