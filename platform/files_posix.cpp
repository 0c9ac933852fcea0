// POSIX files and folders: the listing of a folder of tables and the early read of a file.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

void platform_file_prefetch(const char* path, long long bytes) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) return;
  posix_fadvise(fd, 0, static_cast<off_t>(bytes), POSIX_FADV_WILLNEED);
  close(fd);
}
