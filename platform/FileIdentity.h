#pragma once
// Whether two paths name one file (Qt-free).

#include <string>

// True when both paths name the same file: when both exist, the same file
// on disk (a symbolic or hard link and any other spelling included); else
// the same absolute path once links in its existing part are resolved and
// "." and ".." removed. False when either path is empty.
bool SameFile(const std::string& a, const std::string& b);
