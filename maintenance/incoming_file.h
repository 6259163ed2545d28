// A file being received from a camera, put in place over its target only
// once it is whole and checked; an earlier file of that name stays until
// then, and stays for good when the transfer fails.
//
// It is an unnamed file in the target's directory (O_TMPFILE), so that
// nothing of it is left whatever ends the process; once checked it is linked
// under a fresh name and renamed over the target in one step. Where the file
// system has no unnamed files it is a named temporary file beside the target,
// removed again when SIGINT, SIGTERM or SIGHUP ends the process. Either way it takes
// the mode 0666 less the user's umask.
#pragma once

#include <string>

namespace quarvel {

class IncomingFile {
public:
    explicit IncomingFile(std::string target);
    // A file not put in place is gone.
    ~IncomingFile();
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;

    // False when the file could not be made (no such directory, no right to
    // write there).
    bool ok() const { return fd_ >= 0; }
    // Open for reading and writing.
    int fd() const { return fd_; }
    // The errno of the last failure: making the file, or putting it in place.
    int error() const { return error_; }

    enum class Placed {
        Ok,
        WriteFailed,  // closing it reported an error: the data may not be on the disk
        Failed,       // it could not be linked or renamed over the target
    };
    // Puts the file in place over the target; the target is as it was on a
    // failure.
    Placed place();

private:
    void forget();

    std::string target_;
    std::string temp_;  // the file's name while it has one that is not the target's
    int fd_ = -1;
    int slot_ = -1;     // its entry among the names removed on a signal
    int error_ = 0;
};

// For tests: receive as on a file system without O_TMPFILE.
void forceNamedTemporaryFiles(bool on);

}  // namespace quarvel
