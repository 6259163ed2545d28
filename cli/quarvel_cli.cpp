// The entry point of quarvel-cli; the commands live beside it.
#include "cli/cli.h"
#include "control_channel/uvc_camera_control.h"

int main(int argc, char** argv) {
    int rc = quarvel::cli::run(argc, argv);
    // Drop the channels before the statics they use go away.
    quarvel::g_pUvc = nullptr;
    quarvel::g_pAdvUvc = nullptr;
    return rc;
}
