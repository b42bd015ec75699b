// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationexports.h"

#include "frametablemodel.h"
#include "framewriters.h"
#include "journal.h"
#include "plotpanel.h"
#include "stationmissions.h"

#include <QAbstractProxyModel>
#include <QChartView>
#include <QDir>
#include <QSaveFile>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>

#include <memory>

StationExports::StationExports(FrameTableModel *model, QAbstractProxyModel *proxy,
                               QTableView *table, PlotPanel *plots, QStatusBar *status,
                               Dialogs dialogs)
    : m_model(model), m_proxy(proxy), m_table(table), m_plots(plots), m_status(status),
      m_dialogs(std::move(dialogs))
{
}

QList<int> StationExports::selectedRows() const
{
    QList<int> shown;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        shown.append(index.row());
    std::sort(shown.begin(), shown.end());
    QList<int> rows;
    for (int row : std::as_const(shown))
        rows.append(m_proxy->mapToSource(m_proxy->index(row, 0)).row());
    return rows;
}

QList<StoredFrame> StationExports::selectedFrames() const
{
    QList<StoredFrame> frames;
    for (int row : selectedRows())
        frames.append(m_model->frameAt(row));
    return frames;
}

bool StationExports::exportSelection(bool jsonLines)
{
    const QString title = jsonLines ? tr("Exporter en JSON lines") : tr("Exporter en CSV");
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        m_dialogs.showWarning(title, tr("Aucune trame sélectionnée."));
        return false;
    }
    const QString path = m_dialogs.askSaveFileName(
        title, jsonLines ? QStringLiteral("trames.jsonl") : QStringLiteral("trames.csv"),
        jsonLines ? tr("JSON lines (*.jsonl)") : tr("CSV (*.csv)"));
    if (path.isEmpty())
        return false;
    // Rows not held are read off the window's thread; the file is written once they are.
    auto written = std::make_shared<bool>(true);
    const bool now
        = m_model->readFrames(rows,
                              [this, title, path, jsonLines,
                               written](const QList<StoredFrame> &frames, const QString &error) {
                                  *written = error.isEmpty()
                                      ? writeFrames(title, path, jsonLines, frames)
                                      : failed(title, path, error);
                              });
    return !now || *written;
}

bool StationExports::failed(const QString &title, const QString &path, const QString &reason)
{
    m_dialogs.showWarning(title, tr("%1 n'a pas pu être écrit : %2").arg(path, reason));
    return false;
}

bool StationExports::writeFrames(const QString &title, const QString &path, bool jsonLines,
                                 const QList<StoredFrame> &frames)
{
    // A mission's frames are written with its own columns; a CSV has one header row, so
    // it holds one satellite's frames.
    const Mission::Mission *csvMission
        = frames.isEmpty() ? nullptr : StationMissions::missionOf(frames.first().raw.text);
    if (!jsonLines) {
        for (const StoredFrame &frame : frames) {
            if (StationMissions::missionOf(frame.raw.text) != csvMission) {
                m_dialogs.showWarning(title,
                                      tr("La sélection mêle plusieurs satellites : un CSV "
                                         "n'en contient qu'un. Exportez en JSON lines."));
                return false;
            }
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(title, path, file.errorString());
    std::unique_ptr<FrameWriter> writer;
    if (jsonLines)
        writer = std::make_unique<JsonlWriter>();
    else
        writer = std::make_unique<CsvWriter>(csvMission);
    OutputBuffer out(&file);
    writer->begin(out);
    QString input;
    qint64 index = 0;
    DecodedFrame decoded;
    for (const StoredFrame &frame : frames) {
        if (index == 0 || frame.input != input) {
            input = frame.input;
            writer->beginInput(input);
        }
        decodeFrame(frame.raw, decoded);
        const std::shared_ptr<const MissionFrame> mission = StationMissions::frameOf(decoded);
        writer->write(++index, decoded, mission.get(), out);
    }
    if (!out.flush() || !file.commit())
        return failed(title, path, out.hasError() ? out.errorString() : file.errorString());
    m_status->showMessage(tr("%n trame(s) exportée(s) dans %1", nullptr, int(frames.size()))
                              .arg(QDir::toNativeSeparators(path)),
                          10000);
    return true;
}

bool StationExports::saveSelectedJournal()
{
    const QString title = tr("Journal XML");
    const QModelIndex current = m_proxy->mapToSource(m_table->currentIndex());
    if (!current.isValid()) {
        m_dialogs.showWarning(title, tr("Aucune trame sélectionnée."));
        return false;
    }
    // A row not held is read off the window's thread, then asked where to save.
    auto saved = std::make_shared<bool>(true);
    const bool now = m_model->readFrames(
        {current.row()},
        [this, title, saved](const QList<StoredFrame> &frames, const QString &error) {
            if (!error.isEmpty()) {
                m_dialogs.showWarning(title,
                                      tr("Le journal n'a pas pu être écrit : %1").arg(error));
                *saved = false;
                return;
            }
            *saved = saveJournalOf(title, frames.constFirst());
        });
    return !now || *saved;
}

bool StationExports::saveJournalOf(const QString &title, const StoredFrame &frame)
{
    const DecodedFrame decoded = decodeFrame(frame.raw);
    // The journal's clock is the frame's reception, as a folder of journals has it; a frame
    // without one takes the clock's reading, as the window does.
    const QDateTime clock = frame.raw.hasReception
        ? QDateTime::fromMSecsSinceEpoch(frame.raw.receptionMs)
        : m_dialogs.clock();
    const QString path
        = m_dialogs.askSaveFileName(title, journalFileName(clock), tr("Journaux XML (*.xml)"));
    if (path.isEmpty())
        return false;
    QString reason;
    if (!saveJournal(path, journalText(decoded, clock), &reason)) {
        m_dialogs.showWarning(title,
                              tr("Le journal %1 n'a pas pu être écrit : %2").arg(path, reason));
        return false;
    }
    m_status->showMessage(tr("Journal enregistré : %1").arg(QDir::toNativeSeparators(path)), 10000);
    return true;
}

QString StationExports::chartBaseName(const QString &title, const QDateTime &clock)
{
    // Accents dropped and every run of other characters one dash: a name any file system
    // and shell take as it is.
    QString name;
    for (const QChar c : title.normalized(QString::NormalizationForm_D)) {
        if (c.isMark())
            continue;
        if (c.isLetterOrNumber() && c.unicode() < 0x80)
            name += c.toLower();
        else if (!name.isEmpty() && !name.endsWith(u'-'))
            name += u'-';
    }
    while (name.endsWith(u'-'))
        name.chop(1);
    if (name.isEmpty())
        name = tr("graphique");
    return name + u'-' + clock.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

bool StationExports::exportPlot(bool svg)
{
    const QString title
        = svg ? tr("Exporter le graphique en SVG") : tr("Exporter le graphique en PNG");
    const QString path
        = m_dialogs.askSaveFileName(title,
                                    chartBaseName(m_plots->currentChoice().title, m_dialogs.clock())
                                        + (svg ? QLatin1String(".svg") : QLatin1String(".png")),
                                    svg ? tr("Images SVG (*.svg)") : tr("Images PNG (*.png)"));
    if (path.isEmpty())
        return false;
    const QSize size = m_dialogs.askImageSize(title, m_plots->chartView()->size());
    if (!size.isValid())
        return false;
    // Painted a part at a time and written on a worker thread: the window answers
    // meanwhile, and says how it went when the file is written.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        m_plots, &PlotPanel::imageExported, m_plots,
        [this, connection, path, title](const QString &written, const QString &error) {
            if (written != path)
                return;
            QObject::disconnect(*connection);
            if (!error.isEmpty()) {
                m_dialogs.showWarning(title, tr("%1 n'a pas pu être écrit : %2").arg(path, error));
                return;
            }
            m_status->showMessage(
                tr("Graphique enregistré : %1").arg(QDir::toNativeSeparators(path)), 10000);
        });
    m_status->showMessage(tr("Export du graphique vers %1…").arg(QDir::toNativeSeparators(path)));
    m_plots->exportImage(path, size,
                         svg ? PlotPanel::ImageFormat::Svg : PlotPanel::ImageFormat::Png);
    return true;
}
