// `quarvel-cli profile apply` on a camera behind the kernel's uvcvideo (an
// emulated kernel), as the service runs it at every plug: the kept profile's
// values reach the driver in the safe order, nothing reaches it without a
// kept profile, and the apply waits while the console applies the camera's
// profile. The camera's maintenance unit and device information (its model
// and software, which a profile is checked against) are the virtual
// camera's, behind the same node.
#include <gmock/gmock.h>
#include <linux/videodev2.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "camera_sim/virtual_camera.h"
#include "profiles/apply_lock.h"
#include "tests/cli/cli_run.h"
#include "tests/usb/fake_kernel.h"
#include "usb/platform.h"

namespace quarvel::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The camera's key in cameras.json: the emulated device has no serial number.
constexpr const char* kKey = "id:0x0124000012090001";

class V4l2ProfileApply : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("v4l2_apply_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "runtime");
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        unsetenv("QUARVEL_BACKEND");

        const std::string dev = k.addUsbDevice("1-2.4", 0x1209, 0x0001, "QUARVEL Pelo8");
        const std::string vc = k.addInterface(dev, "1-2.4:1.0", 0, 14, 1);
        k.addInterface(dev, "1-2.4:1.1", 1, 14, 2);
        k.addVideoNode(vc, 0);
        // Automatic exposure and white balance, as a camera starts.
        k.controls[V4L2_CID_EXPOSURE_AUTO] = {0, 3, 1, 3, 3, 0, {1, 3}};
        k.controls[V4L2_CID_EXPOSURE_ABSOLUTE] = {3, 2047, 1, 156, 156, 0, {}};
        k.controls[V4L2_CID_AUTO_WHITE_BALANCE] = {0, 1, 1, 1, 1, 0, {}};
        k.controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE] = {2800, 6500, 1, 4600, 4600, 0, {}};
        k.controls[V4L2_CID_BRIGHTNESS] = {-64, 64, 1, 0, 0, 0, {}};
        camera = sim::makeDemoLikeCamera();
        k.xuDevice = [c = camera](usb::ControlRequest& r) { return c->handle(r); };

        // A profile of manual exposure and white balance; its reboot switch
        // is never written on a plug.
        profile = (dir / "room.json").string();
        std::ofstream(profile) << R"({"format": "quarvel-profile", "version": 1, "model": "P8", "software": "V9.1.7",
            "controls": {"brightness": 10, "white-balance": 4000, "white-balance-auto": 0, "exposure": 300,
                         "exposure-mode": 1, "h264": 1}})";
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir);
    }

    // The V4L2 controls the driver was told to set, in order.
    std::vector<std::string> writes() const {
        std::vector<std::string> out;
        for (const auto& c : k.calls())
            if (c.request == VIDIOC_S_CTRL) out.push_back(std::to_string(c.id) + "=" + std::to_string(c.value));
        return out;
    }
    // Every ioctl but the capability query by which a camera is listed.
    size_t requests() const {
        size_t n = 0;
        for (const auto& c : k.calls()) n += c.request != VIDIOC_QUERYCAP;
        return n;
    }
    static std::string w(uint32_t id, int32_t v) { return std::to_string(id) + "=" + std::to_string(v); }
    std::vector<std::string> safeOrder() const {
        return {w(V4L2_CID_EXPOSURE_AUTO, 1), w(V4L2_CID_EXPOSURE_ABSOLUTE, 300), w(V4L2_CID_AUTO_WHITE_BALANCE, 0),
                w(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4000), w(V4L2_CID_BRIGHTNESS, 10)};
    }
    void keepProfile() {
        const cli::Result r = cli::runCli("profile auto " + profile);
        ASSERT_EQ(r.status, 0) << r.err;
        k.clearCalls();
    }

    FakeKernel k;
    std::shared_ptr<sim::VirtualCamera> camera;
    fs::path dir;
    std::string profile;
};

TEST_F(V4l2ProfileApply, WritesTheKeptProfileInTheSafeOrderAndNothingWithoutOne) {
    cli::Result r = cli::runCli("-v profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("Nothing applied: no profile is kept for QUARVEL Pelo8"));
    EXPECT_EQ(requests(), 0u);  // the camera is only listed

    keepProfile();
    r = cli::runCli("profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(writes(), ::testing::ElementsAreArray(safeOrder()));
    EXPECT_EQ(k.controls[V4L2_CID_EXPOSURE_ABSOLUTE].value, 300);
    EXPECT_EQ(k.controls[V4L2_CID_WHITE_BALANCE_TEMPERATURE].value, 4000);
    EXPECT_THAT(r.out, HasSubstr("h264 1: not written: a reboot switch"));

    // The camera named by its index, as by any --device; a camera that is
    // not there is nothing to do.
    k.clearCalls();
    EXPECT_EQ(cli::runCli("--device 0 profile apply").status, 0);
    EXPECT_THAT(writes(), ::testing::ElementsAreArray(safeOrder()));
    k.clearCalls();
    r = cli::runCli("--device 7 profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(requests(), 0u);
}

TEST_F(V4l2ProfileApply, WaitsWhileTheConsoleAppliesAndLeavesTheCameraToAConnectedConsole) {
    keepProfile();
    std::string why;
    auto consoles = profiles::CameraLock::apply(kKey, &why);
    ASSERT_TRUE(consoles) << why;
    cli::Child apply({"-v", "profile", "apply"});
    ASSERT_TRUE(apply.waitForErr("Waiting for the profile being applied to QUARVEL Pelo8"));
    EXPECT_THAT(writes(), IsEmpty());
    consoles.reset();
    cli::Result r = apply.finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(writes(), ::testing::ElementsAreArray(safeOrder()));

    // While the console is connected to the camera, its apply is the one.
    k.clearCalls();
    auto mark = profiles::CameraLock::markConnected(kKey, &why);
    ASSERT_TRUE(mark) << why;
    r = cli::runCli("-v profile apply");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("the console is connected to QUARVEL Pelo8"));
    EXPECT_THAT(writes(), IsEmpty());
}

}  // namespace
}  // namespace quarvel::test
