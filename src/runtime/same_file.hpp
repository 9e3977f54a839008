// Whether two files are one: the same device and inode, under every name,
// symbolic link or hard link.
#pragma once

#include <sys/stat.h>

namespace quilmeran {

inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace quilmeran
