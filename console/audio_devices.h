// Whether the connected camera's speaker (output) and microphone (input) are
// known to the desktop's mixer.
#pragma once

namespace quarvel {

bool have_mic_out();
bool have_mic_in();

}  // namespace quarvel
