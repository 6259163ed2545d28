// Upgrades against a scripted camera: which files are taken, how the flashing
// is followed, the whole sequence with the camera's return, and an upgrade
// that stays with its camera whatever the console selects meanwhile.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "maintenance/upgrade.h"
#include "maintenance/upgrade_sequence.h"
#include "maintenance_fixture.h"

namespace quarvel::testing {
namespace {

using Lines = std::vector<std::string>;

// Returns the lines from an index onwards, or none if the index is past the end. Callers pass
// `lines.size() - 2`: with fewer than two lines this wraps to a huge value, and the empty result
// fails their comparison instead of forming a bad iterator.
Lines tail(const Lines& all, size_t from) {
    return from <= all.size() ? Lines(all.begin() + static_cast<ptrdiff_t>(from), all.end()) : Lines{};
}

// Searches the unit's request log for an access to the progress register, the sign that an
// operation went on to follow the flashing.
bool readsProgress(const ScriptedUnit23& u) {
    for (const auto& r : u.log)
        if (r.selector == kRegProgress) return true;
    return false;
}

// The three operations share one signature, so a table can run them all. An image or package needs
// its exact extension and the camera's model, "P8", somewhere in its name, with case respected. A
// configuration needs only its extension. Refusals return 22, and a file that cannot be opened
// returns -1.
TEST_F(MaintenanceTest, UpgradeFilesAreCheckedByExtensionAndModel) {
    ASSERT_TRUE(open());
    const std::string cfg = writeFile("anything.gz", pattern(100));
    const std::string pkg = writeFile("P8_all.pkg", pattern(100));
    using Op = int32_t (*)(UpgradeHandle*, const char*);
    const struct Case {
        const char* what;
        Op op;
        std::string path;
        int32_t rc;
        Lines lines;  // the first lines
    } kCases[] = {
        {"upper-case extension", MTD_Upgrade, dir + "fw.IMG", 22, {"file type error\n"}},
        {"extension after the last dot", MTD_Upgrade, dir + "P8.img.bak", 22, {"file type error\n"}},
        {"model missing", MTD_Upgrade, dir + "x_r12.img", 22, {"device model error! FileName:x_r12, device model:P8\n"}},
        {"model case-sensitive", MTD_Upgrade, dir + "p8_r12.img", 22,
         {"device model error! FileName:p8_r12, device model:P8\n"}},
        {"image not there", MTD_Upgrade, dir + "P8_none.img", -1,
         {"fp error,path:" + dir + "P8_none.img\n", "MTD_Upgrade SendFile error\n"}},
        {"package model", PKG_Upgrade, dir + "x.pkg", 22, {"device model error! FileName:x, device model:P8\n"}},
        {"package type", PKG_Upgrade, dir + "P8.img", 22, {"file type error\n"}},
        {"package", PKG_Upgrade, pkg, 0, {"send file:" + pkg + "\n"}},
        {"config type", Config_Upgrade, dir + "P8.img", 22, {"file type error\n"}},
        {"config of any name", Config_Upgrade, cfg, 0, {"send file:" + cfg + "\n"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new unit drops the log and script of the previous case. The model text survives this
        // because it is read from the handle's `sofInfo`, not from the unit.
        unit() = ScriptedUnit23{};
        lines.clear();
        EXPECT_EQ(c.op(handle.get(), c.path.c_str()), c.rc);
        // This must stop the test on failure, since the next line forms an iterator that many
        // lines in. Only the first lines are compared because a successful send reports more after
        // them.
        ASSERT_GE(lines.size(), c.lines.size());
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<ptrdiff_t>(c.lines.size())), c.lines);
        EXPECT_FALSE(readsProgress(unit()));  // only an image is followed
    }
    EXPECT_EQ(MTD_Upgrade(nullptr, cfg.c_str()), 22);

    // An empty model text matches every name.
    std::memset(handle->sofInfo + 32, 0, 32);
    // The same name was refused above as "model missing". It passes now because the empty text is
    // found in every name.
    const std::string any = writeFile("x_r12.img", pattern(10));
    // This image is accepted and its flashing is followed, so the unit needs a record that ends
    // the polling with success.
    unit().queueProgress(UPGRADE_WAIT_RST, 0, 1, 1);
    EXPECT_EQ(MTD_Upgrade(handle.get(), any.c_str()), 0);
}

// Each poll reads one record, reports it according to its state and then waits as long as the
// record asks. UPGRADE_WAIT_RST ends the loop with 0; done, error and an unknown state end it with
// -1. UPGRADE_START prints no line.
TEST_F(MaintenanceTest, FlashingIsFollowedUntilTheCameraWaitsForItsReset) {
    ASSERT_TRUE(open());
    const std::string image = writeFile("P8_r12.img", pattern(100));
    const size_t sendLines = 4;  // send file, file size, 100.0 %, "\n"
    struct Progress {
        uint8_t state;
        uint32_t wait, done, total;
    };
    // The percentage is done by total: 512 of 1024 gives 50.0. A total of 0, as in the last case,
    // is shown as 0.0%.
    const std::string flash50 = "   flash write:50.0% , please wait ";
    const struct Case {
        const char* what;
        std::vector<Progress> records;  // the last one repeats
        int32_t rc;
        Lines lines;
        // In milliseconds. A wait of 0 causes no sleep, a longer one is capped at 5000, and the
        // record that ends the loop is not waited for: the last case has three records of an hour
        // each but only two waits.
        std::vector<int64_t> waits;  // after the settling wait
    } kCases[] = {
        {"start, sync, busy, wait for reset",
         {{UPGRADE_START, 10, 0, 0}, {UPGRADE_SYNC, 20, 512, 1024}, {UPGRADE_BUSY, 30, 0, 0},
          {UPGRADE_WAIT_RST, 0, 1024, 1024}},
         0,
         {flash50, "UPGRADE_BUSY\n", "   flash write:100.0% , please wait "},
         {10, 20, 30}},
        {"done is no success", {{UPGRADE_DONE, 0, 0, 0}}, -1, {"UPGRADE_DONE\n"}, {}},
        {"error", {{UPGRADE_SYNC, 0, 512, 1024}, {UPGRADE_ERROR, 0, 0, 0}}, -1, {flash50, "flash write error\n"}, {}},
        {"unknown state", {{7, 0, 0, 0}}, -1, {"flash write error\n"}, {}},
        {"an hour's wait is capped",
         {{UPGRADE_BUSY, 3600000, 0, 0}, {UPGRADE_BUSY, 3600000, 0, 0}, {UPGRADE_WAIT_RST, 3600000, 0, 0}},
         0,
         {"UPGRADE_BUSY\n", "UPGRADE_BUSY\n", "   flash write:0.0% , please wait "},
         {5000, 5000}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        unit() = ScriptedUnit23{};
        for (const auto& p : c.records) unit().queueProgress(p.state, p.wait, p.done, p.total);
        lines.clear();
        sleeps.clear();
        EXPECT_EQ(MTD_Upgrade(handle.get(), image.c_str()), c.rc);
        EXPECT_EQ(tail(lines, sendLines), c.lines);
        std::vector<int64_t> waits = c.waits;
        // Every case starts with the same settling wait of 1000 ms before its first poll, so the
        // table leaves it out and it is put in front here.
        waits.insert(waits.begin(), 1000);
        EXPECT_EQ(sleeps, waits);
    }
}

// Two limits end the polling, one on time and one on the number of polls, because a camera that
// asks for no wait would use up no waiting time. Both end with the same two lines and -1.
TEST_F(MaintenanceTest, FlashingThatNeverEndsTimesOut) {
    ASSERT_TRUE(open());
    const std::string image = writeFile("P8_r12.img", pattern(100));
    const Lines timeout = {"\n", "timeout\n"};

    // A camera that asks for a second between polls for ever: the deadline.
    unit().queueProgress(UPGRADE_BUSY, 1000);
    lines.clear();
    sleeps.clear();
    EXPECT_EQ(MTD_Upgrade(handle.get(), image.c_str()), -1);
    EXPECT_EQ(tail(lines, lines.size() - 2), timeout);
    int64_t waited = 0;
    // Starts at 1 to leave out the settling wait, so that only the waits between polls are added
    // up.
    for (size_t i = 1; i < sleeps.size(); ++i) waited += sleeps[i];
    EXPECT_LE(waited, 10 * 60 * 1000);
    // With waits of 1000 ms this means at least 540 of them, so the upgrade must not give up early
    // on a camera that is merely slow.
    EXPECT_GE(waited, 9 * 60 * 1000);

    // One that asks for no wait at all: the number of polls.
    unit().progress.clear();
    // The last record of a queue repeats, so this single one answers every poll. The queue was
    // emptied first, as the earlier busy record would otherwise still be read.
    unit().queueProgress(UPGRADE_SYNC, 0, 1, 2);
    lines.clear();
    EXPECT_EQ(MTD_Upgrade(handle.get(), image.c_str()), -1);
    EXPECT_EQ(tail(lines, lines.size() - 2), timeout);
    // Four lines from sending, one for each poll, then the newline and "timeout".
    EXPECT_EQ(lines.size(), 4u + kMaxFlashPolls + 2u);

    // A progress register that cannot be read ends the upgrade with its code.
    unit().fail = [](const usb::ControlRequest& r, size_t) { return (r.wValue >> 8) == kRegProgress; };
    lines.clear();
    // Only requests for the progress register fail, so the image itself still goes out. The four
    // lines are those of the sending, with no progress or timeout line after them.
    EXPECT_EQ(MTD_Upgrade(handle.get(), image.c_str()), -1);
    EXPECT_EQ(lines.size(), 4u);
}

// Prepares a job with an open handle and an image whose name carries the right model. The
// configuration archive is written too but not put into the job, so a test that wants that step
// sets `cfgFile` itself.
class UpgradeSequenceTest : public MaintenanceTest {
protected:
    void SetUp() override {
        MaintenanceTest::SetUp();
        ASSERT_TRUE(open());
        image = writeFile("P8_r13.img", pattern(9000));
        config = writeFile("settings.gz", pattern(300));
        job.handle = handle;
        job.mtdFile = image;
        job.locationId = cam->location;
        job.onStage = [this](UpgradeStage s) { stages.push_back(s); };
    }
    // After the WAIT_RST record the camera leaves the bus; it comes back
    // (with a new software text) after `away` polls for it.
    void resetAfterFlashing(int away) {
        // The returning camera has the same location as the old one, matching the job's
        // `locationId`. Its changed software text lets a test tell the new handle's records from
        // the old ones.
        back = std::make_unique<ScriptedCamera>(cam->location);
        std::memcpy(back->unit.records[GET_SOF_INFO].data() + 64, "V9.2", 4);
        unit().queueProgress(UPGRADE_WAIT_RST, 0, 1, 1);
        // `gone` is tested first, so the progress read that sets it still succeeds and delivers
        // the WAIT_RST record. Every later request to the old unit fails, and the bus is empty
        // from then on.
        unit().fail = [this](const usb::ControlRequest& r, size_t) {
            if (gone) return true;
            if ((r.wValue >> 8) == kRegProgress) {
                gone = true;
                bus->entries.clear();
            }
            return false;
        };
        // Sleeps count only once the camera is gone, so the settling wait before the polls is not
        // included. With `away` 3 the third sleep puts the camera back on the bus.
        onSleep = [this, away, n = 0]() mutable {
            if (gone && ++n == away) bus->entries = {back->entry()};
        };
    }
    UpgradeJob job;
    std::string image, config;
    std::vector<UpgradeStage> stages;
    std::unique_ptr<ScriptedCamera> back;
    bool gone = false;
};

// Follows the whole sequence: the configuration is sent before the image, then the old camera
// vanishes and a new handle is opened on the one that returns.
TEST_F(UpgradeSequenceTest, ConfigThenImageThenTheCameraReturns) {
    job.cfgFile = config;
    resetAfterFlashing(3);
    const UpgradeOutcome out = RunUpgrade(job);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(stages, (std::vector<UpgradeStage>{UpgradeStage::Config, UpgradeStage::Image, UpgradeStage::Waiting,
                                                 UpgradeStage::Done}));
    // Each file's command is preceded by state 0, so two files give four state writes.
    EXPECT_EQ(unit().states, (std::vector<uint8_t>{0, CONFIG, 0, MTD}));
    EXPECT_EQ(echoed.rfind("Config Upgrade ...\nsend file:" + config + "\n", 0), 0u);
    // The checks below read through the new handle, so the test stops here if there is none.
    ASSERT_TRUE(out.handle);
    ASSERT_TRUE(out.channel);
    EXPECT_EQ(out.handle->channel, out.channel);
    // This text exists only in the returned camera's records, so the handle cannot be the old one.
    EXPECT_STREQ(reinterpret_cast<const char*>(out.handle->sofInfo + 64), "V9.2");
    EXPECT_EQ(back->unit.states.size(), 12u);  // the new handle's record fetches
}

// Fails the same job at each of its three steps in turn. `failedAt` names the step, and the code
// is 22 for a refused name and -1 for the others.
TEST_F(UpgradeSequenceTest, AFailedStepEndsTheSequence) {
    // A configuration archive that cannot be sent: the image is not touched.
    job.cfgFile = dir + "none.gz";
    UpgradeOutcome out = RunUpgrade(job);
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.failedAt, UpgradeStage::Config);
    EXPECT_EQ(echoed, "Config Upgrade ...\nfp error,path:" + dir + "none.gz\nConfig Upgrade Error!\n");
    // No state was written at all, so the image's step never began.
    EXPECT_TRUE(unit().states.empty());

    // An image refused for its name passes its 22 through.
    job.cfgFile.clear();
    job.mtdFile = writeFile("x.img", pattern(10));
    echoed.clear();
    out = RunUpgrade(job);
    EXPECT_EQ(out.code, 22);
    EXPECT_EQ(out.failedAt, UpgradeStage::Image);
    EXPECT_EQ(echoed, "device model error! FileName:x, device model:P8\nMTD Upgrade Error!\n");

    // A camera that never comes back.
    job.mtdFile = image;
    // The number of sleeps is far too high to be reached, so the wait for the camera has to end by
    // itself.
    resetAfterFlashing(1 << 30);
    out = RunUpgrade(job);
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.failedAt, UpgradeStage::Waiting);
    // The old handle is not passed back in place of the missing new one.
    EXPECT_FALSE(out.handle);
}

// Every check that can be made before the first byte goes out is made
// first: a refused image leaves the camera's configuration as it was.
TEST_F(UpgradeSequenceTest, NothingIsWrittenUntilEveryFileIsChecked) {
    // The faulty files are mostly paired with a sound one, so a check that ran only when its own
    // file's turn came would show up as requests to the camera.
    const std::string otherModel = writeFile("P9_other_model.img", pattern(100));
    const std::string emptyImage = writeFile("P8_empty.img", {});
    const std::string emptyConfig = writeFile("empty.gz", {});
    const std::string tarConfig = writeFile("settings.tar", pattern(10));
    // Larger than the camera's 16 MiB flash (sparse: nothing is read).
    const std::string huge = dir + "P8_huge.img";
    // `truncate` extends the empty file to 16777217 bytes, one more than the flash holds.
    ASSERT_EQ(truncate(writeFile("P8_huge.img", {}).c_str(), (16 << 20) + 1), 0);
    ASSERT_EQ(mkdir((dir + "P8_dir.img").c_str(), 0700), 0);
    // The name has 3 + 125 = 128 characters, or 132 with its extension.
    const std::string longName = writeFile("P8_" + std::string(125, 'n') + ".img", pattern(10));
    // The image file's own faults end as its send would have ended.
    const std::string kImageFile = "MTD_Upgrade SendFile error\nMTD Upgrade Error!\n";
    const struct Case {
        const char* what;
        std::string image, config;
        int32_t code;
        UpgradeStage failedAt;
        std::string echoed;
    } kCases[] = {
        {"another model's image after an archive", otherModel, config, 22, UpgradeStage::Image,
         "device model error! FileName:P9_other_model, device model:P8\nMTD Upgrade Error!\n"},
        // A file that cannot be sent is a file that failed (-1): 22 is the
        // camera's refusal of its type or model.
        {"an image larger than the flash", huge, config, -1, UpgradeStage::Image,
         "file size error,path:" + huge + "\n" + kImageFile},
        {"an empty image", emptyImage, "", -1, UpgradeStage::Image,
         "file size error,path:" + emptyImage + "\n" + kImageFile},
        {"an image whose name is longer than the header carries", longName, "", -1, UpgradeStage::Image,
         "file name len error\n" + kImageFile},
        {"a directory for an image", dir + "P8_dir.img", config, -1, UpgradeStage::Image,
         "fp error,path:" + dir + "P8_dir.img\n" + kImageFile},
        {"an image that is not there", dir + "P8_none.img", config, -1, UpgradeStage::Image,
         "fp error,path:" + dir + "P8_none.img\n" + kImageFile},
        {"an archive of another type", image, tarConfig, 22, UpgradeStage::Config,
         "Config Upgrade ...\nfile type error\nConfig Upgrade Error!\n"},
        {"an empty archive", image, emptyConfig, -1, UpgradeStage::Config,
         "Config Upgrade ...\nfile size error,path:" + emptyConfig + "\nConfig Upgrade Error!\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        job.mtdFile = c.image;
        job.cfgFile = c.config;
        echoed.clear();
        stages.clear();
        // The unit is kept and only its log emptied, so that each case counts its own requests
        // alone.
        unit().log.clear();
        const UpgradeOutcome out = RunUpgrade(job);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.failedAt, c.failedAt);
        EXPECT_EQ(echoed, c.echoed);
        EXPECT_TRUE(unit().log.empty());  // not one request
        // `onStage` is called only after all checks have passed. The echoed "Config Upgrade ..."
        // of a bad archive therefore does not mean that the stage was announced.
        EXPECT_TRUE(stages.empty());
    }
}

// A dry run makes the same checks as a real one and leaves its findings in `plan`, without a
// request, a stage or an echoed line.
TEST_F(UpgradeSequenceTest, ADryRunChecksEverythingAndWritesNothing) {
    job.dryRun = true;
    job.cfgFile = config;
    job.mtdFile = writeFile("P8_V9.3.1_r13.img", pattern(9000));
    const UpgradeOutcome out = RunUpgrade(job);
    EXPECT_EQ(out.code, 0);
    EXPECT_TRUE(unit().log.empty());
    EXPECT_TRUE(stages.empty());
    EXPECT_TRUE(echoed.empty());
    const UpgradePlan& plan = out.plan;
    // The files stand in the order they would be sent, configuration first. The count must hold
    // before the entries are indexed.
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_EQ(plan.files[0].command, CONFIG);
    EXPECT_EQ(plan.files[0].path, config);
    EXPECT_EQ(plan.files[0].size, 300u);
    EXPECT_EQ(plan.files[0].md5, md5Hex(pattern(300)));
    EXPECT_EQ(plan.files[1].command, MTD);
    EXPECT_EQ(plan.files[1].size, 9000u);
    EXPECT_EQ(plan.files[1].md5, md5Hex(pattern(9000)));
    EXPECT_EQ(plan.imageModel, "P8");
    // The version is taken from the "V9.3.1" in the file name, without its letter.
    EXPECT_EQ(plan.imageVersion, "9.3.1");
    EXPECT_EQ(plan.cameraModel, "P8");
    // 16777216 bytes, the limit that the oversized image in the previous test exceeds by one.
    EXPECT_EQ(plan.flashSize, 16u << 20);

    // CheckUpgrade alone: the same plan; a refusal with its sentence and line.
    UpgradePlan again;
    std::string reason;
    EXPECT_EQ(CheckUpgrade(job, &again, &reason), 0);
    EXPECT_EQ(again.files.size(), 2u);
    EXPECT_EQ(again.files[1].md5, plan.files[1].md5);
    job.mtdFile = writeFile("P9_r1.img", pattern(10));
    // A refusal gives a full sentence in `reason` and the camera's usual line in the echo.
    EXPECT_EQ(CheckUpgrade(job, &again, &reason), 22);
    EXPECT_EQ(reason, "The firmware image " + job.mtdFile + " is not made for this camera's model P8.");
    // `echoed` was not cleared since the dry run, so the successful check added nothing. The
    // closing "MTD Upgrade Error!" comes from `RunUpgrade` and is absent here.
    EXPECT_EQ(echoed, "device model error! FileName:P9_r1, device model:P8\n");
    // Names without a version, or with half of one.
    for (const char* name : {"P8_r13.img", "P8_V9.3.img", "P8_V.img"}) {
        job.mtdFile = writeFile(name, pattern(10));
        // The reason is optional and may be null. The plan is used again for each name, so a
        // version left from an earlier check must not remain in it.
        EXPECT_EQ(CheckUpgrade(job, &again, nullptr), 0);
        EXPECT_EQ(again.imageVersion, "") << name;
    }
    EXPECT_TRUE(unit().log.empty());
}

// All four cases end with -1 at the image stage; `flashUnconfirmed` tells them apart. It is set
// when the image went out but the camera gave no final answer, and stays false when the camera
// itself reported a failure.
TEST_F(UpgradeSequenceTest, AFlashNotConfirmedIsToldApartFromAnImageNotWritten) {
    job.waitForReturn = false;
    const struct Case {
        const char* what;
        std::function<void(ScriptedUnit23&)> script;
        bool unconfirmed;
    } kCases[] = {
        {"busy until the deadline", [](ScriptedUnit23& u) { u.queueProgress(UPGRADE_BUSY, 1000); }, true},
        {"progress register gone",
         [](ScriptedUnit23& u) {
             u.fail = [](const usb::ControlRequest& r, size_t) { return (r.wValue >> 8) == kRegProgress; };
         },
         true},
        {"the camera reports a flash error", [](ScriptedUnit23& u) { u.queueProgress(UPGRADE_ERROR, 0); }, false},
        {"the image refused at its end",
         [](ScriptedUnit23& u) {
             // Runs on the packets the unit receives, whose first byte is the data state. The
             // error status is set on the sync packet, so the image is refused before any flashing
             // is followed.
             u.onPacketIn = [](ScriptedUnit23& v, const Bytes& p) {
                 if (p[0] == DATA_STATE_SYNC) v.errorStatus = 19;
             };
         },
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        unit() = ScriptedUnit23{};
        c.script(unit());
        const UpgradeOutcome out = RunUpgrade(job);
        EXPECT_EQ(out.code, -1);
        EXPECT_EQ(out.failedAt, UpgradeStage::Image);
        EXPECT_EQ(out.flashUnconfirmed, c.unconfirmed);
        // Only the unconfirmed outcome carries a `reason`.
        EXPECT_EQ(out.reason.empty(), !c.unconfirmed);
    }
}

TEST_F(UpgradeSequenceTest, TheUpgradeStaysWithItsCamera) {
    // The user selects another camera while the upgrade runs.
    ScriptedCamera other(0x01300000);
    bus->entries.push_back(other.entry());
    auto selected = UVCCameraControl::initWithLocationID(other.location);
    // The global handle now points to the other camera. `RunUpgrade` must keep to `job.handle` and
    // not look here.
    g_pUpgradeHandle = OpenUpgradeHandle(selected, -1, -1, 0);
    ASSERT_TRUE(g_pUpgradeHandle);
    // Opening the handle made requests of its own. They are cleared so that the empty log at the
    // end covers both upgrades.
    other.unit.log.clear();

    unit().queueProgress(UPGRADE_WAIT_RST, 0, 1, 1);
    job.waitForReturn = false;
    EXPECT_EQ(RunUpgrade(job).code, 0);
    EXPECT_EQ(unit().sentFile(), pattern(9000));

    // Unplugged in the middle of the image: the rest goes nowhere.
    unit() = ScriptedUnit23{};
    // The count rises only for packet requests, because the selector is compared first. Two
    // packets get through and the third and later ones fail.
    unit().fail = [n = 0](const usb::ControlRequest& r, size_t) mutable {
        return (r.wValue >> 8) == kRegPacket && ++n > 2;
    };
    lines.clear();
    const UpgradeOutcome out = RunUpgrade(job);
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(tail(lines, lines.size() - 2), (Lines{"SetUsbData error\n", "MTD_Upgrade SendFile error\n"}));
    EXPECT_TRUE(other.unit.log.empty());
    // The global outlives this test while `other` is a local, so the handle is released before its
    // camera goes away.
    g_pUpgradeHandle = nullptr;
}

}  // namespace
}  // namespace quarvel::testing
