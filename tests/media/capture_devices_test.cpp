// Capture devices: the USB camera's unique ID from sysfs, the ID forms, the
// microphone name rule, and the demo camera leaving and returning.
#include "media/capture_devices.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "camera_sim/virtual_camera.h"
#include "control_channel/unique_id.h"
#include "fake_device_provider.h"
#include "media/demo_sources.h"

namespace fs = std::filesystem;
using namespace quarvel;
using namespace quarvel::media;

namespace {

// A small sysfs tree: video90 is an interface of the USB camera at 1-2.4,
// video91 a platform device with no USB above it.
class SysfsTree : public ::testing::Test {
protected:
    // The layout follows sysfs: a class entry per video node whose device link leads to a USB
    // interface, with the identifying attributes one directory higher. The hub above carries
    // attributes too, so a search upwards must stop at the nearest device and not report
    // 1d6b:0002.
    void SetUp() override {
        root = fs::temp_directory_path() / ("quarvel-sysfs-" + std::to_string(::getpid()));
        // Leftovers would make the symlink creation in node fail, since it does not replace an
        // existing link.
        fs::remove_all(root);
        fs::path hub = root / "devices/pci0000:00/0000:00:14.0/usb1";
        // The values end in a newline, as the kernel writes them, so the reader has to strip it.
        write(hub / "busnum", "1\n");
        write(hub / "devpath", "0\n");
        write(hub / "idVendor", "1d6b\n");
        write(hub / "idProduct", "0002\n");
        // The product ID is in mixed case on purpose: the unique ID must come out in lower case,
        // as abcd.
        usbCamera(hub / "1-2/1-2.4", "1", "2.4", "1209", "abCD", "QUARVEL Pelo8", "video90");
        // A second camera of the same model, and another model on bus 2.
        usbCamera(hub / "1-3", "1", "3", "1209", "abcd", "QUARVEL Pelo8", "video92");
        usbCamera(root / "devices/pci0000:00/0000:00:14.0/usb2/2-1", "2", "1", "046d", "0825", "Other Cam", "video93");
        fs::create_directories(root / "devices/platform/vivid.0");
        node("video91", root / "devices/platform/vivid.0");
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // Writes no serial file, so a camera made here has an empty serial number unless a test adds
    // one.
    void usbCamera(const fs::path& dir, const char* bus, const char* devpath, const char* vid, const char* pid,
                   const char* product, const std::string& nodeName) {
        write(dir / "busnum", std::string(bus) + "\n");
        write(dir / "devpath", std::string(devpath) + "\n");
        write(dir / "idVendor", std::string(vid) + "\n");
        write(dir / "idProduct", std::string(pid) + "\n");
        write(dir / "product", std::string(product) + "\n");
        // The interface is named after its device, for example 1-2.4:1.0 inside 1-2.4, and the
        // video node hangs below it rather than below the device.
        fs::path iface = dir / (dir.filename().string() + ":1.0");
        fs::create_directories(iface / "video4linux" / nodeName);
        node(nodeName, iface);
    }
    // The link target is an absolute path inside the test tree, so following it never leads into
    // the machine's real /sys.
    void node(const std::string& name, const fs::path& device) {
        fs::create_directories(root / "class/video4linux" / name);
        fs::create_directory_symlink(device, root / "class/video4linux" / name / "device");
    }

    fs::path root;
};

}  // namespace

TEST_F(SysfsTree, UsbCameraIdComesFromTheUsbDeviceAboveTheNode) {
    // Added for this test alone; SetUp builds a new tree for each one.
    write(root / "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.4/serial", "PELO8-0042\n");
    auto id = usbIdentityOfVideoNode(root.string(), "video90");
    ASSERT_TRUE(id);
    // The bus number fills the top byte, then each port takes one hex digit from the left: bus 1
    // with path 2.4 gives 01, 2, 4 and zeros, 0x01240000.
    EXPECT_EQ(id->locationId, 0x01240000u);
    EXPECT_EQ(id->vendorId, 0x1209);
    EXPECT_EQ(id->productId, 0xabcd);
    EXPECT_EQ(id->productName, "QUARVEL Pelo8");
    EXPECT_EQ(id->serial, "PELO8-0042");
    EXPECT_EQ(usbIdentityOfVideoNode(root.string(), "video92")->serial, "");  // a camera without a serial number
    // Eight digits of location, four of vendor and four of product: 01240000, 1209, abcd.
    EXPECT_EQ(id->uniqueId(), "0x012400001209abcd");
    EXPECT_TRUE(isUsbCameraUniqueId(id->uniqueId()));

    // The ID splits back into the numbers the control channel opens by.
    UniqueIdParts parts;
    ASSERT_TRUE(SplitUniqueId(id->uniqueId(), parts));
    EXPECT_EQ(static_cast<uint32_t>(parts.locationId), id->locationId);
    EXPECT_EQ(parts.vendorId, 0x1209);
    EXPECT_EQ(parts.productId, 0xabcd);
}

TEST_F(SysfsTree, NodesWithoutAUsbDeviceOrWithStrangeNamesHaveNone) {
    // video91 exists but has no USB device above it, and video9 is only the start of existing
    // names. The last one would resolve to the real video90 entry, so it shows that a name must be
    // a single path component.
    for (const char* name : {"video91", "video9", "", ".", "..", "../video4linux/video90"})
        EXPECT_FALSE(usbIdentityOfVideoNode(root.string(), name)) << name;
    // A damaged attribute gives no ID rather than a wrong one.
    write(root / "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.4/idVendor", "12g9\n");
    // A parser that stopped at the first bad character would read 12g9 as 0x12 and produce an ID
    // for a different vendor.
    EXPECT_FALSE(usbIdentityOfVideoNode(root.string(), "video90"));
}

TEST(UniqueIdForm, OnlyTheUsbFormOpensAChannel) {
    EXPECT_TRUE(isUsbCameraUniqueId("0x1420000012090001"));
    EXPECT_TRUE(isUsbCameraUniqueId(demoCameraUniqueId()));
    // The last four each break one part of the form, which is 0x and exactly 16 hex digits: 15
    // digits, 17 digits, two letters that are not hex, and a wrong prefix.
    for (const char* other : {"v4l2:/dev/video93", "pulse:alsa_input.usb-QUARVEL", "demo:microphone",
                              "0x142000001209000", "0x14200000120900011", "0x14200000120900zz", "1x1420000012090001"})
        EXPECT_FALSE(isUsbCameraUniqueId(other)) << other;
    EXPECT_FALSE(isUsbCameraUniqueId(kDemoMicrophoneId));
}

TEST(AudioNameRule, TheCameraNameContainsTheAudioDeviceName) {
    // The rule has a direction and respects case: the shorter audio name fits inside the longer
    // camera name, not the other way round. An empty audio name is contained in any string, so its
    // two rows need a refusal of their own.
    struct Case {
        const char* camera;
        const char* audio;
        bool match;
    } cases[] = {
        {"QUARVEL Pelo8 (demo)", "QUARVEL Pelo8 (demo)", true},
        {"QUARVEL Pelo8 (demo)", "QUARVEL Pelo8", true},
        {"QUARVEL Pelo8", "QUARVEL Pelo8 (demo)", false},
        {"QUARVEL Pelo8", "quarvel pelo8", false},
        {"QUARVEL Pelo8", "", false},
        {"", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(audioNameMatches(c.camera, c.audio), c.match) << c.camera << " / " << c.audio;
}

TEST(DemoCaptureDevices, CameraAndMicrophoneListedInOrderAndMatched) {
    // Leaving out the system's devices makes the count of exactly two hold on any machine.
    CaptureDevices devices({.system = false, .demo = true});
    ASSERT_EQ(devices.devices().size(), 2u);
    // This reference and mic are used only before setDemo(false) below, which empties the list.
    const auto& cam = devices.devices()[0];
    EXPECT_EQ(cam.uniqueId, "0x1420000012090001");
    EXPECT_EQ(cam.displayName, "QUARVEL Pelo8 (demo)");
    EXPECT_TRUE(cam.hasVideo);
    EXPECT_FALSE(cam.hasAudio);
    const auto& mic = devices.devices()[1];
    EXPECT_TRUE(mic.hasAudio);
    EXPECT_FALSE(mic.hasVideo);
    EXPECT_NE(mic.uniqueId, cam.uniqueId);

    auto found = devices.audioDeviceFor(cam.displayName);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uniqueId, mic.uniqueId);
    EXPECT_FALSE(devices.audioDeviceFor("Another camera"));
    EXPECT_TRUE(devices.deviceWithId(cam.uniqueId));

    // Has to be connected before the change, as a spy records only later signals.
    QSignalSpy gone(&devices, &CaptureDevices::deviceDisconnected);
    devices.setDemo(false);
    EXPECT_TRUE(devices.devices().empty());
    // One signal for the camera and one for the microphone. No event loop runs in between, so
    // setDemo has emitted both by the time it returns.
    EXPECT_EQ(gone.count(), 2);
}

TEST(DemoCaptureDevices, LeaveAndReturnWithTheVirtualCameraOnTheMainThread) {
    CaptureDevices devices({.system = false, .demo = true});
    QSignalSpy gone(&devices, &CaptureDevices::deviceDisconnected);
    QSignalSpy back(&devices, &CaptureDevices::deviceConnected);
    std::vector<std::string> order;
    bool onMainThread = true;
    // Once a call arrives on another thread the flag stays false, whatever the later calls do.
    auto note = [&](const CaptureDevice& d) {
        order.push_back(d.uniqueId);
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    };
    // A lambda connected without a context object runs directly in the thread that emits the
    // signal, so the thread it sees is the emitter's.
    QObject::connect(&devices, &CaptureDevices::deviceDisconnected, note);
    QObject::connect(&devices, &CaptureDevices::deviceConnected, note);

    sim::demoCamera()->resetAndReturn(std::chrono::milliseconds(100));
    // The count is checked first because wait returns true only for a new signal and would time
    // out if both had already come.
    ASSERT_TRUE(gone.count() == 2 || gone.wait(2000));
    EXPECT_TRUE(devices.devices().empty());
    // The first wait can return with just one of the two signals in, and then a second wait is
    // made. If both are in, it is skipped, since it would find nothing new and fail.
    ASSERT_TRUE(back.count() == 2 || (back.wait(3000) && (back.count() == 2 || back.wait(1000))));
    ASSERT_EQ(devices.devices().size(), 2u);
    EXPECT_EQ(devices.devices()[0].uniqueId, demoCameraUniqueId());
    EXPECT_TRUE(onMainThread);
    // Both departures come before both returns, and the camera comes before its microphone each
    // time.
    std::vector<std::string> expected{demoCameraUniqueId(), kDemoMicrophoneId, demoCameraUniqueId(), kDemoMicrophoneId};
    EXPECT_EQ(order, expected);
}

TEST(DemoCaptureDevices, NotListedWhileTheCameraIsAway) {
    auto cam = sim::demoCamera();
    // Detached before the list is built, so this covers the initial listing and not the handling
    // of a later departure.
    cam->setAttached(false);
    {
        CaptureDevices devices({.system = false, .demo = true});
        EXPECT_TRUE(devices.devices().empty());
        QSignalSpy back(&devices, &CaptureDevices::deviceConnected);
        // The spy is already connected here, so the signal for the return cannot be missed.
        cam->setAttached(true);
        ASSERT_TRUE(back.wait(2000));
        // wait may end after the first of the two devices; this handles events still queued before
        // the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(devices.devices().size(), 2u);
    }
    // The camera is shared with the other tests, so it must be left attached.
    EXPECT_TRUE(cam->attached());
}

// The machine's cameras through the device monitor, from a test provider
// whose devices name nodes of the sysfs tree above.
TEST_F(SysfsTree, MonitoredCamerasGetUsbIdsAndFollowPlugging) {
    namespace t = quarvel::media::testing;
    GstDeviceProvider* provider = t::fakeCameraProvider();
    ASSERT_TRUE(provider);
    GstDevice* first = t::makeFakeCamera("UVC Camera (1209:abcd)", "/dev/video90");
    // Same name and model as first, with only the node differing, so nothing but the node's place
    // in the sysfs tree can tell the two apart.
    GstDevice* twin = t::makeFakeCamera("UVC Camera (1209:abcd)", "/dev/video92");
    GstDevice* virt = t::makeFakeCamera("Virtual Camera", "/dev/video91");
    // New devices carry a floating reference. Taking it here gives the test its own, so twin is
    // still valid after its removal from the provider; the loop at the end releases all three.
    gst_object_ref_sink(first);
    gst_object_ref_sink(twin);
    gst_object_ref_sink(virt);
    // Must precede the creation of CaptureDevices, which takes its first listing from these. The
    // order differs from the expected one, so an unsorted list would fail.
    t::setInitialFakeCameras({twin, virt, first});

    // Only the test's cameras: a machine running the test may have its own
    // (its nodes are not in the test's sysfs tree), and no sound server is asked.
    auto ids = [](const CaptureDevices& d) {
        std::vector<std::string> out;
        for (const auto& dev : d.devices())
            if (dev.gstDevice && t::isFakeCamera(dev.gstDevice.get())) out.push_back(dev.uniqueId + " " + dev.displayName);
        return out;
    };
    // Keeps apart a variable that was unset (null) and one that was set but empty, so the right
    // state can be restored.
    QByteArray pulseServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/quarvel/pulse/native");
    {
        CaptureDevices devices({.system = true, .demo = false, .sysfsRoot = root.string()});
        // In a stable order, whatever order the platform gives.
        std::vector<std::string> expected{"0x012400001209abcd QUARVEL Pelo8", "0x013000001209abcd QUARVEL Pelo8",
                                          "v4l2:/dev/video91 Virtual Camera"};
        // The USB cameras show the product name from sysfs instead of the provider's "UVC Camera
        // (1209:abcd)". The virtual one has no USB device, so it keeps its own name and its node
        // path serves as the ID. Port 3 of bus 1 gives 0x01300000, after 0x01240000.
        EXPECT_EQ(ids(devices), expected);
        auto mine = devices.deviceWithId("0x012400001209abcd");
        ASSERT_TRUE(mine);
        EXPECT_TRUE(mine->hasVideo && !mine->hasAudio && mine->gstDevice);
        EXPECT_FALSE(isUsbCameraUniqueId("v4l2:/dev/video91"));
        // Read from its node by v4l2src, whichever provider listed it.
        GstElement* src = mine->makeSource();
        ASSERT_TRUE(src);
        EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(src)), "v4l2src");
        gchar* node = nullptr;
        // g_object_get hands back a copy of the string, which the caller has to free.
        g_object_get(src, "device", &node, nullptr);
        EXPECT_STREQ(node, "/dev/video90");
        g_free(node);
        // The element was not put in a bin, so its floating reference is taken first and then
        // dropped, which frees it.
        gst_object_unref(gst_object_ref_sink(src));

        // Plugged in: listed last, announced on the main thread.
        QSignalSpy connected(&devices, &CaptureDevices::deviceConnected);
        QSignalSpy disconnected(&devices, &CaptureDevices::deviceDisconnected);
        // Starts false, so the check also fails if the handler is never called.
        bool onMainThread = false;
        QObject::connect(&devices, &CaptureDevices::deviceConnected,
                         [&] { onMainThread = QThread::currentThread() == qApp->thread(); });
        // No reference is taken for this one: the provider takes over the floating reference when
        // the device is added, so the test has none to release.
        GstDevice* other = t::makeFakeCamera("USB Camera", "/dev/video93");
        gst_device_provider_device_add(provider, other);
        ASSERT_TRUE(connected.wait(2000));
        EXPECT_TRUE(onMainThread);
        // Bus 2, port 1 gives 0x02100000. Sorting would put this ID ahead of the v4l2 one, so
        // being last shows that a new device is appended and the existing entries keep their
        // places.
        EXPECT_EQ(ids(devices).back(), "0x02100000046d0825 Other Cam");

        // Unplugging the second of two cameras of one name removes that one.
        gst_device_provider_device_remove(provider, twin);
        ASSERT_TRUE(disconnected.wait(2000));
        ASSERT_EQ(disconnected.count(), 1);
        // The first argument of the first signal. A removal that matched by name could have taken
        // the camera on port 2.4 instead, which has the same name.
        EXPECT_EQ(qvariant_cast<CaptureDevice>(disconnected.at(0).at(0)).uniqueId, "0x013000001209abcd");
        std::vector<std::string> left{"0x012400001209abcd QUARVEL Pelo8", "v4l2:/dev/video91 Virtual Camera",
                                      "0x02100000046d0825 Other Cam"};
        EXPECT_EQ(ids(devices), left);
    }
    // By now the inner scope has destroyed devices, so nothing is left that could use the restored
    // server address.
    if (pulseServer.isNull()) qunsetenv("PULSE_SERVER");
    else qputenv("PULSE_SERVER", pulseServer);
    // The provider's starting list outlives this test, so it is emptied for whichever listing
    // comes next.
    t::setInitialFakeCameras({});
    for (GstDevice* d : {first, twin, virt}) gst_object_unref(d);
    gst_object_unref(provider);
}
