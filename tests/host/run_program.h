// Starts the built program as a user would, with its own folder, environment and
// standard streams, and collects what it printed and how it ended.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/as_nobody.h"

struct ProgramRun {
  pid_t pid = -1;
  std::string outPath, errPath;
};

struct ProgramResult {
  bool exited = false;
  int exitCode = -1;
  int signal = 0;
  std::string out, err;
};

struct ProgramSetting {
  std::string folder;               // the working folder
  std::vector<std::string> set;     // NAME=VALUE
  std::vector<std::string> unset;   // NAME
  long fileSizeLimit = 0;           // bytes a file may grow to, as on a full disk (0: no limit)
  std::string standardOutput = "";  // a file for standard output instead of capturing it
  bool closedPipe = false;          // standard output a pipe whose reader has gone
  unsigned timeLimit = 0;           // seconds before SIGALRM ends a run that hangs (0: none)
  bool asNobody = false;            // run by root: as user nobody, whom permissions stop
};

inline ProgramRun StartProgram(const std::vector<std::string>& args, const ProgramSetting& setting,
                               const std::string& outputFolder) {
  ProgramRun run;
  run.outPath = outputFolder + "/galvorine-out.txt";
  run.errPath = outputFolder + "/galvorine-err.txt";
  const bool asNobody = setting.asNobody && geteuid() == 0;
  std::string program = asNobody ? RunnableByNobody(GALVORINE_BINARY) : GALVORINE_BINARY;
  run.pid = fork();
  if (run.pid == 0) {
    if (chdir(setting.folder.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = -1;
    if (setting.closedPipe) {
      int ends[2];
      if (pipe(ends) == 0) {
        close(ends[0]);
        out = ends[1];
      }
    } else {
      const std::string& path =
          setting.standardOutput.empty() ? run.outPath : setting.standardOutput;
      out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    int err = open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (setting.fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
      rlimit limit = {static_cast<rlim_t>(setting.fileSizeLimit),
                      static_cast<rlim_t>(setting.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (setting.timeLimit > 0) alarm(setting.timeLimit);  // kept across exec
    if (asNobody && !BecomeNobody()) _exit(125);
    // The window the program remembers lives beside its output, never in the home of
    // whoever runs the tests (a setting may name another place).
    setenv("XDG_CONFIG_HOME", (outputFolder + "/config").c_str(), 1);
    for (const std::string& name : setting.unset) unsetenv(name.c_str());
    for (const std::string& pair : setting.set) putenv(const_cast<char*>(pair.c_str()));
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return run;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline ProgramResult FinishProgram(const ProgramRun& run) {
  ProgramResult result;
  int status = 0;
  if (waitpid(run.pid, &status, 0) != run.pid) return result;
  result.exited = WIFEXITED(status);
  if (result.exited) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadWholeFile(run.outPath);
  result.err = ReadWholeFile(run.errPath);
  unlink(run.outPath.c_str());
  unlink(run.errPath.c_str());
  return result;
}

// Waits up to `seconds` for the program to end by itself. One still running then is
// killed, and its err says so at the end, so a failed test leaves nothing behind.
inline ProgramResult FinishProgramWithin(const ProgramRun& run, double seconds) {
  using Clock = std::chrono::steady_clock;
  for (auto until = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < until;) {
    siginfo_t info{};
    // WNOWAIT leaves the ended program to FinishProgram's wait.
    if (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == run.pid) {
      return FinishProgram(run);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(run.pid, SIGKILL);
  ProgramResult result = FinishProgram(run);
  result.err += "\n(still running: killed)";
  return result;
}

// Output files go beside the working folder, so they never count among the outputs.
inline ProgramResult RunProgram(const std::vector<std::string>& args, const ProgramSetting& setting,
                                const std::string& outputFolder) {
  return FinishProgram(StartProgram(args, setting, outputFolder));
}
