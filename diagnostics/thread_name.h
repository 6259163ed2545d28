// Thread names, as the debugger, top and /proc show them.
#pragma once

#include <cstddef>
#include <thread>

namespace quarvel {

// Linux keeps at most 15 bytes of a thread's name and refuses a longer one
// outright; longer names are cut to fit so that they are set at all.
inline constexpr size_t kThreadNameMax = 15;

// Names `thread` (from any thread) or the calling thread.
void nameThread(std::thread& thread, const char* name);
void nameThisThread(const char* name);

}  // namespace quarvel
