// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturefile.h"

#include "capturereader.h"

#include <QFile>

namespace {

// Keeps what a capture reader hands on.
class CaptureCollector : public FrameSink
{
public:
    void frame(const RawFrame &frame) override { frames.append(frame); }
    void dropped(const QString &what) override { drops.append(what); }

    QList<RawFrame> frames;
    QStringList drops;
};

} // namespace

CaptureResult readCapture(const QString &path)
{
    CaptureResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = file.errorString();
        return result;
    }
    CaptureCollector sink;
    CaptureReader reader(sink, InputKind::Auto, false);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            result.error = file.errorString();
            return result;
        }
        reader.feed(chunk);
    }
    reader.finish();
    result.frames = std::move(sink.frames);
    result.drops = std::move(sink.drops);
    return result;
}

std::unique_ptr<MemoryFrameStore> captureStore(const QList<RawFrame> &frames,
                                               const QString &station, const QString &input)
{
    auto store = std::make_unique<MemoryFrameStore>();
    qint64 position = 0;
    for (const RawFrame &raw : frames) {
        StoredFrame frame {raw, station, input, ++position};
        store->append(frame, decodeFrame(raw));
    }
    return store;
}
