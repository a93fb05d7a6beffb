// The reader threads of the acquisition modes, held here for the main window: started when reception
// or playback is set up, and stopped (terminate, wait, delete) before anything changes files or settings.
#pragma once

#include <cstdint>

#include "engine/ASCBDReader.h"
#include "engine/SsdReadThread.h"

namespace cvx {

struct ReaderHooks {
  AscbdLiveReaderHooks live;
  PlaybackReaderHooks playback;
};

// Starts the reader of the mode: 0 the live ASCB-D reader, 1 the ASCB-D playback reader; for any other
// mode none is started here. User-interface thread only.
void StartAcquisitionThread(std::int32_t mode, const ReaderHooks& hooks);

// The reader part of the main window's StopAcquisitionThreads (which first runs its Stop): every reader
// is terminated, waited for and deleted, live before playback; after the playback reader the playback
// file is closed. User-interface thread only.
void StopAcquisitionThreads();

bool AscbdLiveReaderRunning();
bool SsdReadThreadRunning();

}  // namespace cvx
