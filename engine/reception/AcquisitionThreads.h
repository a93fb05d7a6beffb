// The reader threads of the acquisition modes, held here for the main window: started when reception
// or playback is set up, and stopped (terminate, wait, delete) before anything changes files or settings.
#pragma once

#include <cstdint>

#include "engine/reception/ASCBABCThread.h"
#include "engine/reception/ASCBDReader.h"
#include "engine/recording/SsdABCReadThread.h"
#include "engine/recording/SsdReadThread.h"

namespace cvx {

struct ReaderHooks {
  // What both playback readers call of the formatter and the channel map.
  PlaybackReaderHooks playback;
};

// Starts the reader of the mode: 0 the live ASCB-D reader, 1 the ASCB-D playback reader, 2 the live
// A/B/C reader, 3 the A/B/C playback reader; none for any other mode, nor when that reader runs already.
// User-interface thread only.
void StartAcquisitionThread(std::int32_t mode, const ReaderHooks& hooks);

// The reader part of the main window's StopAcquisitionThreads (which first runs its Stop): every reader
// is terminated, waited for and deleted, live A/B/C, live ASCB-D, ASCB-D playback, A/B/C playback; after
// each playback reader the playback file is closed. User-interface thread only.
void StopAcquisitionThreads();

bool AscbdLiveReaderRunning();
bool SsdReadThreadRunning();
bool AbcLiveReaderRunning();
bool SsdABCReadThreadRunning();

}  // namespace cvx
