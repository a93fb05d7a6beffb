// The channel formatter: one pass over the channel map that turns every entry's current value and status,
// read from its source (the PDD getters for ASCB-D, the ARINC-429 label table, the adapters' analog
// counts, the ARINC-717 values, the ASCB-A/B/C frame ring), into the texts of its display rows, the
// entry's fields of the CSV capture row and its shared-memory slots.
//
// Concurrency: the caller holds "MappedParametersMutex" for the whole pass: the display refresh thread
// in the live modes, the playback reader once per played frame. Nothing here takes a lock, so the pass can
// be handed to those threads as a plain callable. The source tables with one writer of their own (label
// table, ARINC-717 values, A/B/C frames, adapter status) are read without one.
#pragma once

#include <cstdint>

namespace cvx {

// One pass, rows numbered by the channel grid's mapping (DisplayRows): of every shown entry its raw word in
// the channel map, its slots of the shared memory and its status-error counting (once per row and pass);
// the texts of the rows someone reads (DisplayReaders), and of every entry while a CSV capture runs, with
// its CSV row.
void FormatChannelValues();

// The status texts of an ASCB-D row (status bits s: 8 stale, 4 corrupt, low 2 bits the parameter's own
// status) and the entry's status-error counting: a stale or corrupt reading adds one to the entry's
// counter and to the total, and the first after a recording starts is written to the run log.
void UpdateParameterStatus(std::int32_t status, std::int32_t row, std::int32_t entry);
// The status texts of an ARINC-429 receive row: the label's period and its reception count.
void UpdateA429Status(double periodMs, std::uint32_t count, std::int32_t row);
// The status texts of an analog row: the entry's rate and the adapter's frame count.
void UpdateAnalogStatus(double rateMs, std::uint32_t frameCount, std::int32_t row);

}  // namespace cvx
