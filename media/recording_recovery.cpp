/*
 * Turns scratch recordings that no process holds any more into finished files.
 * recoverCutShortRecordings walks the folder, locks each recording, lists the places it may go and
 * hands it to remuxRecording for one place after another until one takes it. That runs a GStreamer
 * pipeline on the calling thread's time: file, demuxer, a queue and parser for each stream, muxer,
 * then a hidden partial file, which placeWithoutReplacing gives its final name. The demuxer's
 * callbacks run on streaming threads and share a Remux with the waiting loop, so its counters are
 * guarded by a mutex until the pipeline has stopped.
 */
#include "media/recording_recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gst/gst.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "diagnostics/log.h"
#include "media/plugins.h"
#include "media/recording_files.h"

namespace quarvel::media {

namespace {

// What the demuxer's streams share with the remux while it runs.
struct Remux {
    GstElement* pipeline = nullptr;
    GstElement* mux = nullptr;
    // Guards inputs, end and streams, which streaming threads write while remuxRecording waits on
    // the bus.
    std::mutex mutex;
    std::vector<GstPad*> inputs;  // the streams' queue sink pads, to end them by hand
    // Zero stands for nothing muxed so far: an error is then final, and a file that ends that way
    // counts as empty.
    GstClockTime end = 0;         // the end of the latest buffer muxed
    int streams = 0;
};

GstPadProbeReturn noteEnd(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* r = static_cast<Remux*>(data);
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    // An unset timestamp is the largest 64-bit value, so letting it through would pin the end
    // there for good.
    if (GST_BUFFER_PTS_IS_VALID(buf)) {
        GstClockTime end = GST_BUFFER_PTS(buf) + (GST_BUFFER_DURATION_IS_VALID(buf) ? GST_BUFFER_DURATION(buf) : 0);
        std::lock_guard<std::mutex> lock(r->mutex);
        r->end = std::max(r->end, end);
    }
    return GST_PAD_PROBE_OK;
}

// A stream the demuxer found: H.264 and AAC go on to the muxer through a
// parser, anything else is dropped.
void onDemuxedPad(GstElement*, GstPad* pad, gpointer data) {
    auto* r = static_cast<Remux*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A pad that has not settled its format has no current caps; the query tells what it could
    // carry. Without either, kind stays empty and the stream goes to the fakesink.
    if (!caps) caps = gst_pad_query_caps(pad, nullptr);
    const char* kind = caps && !gst_caps_is_empty(caps) ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    const bool video = g_str_equal(kind, "video/x-h264");
    const bool audio = g_str_equal(kind, "audio/mpeg");
    if (caps) gst_caps_unref(caps);
    GstElement* queue = makeElement("queue");
    GstElement* next = video ? makeElement("h264parse")
                       : audio ? makeElement("aacparse")
                               : makeElement("fakesink");
    if (!queue || !next) {
        // New elements carry a floating reference. Sinking it first makes it ours, so that the
        // unref frees the element; once they are in the pipeline, the pipeline owns them.
        for (GstElement* e : {queue, next})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        return;
    }
    gst_bin_add_many(GST_BIN(r->pipeline), queue, next, nullptr);
    gst_element_link(queue, next);
    if (video || audio) {
        GstPad* muxPad = gst_element_request_pad_simple(r->mux, video ? "video_%u" : "audio_%u");
        GstPad* parsed = gst_element_get_static_pad(next, "src");
        // Only a stream that really reaches the muxer is counted and timed, so a file of dropped
        // streams still ends with streams at 0.
        if (muxPad && gst_pad_link(parsed, muxPad) == GST_PAD_LINK_OK) {
            gst_pad_add_probe(parsed, GST_PAD_PROBE_TYPE_BUFFER, noteEnd, r, nullptr);
            std::lock_guard<std::mutex> lock(r->mutex);
            ++r->streams;
        }
        gst_object_unref(parsed);
        if (muxPad) gst_object_unref(muxPad);
    }
    // Elements added to a running pipeline do not start by themselves. The downstream one goes
    // first, and the demuxer's pad is linked last, so that the first buffer finds everything ready
    // to take it.
    gst_element_sync_state_with_parent(next);
    gst_element_sync_state_with_parent(queue);
    GstPad* in = gst_element_get_static_pad(queue, "sink");
    gst_pad_link(pad, in);
    std::lock_guard<std::mutex> lock(r->mutex);
    r->inputs.push_back(in);  // released with the remux
}

bool isMatroska(const QString& path) { return QFileInfo(path).suffix().compare("mkv", Qt::CaseInsensitive) == 0; }

// Puts `partial` at `target` unless something is there already; the partial
// file goes either way.
bool placeWithoutReplacing(const QString& partial, const QString& target, QString* error) {
    const QByteArray from = QFile::encodeName(partial), to = QFile::encodeName(target);
    // link() refuses an existing name in the same step, where rename() would overwrite it. The
    // rename serves file systems without hard links, and is tried only when nothing is seen at the
    // target.
    bool ok = ::link(from.constData(), to.constData()) == 0;
    if (!ok && errno != EEXIST && !QFileInfo::exists(target)) ok = ::rename(from.constData(), to.constData()) == 0;
    // Kept before the unlink, which can change errno. After a successful link the unlink drops the
    // second name; after a rename it finds nothing to remove.
    const int why = errno;
    ::unlink(from.constData());
    if (!ok && error) *error = QString::fromLocal8Bit(std::strerror(why));
    return ok;
}

}  // namespace

QString unusedNameBeside(const QString& wanted) {
    if (!QFileInfo::exists(wanted)) return wanted;
    const QFileInfo info(wanted);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    for (int n = 1;; ++n) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

bool remuxRecording(const QString& source, const QString& target, QString* error, double* seconds) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (seconds) *seconds = 0;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    if (const QString missing = missingPlugin("recovery"); !missing.isEmpty()) return fail(missing);
    // The source's extension decides both demuxer and muxer; the target's name has no say in the
    // container.
    const bool mkv = isMatroska(source);
    Remux r;
    r.pipeline = gst_pipeline_new("remux");
    GstElement* src = makeElement("filesrc");
    GstElement* demux = makeElement(mkv ? "matroskademux" : "qtdemux");
    r.mux = makeElement(mkv ? "matroskamux" : "mp4mux");
    GstElement* sink = makeElement("filesink");
    // In the target's own folder, because neither a hard link nor a rename can cross file systems.
    // The fresh UUID keeps two attempts at the same target apart.
    const QString partial = QFileInfo(target).dir().filePath(
        QStringLiteral(".%1.part-%2").arg(QFileInfo(target).fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    if (!src || !demux || !r.mux || !sink) {
        for (GstElement* e : {src, demux, r.mux, sink})
            if (e) gst_object_unref(gst_object_ref_sink(e));
        gst_object_unref(r.pipeline);
        return fail(QStringLiteral("the demuxer or muxer is not installed"));
    }
    g_object_set(src, "location", QFile::encodeName(source).constData(), nullptr);
    g_object_set(sink, "location", QFile::encodeName(partial).constData(), nullptr);
    gst_bin_add_many(GST_BIN(r.pipeline), src, demux, r.mux, sink, nullptr);
    gst_element_link(src, demux);
    gst_element_link(r.mux, sink);
    // The demuxer has no output pads until it has read the file's headers, so the stretch between
    // it and the muxer is built in onDemuxedPad.
    g_signal_connect(demux, "pad-added", G_CALLBACK(onDemuxedPad), &r);

    QString why;
    bool ended = false;
    GstBus* bus = gst_element_get_bus(r.pipeline);
    if (gst_element_set_state(r.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        why = QStringLiteral("the file cannot be read");
    } else {
        // Bounded by progress: a file that stops moving for a while is given up.
        GstClockTime lastEnd = 0;
        auto lastMove = std::chrono::steady_clock::now();
        bool endedByHand = false;
        while (!ended) {
            GstMessage* msg =
                gst_bus_timed_pop_filtered(bus, GST_SECOND / 4, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            // The pipeline posts this only after its sinks have seen the end of stream, when the
            // muxer has already written its index.
            if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
                ended = true;
            } else if (msg) {
                GError* err = nullptr;
                gst_message_parse_error(msg, &err, nullptr);
                const QString text = QString::fromUtf8(err ? err->message : "unknown error");
                if (err) g_error_free(err);
                // A demuxer that fails on a torn last fragment: what came
                // before it is ended by hand and kept.
                std::lock_guard<std::mutex> lock(r.mutex);
                // An error in the muxer or the output file means the result cannot be completed.
                // One from elsewhere is survivable once, provided something was muxed before it.
                const bool fromMuxOrFile = GST_MESSAGE_SRC(msg) == GST_OBJECT(r.mux) || GST_MESSAGE_SRC(msg) == GST_OBJECT(sink);
                if (r.end > 0 && !endedByHand && !fromMuxOrFile) {
                    endedByHand = true;
                    platformLog("recovering %s: %s; keeping what came before", QFile::encodeName(source).constData(),
                                text.toUtf8().constData());
                    // The event queues up behind the data already buffered, so that data is still
                    // muxed and the muxer then closes the file. The loop goes on waiting for the
                    // resulting end of stream.
                    for (GstPad* in : r.inputs) gst_pad_send_event(in, gst_event_new_eos());
                } else {
                    why = text;
                    gst_message_unref(msg);
                    break;
                }
            }
            if (msg) gst_message_unref(msg);
            GstClockTime end;
            {
                std::lock_guard<std::mutex> lock(r.mutex);
                end = r.end;
            }
            // Progress is a change in the muxed end, looked at about every quarter second even
            // without a message. The 20 seconds also cover the time from the last buffer to the
            // end of stream.
            if (end != lastEnd) {
                lastEnd = end;
                lastMove = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - lastMove > std::chrono::seconds(20)) {
                why = QStringLiteral("the file stopped being read");
                break;
            }
        }
    }
    // Stopping joins the streaming threads and closes the output file. From here no callback can
    // touch r, which lives on this stack, so it is read below without the lock.
    gst_element_set_state(r.pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    for (GstPad* in : r.inputs) gst_object_unref(in);
    gst_object_unref(r.pipeline);

    if (!ended) {
        QFile::remove(partial);
        return fail(why.isEmpty() ? QStringLiteral("the file cannot be read") : why);
    }
    if (r.streams == 0 || r.end == 0) {
        QFile::remove(partial);
        // recoverCutShortRecordings compares this exact text to recognise an empty recording;
        // change both together.
        return fail(QStringLiteral("nothing was recorded"));
    }
    // Set before placing, so a failure to place still reports a length and is not mistaken for an
    // empty recording.
    if (seconds) *seconds = double(r.end) / GST_SECOND;
    return placeWithoutReplacing(partial, target, error);
}

std::vector<RecoveredRecording> recoverCutShortRecordings(const QString& scratchFolder, const QString& fallbackFolder) {
    std::vector<RecoveredRecording> out;
    if (scratchFolder.isEmpty()) return out;
    const QDir dir(scratchFolder);
    // The end anchor matters: "<UUID>.mp4.unrecovered" does not match, and files of other names
    // are left alone.
    static const QRegularExpression scratchName(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.(mp4|mkv)$"));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString name = info.fileName();
        // ".target" has 7 characters, so "X.mp4.target" is checked against "X.mp4".
        if (name.endsWith(QStringLiteral(".target"))) {
            // A target whose recording is gone (delivered, or taken away).
            if (!QFileInfo::exists(info.filePath().chopped(7))) QFile::remove(info.filePath());
            continue;
        }
        if (!scratchName.match(name).hasMatch()) continue;
        const QString scratch = info.filePath();
        // Held while it is recovered, and skipped while a recording holds it.
        const int fd = ::open(QFile::encodeName(scratch).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // Does not wait, since a running recording may hold the lock for hours. The kernel drops
        // the lock when its holder dies, so a crash leaves none behind; each way out of this pass
        // closes fd to release ours.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const QString targetFile = recordingTargetFile(scratch);
        RecoveredRecording rec;
        rec.scratch = scratch;
        rec.target = readRecordingTarget(targetFile);
        const QString ext = QLatin1Char('.') + info.suffix();
        if (info.size() == 0) {
            QFile::remove(scratch);
            QFile::remove(targetFile);
            ::close(fd);
            continue;
        }
        // Where it goes: its target, else (or when that folder cannot take
        // it) the videos folder.
        QStringList places;
        if (!rec.target.isEmpty()) places << rec.target;
        const QString stamp = info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
        // A target "/mnt/usb/talk.mp4" falls back to "talk.mp4" in the videos folder. Without a
        // target, the time of the last write to the scratch file names it.
        const QString fallbackName =
            rec.target.isEmpty() ? QStringLiteral("Recording %1%2").arg(stamp, ext) : QFileInfo(rec.target).fileName();
        if (!fallbackFolder.isEmpty()) places << QDir(fallbackFolder).filePath(fallbackName);
        QString firstError;
        bool nothing = false;
        for (const QString& place : places) {
            // The videos folder is made when missing; a target's folder that
            // is gone is not made again.
            const QString folder = QFileInfo(place).absolutePath();
            if (place != rec.target) QDir().mkpath(folder);
            QString error;
            if (!QFileInfo(folder).isDir()) {
                if (firstError.isEmpty())
                    firstError = QFileInfo::exists(folder) ? QStringLiteral("%1 is not a folder").arg(folder)
                                                           : QStringLiteral("the folder %1 is gone").arg(folder);
                continue;
            }
            double seconds = 0;
            const QString at = unusedNameBeside(place);
            if (remuxRecording(scratch, at, &error, &seconds)) {
                rec.placed = at;
                rec.seconds = seconds;
                break;
            }
            // Another folder would not help an empty recording, so the remaining places are not
            // tried.
            if (seconds == 0 && error == QStringLiteral("nothing was recorded")) {
                nothing = true;
                break;
            }
            // The first failure is kept because it concerns the recording's own target when that
            // is known.
            if (firstError.isEmpty()) firstError = error;
        }
        if (nothing) {
            QFile::remove(scratch);
            QFile::remove(targetFile);
            ::close(fd);
            continue;
        }
        if (!rec.placed.isEmpty()) {
            // Folders are compared, not names: "talk (1).mp4" beside a taken "talk.mp4" is no
            // error.
            if (!rec.target.isEmpty() && QFileInfo(rec.placed).absolutePath() != QFileInfo(rec.target).absolutePath())
                rec.error = firstError;  // why it is not beside its target
            QFile::remove(scratch);
            QFile::remove(targetFile);
        } else {
            rec.error = firstError;
            const QString kept = scratch + QStringLiteral(".unrecovered");
            // If the rename fails, both files keep their names and the next run tries again.
            if (QFile::rename(scratch, kept)) {
                rec.scratch = kept;
                QFile::remove(targetFile);
            }
        }
        ::close(fd);
        platformLog("recovered recording %s -> %s%s%s", QFile::encodeName(scratch).constData(),
                    QFile::encodeName(rec.placed).constData(), rec.error.isEmpty() ? "" : ": ",
                    rec.error.toUtf8().constData());
        out.push_back(rec);
    }
    return out;
}

}  // namespace quarvel::media
