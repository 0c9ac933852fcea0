// POSIX files and folders: listing, checked reads, private folders and links.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

const char PLATFORM_PATH_LIST_SEPARATOR = ':';

bool platform_folder_list(const char* folder, bool (*visit)(const char* name, void* context), void* context) {
  DIR* directory = opendir(folder);
  if (directory == nullptr) return false;
  while (const dirent* entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!visit(entry->d_name, context)) break;
  }
  closedir(directory);
  return true;
}

bool platform_file_head(const char* path, unsigned char* head, size_t count, long long& size) {
  // Non-blocking: opening a pipe for reading would otherwise wait for a writer.
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  bool sound = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (sound) {
    size = static_cast<long long>(info.st_size);
    sound = count == 0 || size < static_cast<long long>(count) ||
            read(fd, head, count) == static_cast<ssize_t>(count);
  }
  close(fd);
  return sound;
}

bool platform_path_absolute(const char* path, char* out, size_t size) {
  char resolved[PATH_MAX];
  if (realpath(path, resolved) == nullptr || std::strlen(resolved) >= size) return false;
  std::memcpy(out, resolved, std::strlen(resolved) + 1);
  return true;
}

bool platform_temp_folder_make(const char* prefix, char* folder, size_t size) {
  // A long $TMPDIR would make long names of the files inside: the plain default then.
  const char* base = std::getenv("TMPDIR");
  if (base == nullptr || base[0] == '\0' || std::strlen(base) > 24) base = "/tmp";
  const int length = std::snprintf(folder, size, "%s/%sXXXXXX", base, prefix);
  if (length < 0 || static_cast<size_t>(length) >= size || mkdtemp(folder) == nullptr) {
    if (size > 0) folder[0] = '\0';
    return false;
  }
  return true;
}

bool platform_file_link(const char* target, const char* link) { return symlink(target, link) == 0; }

void platform_file_remove(const char* path) { unlink(path); }

void platform_folder_remove(const char* folder) { rmdir(folder); }

void platform_file_prefetch(const char* path, long long bytes) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return;
  posix_fadvise(fd, 0, static_cast<off_t>(bytes), POSIX_FADV_WILLNEED);
  close(fd);
}

int platform_stderr_mute() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int nowhere = open("/dev/null", O_WRONLY);
  if (saved >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
  if (nowhere >= 0) close(nowhere);
  return saved;
}

void platform_stderr_restore(int saved) {
  if (saved < 0) return;
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
}
