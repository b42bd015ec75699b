// SPDX-License-Identifier: GPL-3.0-or-later
#include "livesource.h"

LiveSource::LiveSource(QObject *parent) : QObject(parent) { }

#if __has_include("kisslink.h")
#include "kisslink.h"

// The link and the sink that hands its frames on.
struct LiveSource::Live : public FrameSink
{
    explicit Live(LiveSource *s) : source(s), link(*this) { }
    void frame(const RawFrame &frame) override
    {
        emit source->frameReceived(frame, link.targetText());
    }
    void dropped(const QString &what) override { emit source->frameDropped(what); }

    LiveSource *source;
    KissLink link;
};

LiveSource::~LiveSource() = default;

bool LiveSource::hasLiveLink()
{
    return true;
}

namespace {

// The link's state in the window's language (the capture library's own text is the
// command-line tool's English).
QString linkStateText(const KissLink &link)
{
    switch (link.state()) {
    case KissLink::State::Idle:
        return LiveSource::tr("Non connecté à %1").arg(link.targetText());
    case KissLink::State::Connecting:
        return LiveSource::tr("Connexion à %1…").arg(link.targetText());
    case KissLink::State::Connected:
        return LiveSource::tr("Connecté à %1").arg(link.targetText());
    case KissLink::State::Waiting:
        return LiveSource::tr("%1 : %2 ; nouvel essai dans %n s", nullptr,
                              (link.retryDelayMs() + 999) / 1000)
            .arg(link.targetText(), link.lastError());
    }
    return QString();
}

} // namespace

void LiveSource::startTcp(const QString &host, quint16 port)
{
    stop();
    m_live = std::make_unique<Live>(this);
    m_live->link.setTcp(host, port);
    started();
}

void LiveSource::startSerial(const QString &device, qint32 baud)
{
    stop();
    m_live = std::make_unique<Live>(this);
    m_live->link.setSerial(device, baud);
    started();
}

void LiveSource::started()
{
    connect(&m_live->link, &KissLink::stateChanged, this,
            [this] { emit stateChanged(linkStateText(m_live->link)); });
    m_live->link.start();
    emit stateChanged(linkStateText(m_live->link));
}

bool LiveSource::stop()
{
    if (!m_live)
        return false;
    m_live->link.stop();
    m_live.reset();
    return true;
}

#else

struct LiveSource::Live
{
};

LiveSource::~LiveSource() = default;

bool LiveSource::hasLiveLink()
{
    return false;
}

void LiveSource::startTcp(const QString &host, quint16 port)
{
    Q_UNUSED(host);
    Q_UNUSED(port);
}

void LiveSource::startSerial(const QString &device, qint32 baud)
{
    Q_UNUSED(device);
    Q_UNUSED(baud);
}

void LiveSource::started() { }

bool LiveSource::stop()
{
    return false;
}

#endif
