#pragma once
// Shared routines of the whole program: file-system questions, the private
// temporary folder, and path building for names that come from a package.

#include <string>

#include "Placement.h"
#include "Types.h"

// True when the file system has any entry for path: a file, a folder, or
// (for a pattern with * or ?) anything that matches.
bool PathExists(const std::string& path);

// The user's private temporary folder, without a trailing separator.
// The system folder ($TMPDIR, else /tmp) is shared by every user, so extracted
// media go to a folder of our own inside it: created on demand with mode 0700,
// and refused (EFCreateError) when it is not a real folder owned by us.
std::string GetTempDir();

// TempDir + separator + name, for a name taken from a package or a server.
// Only the name's last path component is used ("/" and "\" both separate, as a
// package written on Windows uses "\"), so the result never leaves tempDir;
// an empty last component, "." or "..", and an empty tempDir (no private
// folder could be had) raise EFCreateError.
std::string TempFilePath(const std::string& tempDir, const std::string& name);

// A stored relative name with "\" separators, in this system's form.
std::string NativePath(const std::string& name);

// folder + separator + relative name (the name mapped by NativePath).
std::string JoinPath(const std::string& folder, const std::string& name);

// The folder part of a path, without a trailing separator ("/" stays "/").
std::string ExtractFileDir(const std::string& path);

// Deletes a file; the outcome is ignored on purpose by every caller.
void DeleteFileQuietly(const std::string& path);

// ASCII letters in lower case, the rest as it is: extensions, value names
// and camera makes compare without regard to case, in any locale.
std::string Lower(std::string s);
