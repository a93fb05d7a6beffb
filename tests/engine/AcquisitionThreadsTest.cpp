/*
 * Checks which reader threads run after acquisition is started in several modes, and that stopping
 * ends them. The one test opens an empty recording, starts a list of modes, looks at each reader's
 * running state, then stops everything and looks again. Run control, the last settings and the
 * playback handle are shared state, so the fixture resets them around the test.
 */
#include "engine/reception/AcquisitionThreads.h"

#include <gtest/gtest.h>

#include <chrono>

#include "engine/LastSettings.h"
#include "engine/RunControl.h"
#include "engine/recording/PlaybackFile.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempBaseFolder.h"
#include "tests/support/TestUiDispatcher.h"

namespace cvx {
namespace {

class AcquisitionThreadsTest : public ::testing::Test {
 protected:
  AcquisitionThreadsTest() {
    ResetRunControlState();
    LastSettings = DefaultLastSettings();
  }
  // The readers are stopped before the file is closed, and both happen before base_ is destroyed,
  // because members outlive this body.
  ~AcquisitionThreadsTest() override {
    StopAcquisitionThreads();
    PlaybackFileHandle.Close();
    ResetRunControlState();
  }

  testing::TempBaseFolder base_;
  testing::TestUiDispatcher ui_;
  testing::ScriptedDialogs dialogs_;
};

TEST_F(AcquisitionThreadsTest, EachModeStartsItsOwnReaderOnceAndStopEndsThemAllAndClosesThePlaybackFile) {
  const std::string path = base_.Root() + "/Abc.01";
  testing::WriteFileText(path, "");
  LastSettings.AcquisitionMode = kModeAbcPlayback;
  ASSERT_EQ(OpenRecordingForPlayback(path), 0);
  // The ABC playback mode comes twice, and 7 must start none of the readers checked below.
  for (const std::int32_t mode : {kModeAbcLive, kModeAbcPlayback, kModeAbcPlayback, kModeAscbDPlayback, 7}) {
    StartAcquisitionThread(mode, {});
  }
  EXPECT_TRUE(AbcLiveReaderRunning());
  EXPECT_TRUE(SsdABCReadThreadRunning());
  EXPECT_TRUE(SsdReadThreadRunning());
  EXPECT_FALSE(AscbdLiveReaderRunning());
  EXPECT_TRUE(PlaybackFileHandle.Valid());

  StopAcquisitionThreads();
  EXPECT_FALSE(AbcLiveReaderRunning());
  EXPECT_FALSE(SsdABCReadThreadRunning());
  EXPECT_FALSE(SsdReadThreadRunning());
  EXPECT_FALSE(PlaybackFileHandle.Valid());
}

}  // namespace
}  // namespace cvx
