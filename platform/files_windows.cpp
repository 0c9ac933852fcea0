// Windows files and folders: the listing of a folder of tables.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

const char PLATFORM_PATH_LIST_SEPARATOR = ';';

namespace {

// Names longer than this reach the system only through the wide-character calls, which the
// listing does not use.
constexpr size_t FILES_PATH_MAX = MAX_PATH;

bool ends_in_separator(const char* path) {
  const size_t length = std::strlen(path);
  return length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
}

}  // namespace

bool platform_folder_list(const char* folder, bool (*visit)(const char* name, void* context), void* context) {
  char pattern[FILES_PATH_MAX + 4];
  const int length =
      std::snprintf(pattern, sizeof(pattern), "%s%s*", folder, ends_in_separator(folder) ? "" : "\\");
  if (folder[0] == '\0' || length < 0 || static_cast<size_t>(length) >= sizeof(pattern)) return false;
  // A folder on a missing drive must not stop the engine with a system dialog box.
  const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern, &entry);
  SetErrorMode(previous);
  if (search == INVALID_HANDLE_VALUE) {
    // An empty folder has no entry to find, not even "." on some file systems.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    if (std::strcmp(entry.cFileName, ".") == 0 || std::strcmp(entry.cFileName, "..") == 0) continue;
    if (!visit(entry.cFileName, context)) break;
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return true;
}

// The tables are read through maps whose pages the system brings in on demand.
void platform_file_prefetch(const char*, long long) {}
