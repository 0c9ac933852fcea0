// Windows files and folders: listing, checked reads, private folders and links.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

const char PLATFORM_PATH_LIST_SEPARATOR = ';';

namespace {

// Names longer than this reach the system only through the wide-character calls, which these
// checks do not use: the library that reads the tables opens them with the same limit.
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

bool platform_file_head(const char* path, unsigned char* head, size_t count, long long& size) {
  // Folders, devices and pipes are refused before anything is opened: a device or a pipe
  // named like a file could otherwise block the read.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
    return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER length;
  bool sound = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &length);
  if (sound) {
    size = static_cast<long long>(length.QuadPart);
    DWORD got = 0;
    sound = count == 0 || size < static_cast<long long>(count) ||
            (ReadFile(file, head, static_cast<DWORD>(count), &got, nullptr) && got == count);
  }
  CloseHandle(file);
  return sound;
}

bool platform_path_absolute(const char* path, char* out, size_t size) {
  const DWORD length = GetFullPathNameA(path, static_cast<DWORD>(size), out, nullptr);
  return length > 0 && length < size;
}

namespace {

// Files still mapped by their reader cannot be removed, so a folder made by a process that
// has ended may still be there: its entries (links) and the folder go now.
void temp_folders_sweep(const char* base, const char* prefix) {
  char pattern[FILES_PATH_MAX + 1];
  if (std::snprintf(pattern, sizeof(pattern), "%s%s*", base, prefix) >= static_cast<int>(sizeof(pattern)))
    return;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  const size_t prefix_length = std::strlen(prefix);
  do {
    unsigned long owner = 0;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        std::sscanf(entry.cFileName + prefix_length, "%lu-", &owner) != 1)
      continue;
    // This process has released its own folder before it asks for a new one.
    if (owner != GetCurrentProcessId()) {
      HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner);
      if (process != nullptr) {
        CloseHandle(process);
        continue;
      }
      if (GetLastError() != ERROR_INVALID_PARAMETER) continue;  // running, but not ours to see
    }
    char folder[FILES_PATH_MAX + 1];
    if (std::snprintf(folder, sizeof(folder), "%s%s", base, entry.cFileName) >=
        static_cast<int>(sizeof(folder)))
      continue;
    struct Remover {
      static bool remove(const char* name, void* context) {
        char file[FILES_PATH_MAX + 1];
        if (std::snprintf(file, sizeof(file), "%s\\%s", static_cast<const char*>(context), name) <
            static_cast<int>(sizeof(file)))
          DeleteFileA(file);
        return true;
      }
    };
    platform_folder_list(folder, Remover::remove, folder);
    RemoveDirectoryA(folder);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
}

}  // namespace

bool platform_temp_folder_make(const char* prefix, char* folder, size_t size) {
  char base[FILES_PATH_MAX + 1];
  const DWORD base_length = GetTempPathA(sizeof(base), base);
  if (base_length == 0 || base_length >= sizeof(base)) return false;
  temp_folders_sweep(base, prefix);
  // The process number and a counter make the name; another process may hold it already.
  static unsigned attempt = 0;
  for (int tries = 0; tries < 100; tries++) {
    const int length =
        std::snprintf(folder, size, "%s%s%lu-%u", base, prefix, GetCurrentProcessId(), attempt++);
    if (length < 0 || static_cast<size_t>(length) >= size) break;
    if (CreateDirectoryA(folder, nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  if (size > 0) folder[0] = '\0';
  return false;
}

bool platform_file_link(const char* target, const char* link) {
  if (CreateHardLinkA(link, target, nullptr)) return true;
  // Other drives need a symbolic link, which Windows allows only to administrators and, in
  // developer mode, to anyone who asks for it.
  return CreateSymbolicLinkA(link, target, SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

void platform_file_remove(const char* path) { DeleteFileA(path); }

void platform_folder_remove(const char* folder) { RemoveDirectoryA(folder); }

// The tables are read through maps whose pages the system brings in on demand.
void platform_file_prefetch(const char*, long long) {}

// The library built in on Windows reports no success as a failure.
int platform_stderr_mute() { return -1; }
void platform_stderr_restore(int) {}
