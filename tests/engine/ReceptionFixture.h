// The registry and frames that the reception, recording and playback tests send through the live reader
// and play back: a block in each bus area of the NIC data (0x3000 and 0x6800), so that a frame placed
// wrong in any layout reads different values, and values that change with every frame.
#pragma once

#include <cstdint>
#include <string>

namespace cvx::testing {

// A builder job for frames [first, first + count), each with the values of its own number.
std::string ReceptionJob(std::uint32_t first, std::uint32_t count);

// Every reception parameter's value and status as the getters read them now, as one line of text;
// call it with "MappedParametersMutex" held when a reader may run.
std::string ReceptionSnapshot();

}  // namespace cvx::testing
