// What the command port asks of the main window: the actions that remote commands run on the
// user-interface thread, and the flag that holds remote commands back.
#pragma once

#include <cstdint>
#include <string>

namespace cvx {

// The command word of a command-port datagram.
inline constexpr std::uint32_t kRemoteStartLive = 1;
inline constexpr std::uint32_t kRemoteStartRecording = 2;
inline constexpr std::uint32_t kRemoteStopRecording = 3;
inline constexpr std::uint32_t kRemoteClose = 4;
inline constexpr std::uint32_t kRemoteEventMarker = 5;

// Implemented by the main window. Every action is called on the user-interface thread from the top of its
// event loop, one at a time and in arrival order: a command that arrives while another is being carried
// out, or while that thread waits (a message box, a wait that keeps the windows live), waits until it has
// returned. The close alone does not wait: it is called inside that loop, and it is taken also while
// remote commands are held back. Of commands 1 to 4, at most four wait and a repeat of the one being
// carried out is dropped; every event marker waits with its own comment (up to 256 of them), so a burst
// of markers gives one action each.
class RemoteCommandTarget {
 public:
  virtual ~RemoteCommandTarget() = default;

  // The main window's `RemoteCommandsReady`: clear while it starts a recording of its own, when remote
  // commands other than the close are dropped. Read by the command-port thread for every datagram, so it must be safe to
  // call from any thread (an atomic flag).
  virtual bool RemoteCommandsReady() const = 0;

  // Command 1; 0 when reception started, -1 when the receive set-up refused it.
  virtual int RemoteStartLive() = 0;
  // Command 2.
  virtual void RemoteStartRecording() = 0;
  // Command 3: the "Stop Recording" action.
  virtual void StopRecFrameBtnClick() = 0;
  // Command 4: closes the main window, which ends the program; a modal window or box that is open, an
  // earlier command's too, ends first as if cancelled.
  virtual void CloseMainWindow() = 0;
  // Command 5: at most 1,024 characters, control characters already made blanks; may be empty.
  virtual void RemoteAddEventMarker(const std::string& text) = 0;
};

}  // namespace cvx
