// The console's two worker threads. Both wait on a condition while they have
// nothing to do and end when the console controller goes away.
#include <pthread.h>

#include <string>

#include "console/my_view_controller.h"

namespace quarvel {

void nameThread(std::thread& thread, const char* name) {
    // Linux keeps at most 15 bytes of a thread's name and refuses a longer
    // one outright; the name is cut to fit so that it is set at all.
    const std::string shortName = std::string(name).substr(0, kThreadNameMax);
    pthread_setname_np(thread.native_handle(), shortName.c_str());
}

void* FuncBtnDown(void* arg) {
    auto* console = static_cast<MyViewController*>(arg);
    std::unique_lock<std::mutex> lock(console->padMutex);
    console->padWake.wait(lock, [console] { return console->workersStop.load(); });
    return nullptr;
}

void* AutoUpgradeHandle(void* arg) {
    auto* console = static_cast<MyViewController*>(arg);
    std::unique_lock<std::mutex> lock(console->autoUpgradeMutex);
    console->autoUpgradeCondition.wait(lock, [console] { return console->workersStop.load(); });
    return nullptr;
}

void MyViewController::stopWorkers() {
    {
        std::lock_guard<std::mutex> a(padMutex), b(autoUpgradeMutex);
        workersStop = true;
    }
    padWake.notify_all();
    autoUpgradeCondition.notify_all();
    if (threadBtnDown.joinable()) threadBtnDown.join();
    if (autoThreadUpgrade.joinable()) autoThreadUpgrade.join();
}

}  // namespace quarvel
