// The worker side of the quality exchange of the distributed setting: a worker reports the
// rating of a finished branch to process 0 and, when asked, sends its values. In this single
// process nothing calls it and the transport delivers nothing.
#pragma once

#include <cstdint>

namespace zenkor {

// Sends an MT_QUALITY report to process 0; unless the branch was given up (State 2), waits for
// the answer: MT_SEND_SOLUTION sends the current values as an MT_SOLUTION message, MT_STOP
// wants nothing, any other type ends the program ("Unknown Message Type: %d"). With no answer
// at all (the transport of this process) nothing more happens. The time spent (microseconds)
// is added to Statistics.SolutionTime.
void SendValues(int quality, int nvquality);

}  // namespace zenkor
