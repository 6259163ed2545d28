// The results of the maintenance operations: success, input the protocol
// rejects (a wrong file type, another model's file, a bad serial number, a
// missing argument), and a protocol failure. A failing step's result passes
// through its callers unchanged.
#pragma once

#include <cstdint>

namespace quarvel {

enum class MaintResult : int32_t {
    Ok = 0,
    Rejected = 22,
    Failed = -1,
};

constexpr int32_t toCode(MaintResult r) { return static_cast<int32_t>(r); }

// The codes as the operations return them.
constexpr int32_t kMaintOk = toCode(MaintResult::Ok);
constexpr int32_t kMaintRejected = toCode(MaintResult::Rejected);
constexpr int32_t kMaintFailed = toCode(MaintResult::Failed);

// The result a code stands for; any code other than 0 and 22 is a failure.
constexpr MaintResult maintResultOf(int32_t code) {
    if (code == toCode(MaintResult::Ok)) return MaintResult::Ok;
    if (code == toCode(MaintResult::Rejected)) return MaintResult::Rejected;
    return MaintResult::Failed;
}

}  // namespace quarvel
