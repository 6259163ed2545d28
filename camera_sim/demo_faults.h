// The demo camera's misbehaviours, reachable from outside the tests: the
// programs' --demo reads a comma list from QUARVEL_DEMO_FAULTS and hands it
// here, so that anyone can try the error paths of a front end.
//
//   stop-after=N           every request after the N-th fails
//   bad-crc                records carry a wrong CRC-32
//   busy-forever           data reads answer DATA_STATE_BUSY
//   error-after-packet=K   an error status after the K-th file packet
//   vanish-after-packet=K  the camera leaves the bus after the K-th file packet
//   no-return              after a reset the camera never comes back
#pragma once

#include <string>
#include <string_view>

namespace quarvel::sim {

// Parses the list and applies it to demoCamera(), replacing what an earlier
// call set (an empty list clears every fault). Counts of requests start when
// it is called. False, with one sentence naming the bad token and listing
// the valid ones in *error (may be null), when a token is not understood;
// nothing is applied then.
bool applyDemoFaults(std::string_view list, std::string* error);

// The tokens, as a comma list (for a help text that names the variable).
std::string demoFaultTokens();

// The quick demo timing: the demo camera resets at once and asks for no wait
// between flash progress polls, and the host skips its fixed file waits and
// looks for the returning camera often. For tests and demonstrations only.
void useQuickDemoTiming();

}  // namespace quarvel::sim
