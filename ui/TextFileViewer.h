// OpenFileInNotepad: a text file (a report, a fetched configuration) opened for the operator in the
// desktop's viewer, started with an argument list and never through a shell.
#pragma once

#include <string>
#include <vector>

namespace cvx {

// The desktop's opener, given the path as its one argument.
inline constexpr const char* kTextViewerProgram = "xdg-open";

// Starts a program detached from this one; true when it started. Tests put their own in its place.
using ProcessStarter = bool (*)(const std::string& program, const std::vector<std::string>& arguments);
bool StartDetachedProcess(const std::string& program, const std::vector<std::string>& arguments);
inline ProcessStarter TextViewerStarter = StartDetachedProcess;

// The viewer on the file; when it cannot be started, the box that says where the file is.
void OpenFileInNotepad(const std::string& path);

}  // namespace cvx
