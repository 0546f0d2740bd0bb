// A child program for the process tests. Its arguments are a list of
// commands, run in order:
//
//   err TEXT          write TEXT to standard error (\n \r \0 \\ \xHH decoded)
//   out TEXT          write TEXT to standard output
//   ignore-term       ignore SIGTERM from here on
//   wait-for PATH     wait until a file at PATH exists
//   touch PATH        create an empty file at PATH
//   pid               write the program's process ID and a line feed to stderr
//   hang              wait for ever (until a signal ends the program)
//   exit CODE         exit at once with CODE
//   close-err         close standard error
//   cat               copy standard input to standard output until end of file
//   fds               write "<fd> <kind>" for each open descriptor to standard error
//   sigstate          write the blocked and ignored signal masks to standard error
//   env NAME          write the value of NAME (or "<unset>") and a line feed to stderr
//   cwd               write the working directory and a line feed to standard error
//   out-flood BYTES   write BYTES bytes of 'o' to standard output
//   err-flood LINE    write LINE and a line feed to standard error for ever
//   err-bursts LINE BYTES
//                     block SIGUSR1, write "ready" and a line feed to standard
//                     error, then at each SIGUSR1 write BYTES bytes of LINE
//                     plus line feed, repeated (the last line cut to fit)
//   shm COUNT         create COUNT private System V shared-memory segments
//                     (left behind, as a killed MIT-SHM client leaves its
//                     own) and write "shm" and their IDs, one line, to stderr
//
// As its only argument, "argv" writes every argument, argv[0] included,
// each followed by a NUL byte, to standard output.
//
// The program ends with status 0 after the last command.

#include <dirent.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

void WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      std::_Exit(3);
    }
    done += static_cast<std::size_t>(n);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return 0;
}

std::string Decode(const char* text) {
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    if (*p != '\\' || p[1] == 0) {
      out.push_back(*p);
      continue;
    }
    ++p;
    switch (*p) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '0':
        out.push_back('\0');
        break;
      case 'x':
        if (p[1] != 0 && p[2] != 0) {
          out.push_back(static_cast<char>(HexDigit(p[1]) * 16 + HexDigit(p[2])));
          p += 2;
        }
        break;
      default:
        out.push_back(*p);
        break;
    }
  }
  return out;
}

void Pause(long milliseconds) {
  timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000};
  ::nanosleep(&t, nullptr);
}

void ListDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) {
    std::_Exit(4);
  }
  std::string listing;
  int own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    int fd = std::atoi(entry->d_name);
    if (fd == own) {
      continue;
    }
    struct stat st {};
    const char* kind = "other";
    if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
      kind = "pipe";
    }
    listing += std::to_string(fd) + " " + kind + "\n";
  }
  ::closedir(dir);
  WriteAll(2, listing);
}

void SignalState() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) {
    std::_Exit(4);
  }
  char line[256];
  std::string report;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "SigBlk:", 7) == 0 || std::strncmp(line, "SigIgn:", 7) == 0) {
      report += line;
    }
  }
  std::fclose(status);
  WriteAll(2, report);
}

std::string Repeat(const std::string& line, std::size_t bytes) {
  std::string burst;
  burst.reserve(bytes);
  while (burst.size() < bytes) {
    burst += line;
    burst.push_back('\n');
  }
  burst.resize(bytes);
  return burst;
}

[[noreturn]] void Bursts(const std::string& line, std::size_t bytes) {
  sigset_t usr1;
  ::sigemptyset(&usr1);
  ::sigaddset(&usr1, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &usr1, nullptr);
  WriteAll(2, "ready\n");
  const std::string burst = Repeat(line, bytes);
  while (true) {
    int sig = 0;
    ::sigwait(&usr1, &sig);
    WriteAll(2, burst);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "argv") == 0) {
    std::string all;
    for (int i = 0; i < argc; ++i) {
      all += argv[i];
      all.push_back('\0');
    }
    WriteAll(1, all);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string command = argv[i];
    auto next = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::_Exit(2);
      }
      return argv[++i];
    };
    if (command == "err") {
      WriteAll(2, Decode(next()));
    } else if (command == "out") {
      WriteAll(1, Decode(next()));
    } else if (command == "ignore-term") {
      ::signal(SIGTERM, SIG_IGN);
    } else if (command == "wait-for") {
      const char* path = next();
      while (::access(path, F_OK) != 0) {
        Pause(2);
      }
    } else if (command == "touch") {
      FILE* file = std::fopen(next(), "w");
      if (file == nullptr) {
        std::_Exit(4);
      }
      std::fclose(file);
    } else if (command == "pid") {
      WriteAll(2, std::to_string(::getpid()) + "\n");
    } else if (command == "hang") {
      while (true) {
        ::pause();
      }
    } else if (command == "exit") {
      std::_Exit(std::atoi(next()));
    } else if (command == "close-err") {
      ::close(2);
    } else if (command == "cat") {
      char buffer[4096];
      ssize_t n;
      while ((n = ::read(0, buffer, sizeof buffer)) > 0) {
        WriteAll(1, std::string(buffer, static_cast<std::size_t>(n)));
      }
    } else if (command == "fds") {
      ListDescriptors();
    } else if (command == "sigstate") {
      SignalState();
    } else if (command == "env") {
      const char* value = std::getenv(next());
      WriteAll(2, std::string(value != nullptr ? value : "<unset>") + "\n");
    } else if (command == "cwd") {
      char buffer[4096];
      WriteAll(2, std::string(::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "?") + "\n");
    } else if (command == "out-flood") {
      WriteAll(1, std::string(std::strtoul(next(), nullptr, 10), 'o'));
    } else if (command == "err-flood") {
      const std::string line = std::string(next()) + "\n";
      while (true) {
        WriteAll(2, line);
      }
    } else if (command == "shm") {
      std::string ids = "shm";
      for (unsigned long n = std::strtoul(next(), nullptr, 10); n > 0; --n) {
        const int id = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
        if (id < 0) {
          std::_Exit(4);
        }
        ids += " " + std::to_string(id);
      }
      WriteAll(2, ids + "\n");
    } else if (command == "err-bursts") {
      std::string line = next();
      Bursts(line, std::strtoul(next(), nullptr, 10));
    } else {
      std::_Exit(2);
    }
  }
  return 0;
}
