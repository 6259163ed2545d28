/*
 * Both naming calls share one helper, which cuts the name and sets it through the thread's pthread
 * handle.
 */
#include "diagnostics/thread_name.h"

#include <pthread.h>

#include <string>

namespace quarvel {

namespace {
void setName(pthread_t thread, const char* name) {
    // `name` must not be null.
    const std::string shortName = std::string(name).substr(0, kThreadNameMax);
    pthread_setname_np(thread, shortName.c_str());
}
}  // namespace

void nameThread(std::thread& thread, const char* name) { setName(thread.native_handle(), name); }
void nameThisThread(const char* name) { setName(pthread_self(), name); }

}  // namespace quarvel
