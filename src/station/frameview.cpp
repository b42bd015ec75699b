// SPDX-License-Identifier: GPL-3.0-or-later
// The frame view's fields, report and bytes.
#include "frameview.h"

#include "frametablemodel.h"
#include "missionframeview.h"
#include "report.h"
#include "stationmissions.h"

#include <QDateTime>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

FrameView::FrameView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("reception"), tr("Réception (UTC)")},
        {QStringLiteral("station"), tr("Station")},
        {QStringLiteral("heardBy"), tr("Entendue par")},
        {QStringLiteral("source"), tr("Expéditeur")},
        {QStringLiteral("destination"), tr("Destinataire")},
        {QStringLiteral("path"), tr("Chemin")},
        {QStringLiteral("type"), tr("Type de trame")},
        {QStringLiteral("tm"), tr("Date TM (UTC)")},
        {QStringLiteral("status"), tr("État")},
        {QStringLiteral("bytes"), tr("Octets")},
    };
    for (const auto &f : fields) {
        // The caption is the value's buddy: a screen reader reads the value's own text
        // (the callsign, the time) and gives the caption as its label.
        auto *caption = new QLabel(f.second + u':', this);
        QLabel *value = addField(f.first);
        // Every station that heard the frame is read, however many: the line wraps, and
        // its height follows (a form in a tab gets no height for its width from Qt: the
        // lines past the first would be cut).
        if (f.first == QLatin1String("heardBy")) {
            value->setWordWrap(true);
            value->installEventFilter(this);
            m_heardBy = value;
        }
        caption->setBuddy(value);
        form->addRow(caption, value);
    }

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    auto *split = new QSplitter(Qt::Vertical, this);
    m_mission = new MissionFrameView(split);
    m_mission->hide();
    m_report = new QPlainTextEdit(split);
    m_report->setReadOnly(true);
    m_report->setFont(fixed);
    m_report->setObjectName(QStringLiteral("report"));
    m_report->setAccessibleName(tr("Rapport de l'expérience"));
    m_report->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Read only: Tab goes on to the next control.
    m_report->setTabChangesFocus(true);
    m_hex = new QPlainTextEdit(split);
    m_hex->setReadOnly(true);
    m_hex->setFont(fixed);
    m_hex->setObjectName(QStringLiteral("hex"));
    m_hex->setAccessibleName(tr("Octets de la trame en hexadécimal"));
    m_hex->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_hex->setTabChangesFocus(true);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 3);
    split->setStretchFactor(2, 1);
    layout->addWidget(split, 1);
}

bool FrameView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_heardBy && event->type() == QEvent::Resize)
        fitHeardBy();
    return QWidget::eventFilter(watched, event);
}

void FrameView::fitHeardBy()
{
    // A new height does not change the width: no second round.
    const int height = m_heardBy->heightForWidth(m_heardBy->width());
    if (height > 0 && height != m_heardBy->minimumHeight())
        m_heardBy->setMinimumHeight(height);
}

QLabel *FrameView::addField(const QString &name)
{
    auto *value = new QLabel(this);
    value->setObjectName(name);
    value->setTextFormat(Qt::PlainText);
    // Focusable, so that a keyboard and a screen reader reach each value.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_fields.append(value);
    return value;
}

QString FrameView::reportOf(const QByteArray &trame)
{
    return rapportExperience(trame).join(u'\n');
}

QString FrameView::hexOf(const QByteArray &frameText)
{
    QString out;
    for (qsizetype i = 0; i < frameText.size(); i += 32) {
        if (i)
            out += u'\n';
        out += QString::number(i / 2, 16).rightJustified(4, u'0');
        QString ascii;
        for (qsizetype j = i; j < i + 32; j += 2) {
            if (j >= frameText.size()) {
                out += QLatin1String("   "); // the last line's text column stays in line
                continue;
            }
            const QByteArrayView pair
                = QByteArrayView(frameText).sliced(j, qMin<qsizetype>(2, frameText.size() - j));
            out += u' ';
            out += QString::fromLatin1(pair);
            // A pair that is not a byte (a dump's stray text) shows as '.'.
            const int high = pair.size() == 2 ? hexDigitValue(pair[0]) : -1;
            const int low = pair.size() == 2 ? hexDigitValue(pair[1]) : -1;
            const int byte = high < 0 || low < 0 ? -1 : high << 4 | low;
            ascii += byte >= 0x20 && byte < 0x7f ? QChar(byte) : u'.';
        }
        out += QLatin1String("  |") + ascii + u'|';
    }
    return out;
}

void FrameView::showFrame(const StoredFrame &frame)
{
    const DecodedFrame d = decodeFrame(frame.raw);
    auto set = [this](const char *name, const QString &text) {
        for (QLabel *label : std::as_const(m_fields)) {
            if (label->objectName() == QLatin1String(name))
                label->setText(text);
        }
    };
    set("reception",
        frame.raw.hasReception ? FrameTableModel::timeText(frame.raw.receptionMs) : tr("inconnue"));
    set("station", frame.station);
    // Until the store says who else heard it.
    set("heardBy",
        hearingsText({FrameHearing {
            frame.station,
            frame.raw.hasReception ? std::optional<qint64>(frame.raw.receptionMs) : std::nullopt,
            1}}));
    fitHeardBy();
    set("source", d.source.label());
    set("destination", d.destination.label());
    set("path", d.pathText().isEmpty() ? tr("aucun") : d.pathText());
    set("type", frameTypeLetter(d.type));
    set("tm",
        d.tmTimestamp.present ? QDateTime::fromSecsSinceEpoch(d.tmTimestamp.seconds, Qt::UTC)
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                              : tr("absente"));
    const QStringList words = statusWords(d.status | frame.raw.flags);
    set("status", words.isEmpty() ? tr("ok") : words.join(u';'));
    set("bytes", QString::number(octetsTotal(d.trame)));
    m_report->setPlainText(reportOf(d.trame));
    m_hex->setPlainText(hexOf(frame.raw.text));
    // A mission's frame: its tree in the board's report's place.
    const std::shared_ptr<const MissionFrame> mission = StationMissions::frameOf(d);
    m_mission->showFrame(mission);
    m_mission->setVisible(bool(mission));
    m_report->setVisible(!mission);
    if (mission) {
        // The board's frame type, TM time and status words say nothing of another
        // satellite's frame: its mission and how its parse went instead.
        set("type", StationMissions::nameOf(mission->mission));
        set("tm", tr("sans objet"));
        set("status",
            mission->error.isEmpty()
                ? tr("ok")
                : QStringLiteral("parse-error: ") + QString::fromUtf8(mission->error));
    }
}

QString FrameView::hearingsText(const QList<FrameHearing> &hearings)
{
    QStringList parts;
    for (const FrameHearing &h : hearings) {
        parts.append(
            tr("%1 (%2, %n réception(s))", nullptr, int(h.receptions))
                .arg(h.station,
                     h.firstMs ? FrameTableModel::timeText(*h.firstMs) : tr("heure inconnue")));
    }
    return parts.join(QLatin1String(" ; "));
}

void FrameView::showHearings(const QList<FrameHearing> &hearings)
{
    if (hearings.isEmpty())
        return;
    for (QLabel *label : std::as_const(m_fields)) {
        if (label->objectName() == QLatin1String("heardBy")) {
            label->setText(hearingsText(hearings));
            fitHeardBy();
        }
    }
}

void FrameView::clear()
{
    for (QLabel *label : std::as_const(m_fields))
        label->clear();
    fitHeardBy();
    m_report->clear();
    m_hex->clear();
    m_mission->showFrame(nullptr);
    m_mission->hide();
    m_report->show();
}

QString FrameView::reportText() const
{
    return m_report->toPlainText();
}

QString FrameView::hexText() const
{
    return m_hex->toPlainText();
}

QString FrameView::field(const QString &name) const
{
    for (QLabel *label : m_fields) {
        if (label->objectName() == name)
            return label->text();
    }
    return QString();
}
