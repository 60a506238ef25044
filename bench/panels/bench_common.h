// Shared parts of the panel benchmarks: directories of 2849 entries and the `ls -f` peer.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/tool_run.h"

namespace panels_bench {

using Clock = std::chrono::steady_clock;

inline double MsSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// 2849 entries: 100 directories and files with valid 8.3 names, long names that need aliases
// and sizes and times that differ, as a real directory mixes them.
inline void FillDirectory(const std::string& dir) {
  char name[64];
  for (int i = 0; i < 2849; ++i) {
    if (i < 100) std::snprintf(name, sizeof name, "DIR%04d", i);
    else if (i % 2 == 0) std::snprintf(name, sizeof name, "f%05d.%s", i, i % 3 ? "txt" : "c");
    else std::snprintf(name, sizeof name, "Long file name %05d.text", i);
    std::string path = dir + "/" + name;
    if (i < 100) {
      mkdir(path.c_str(), 0755);
      continue;
    }
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) std::exit(1);
    if (ftruncate(fd, (i * 7919) % 100000) != 0) std::exit(1);
    close(fd);
  }
}

inline std::string MakeTemp() {
  char tmpl[] = "/tmp/kl_panels_bench_XXXXXX";
  if (!mkdtemp(tmpl)) std::exit(1);
  return tmpl;
}

// Runs `ls -f` of the directories once, output to /dev/null.
inline void Ls(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) kl_bench::Tool({"ls", "-f", dir});
}

// Runs `find DIR -printf '%s %T@\n'` of the directories once (one stat per entry, as a panel
// needs), output to /dev/null.
inline void FindPrintf(const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) kl_bench::Tool({"find", dir, "-printf", "%s %T@\\n"});
}

}  // namespace panels_bench
