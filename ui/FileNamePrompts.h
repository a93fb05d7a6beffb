// The rules of the file pick list (TSelectFileForm) and the name prompt (TSaveAsForm) without Qt: which
// files a folder lists for a pattern, and which typed names give a path inside the folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cvx {

// The names of the folder's files (not folders) that match the pattern ('*' and '?' wildcards) without
// regard to case, sorted by name without regard to case. The process's current directory is not touched.
std::vector<std::string> MatchingFileNames(const std::string& folder, const std::string& pattern);

// folder (ending in '/') + name; nothing for an empty name or one that would leave the folder: a name
// holding '/', and "." or "..".
std::optional<std::string> PathInFolder(const std::string& folder, const std::string& name);

}  // namespace cvx
