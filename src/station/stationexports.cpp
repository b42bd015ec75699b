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

QList<StoredFrame> StationExports::selectedFrames() const
{
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QList<StoredFrame> frames;
    for (int row : rows)
        frames.append(m_model->frameAt(m_proxy->mapToSource(m_proxy->index(row, 0)).row()));
    return frames;
}

bool StationExports::exportSelection(bool jsonLines)
{
    const QString title = jsonLines ? tr("Exporter en JSON lines") : tr("Exporter en CSV");
    const QList<StoredFrame> frames = selectedFrames();
    if (frames.isEmpty()) {
        m_dialogs.showWarning(title, tr("Aucune trame sélectionnée."));
        return false;
    }
    // A mission's frames are written with its own columns; a CSV has one header row, so
    // it holds one satellite's frames.
    const Mission::Mission *csvMission = StationMissions::missionOf(frames.first().raw.text);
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
    const QString path = m_dialogs.askSaveFileName(
        title, jsonLines ? QStringLiteral("trames.jsonl") : QStringLiteral("trames.csv"),
        jsonLines ? tr("JSON lines (*.jsonl)") : tr("CSV (*.csv)"));
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_dialogs.showWarning(title,
                              tr("%1 n'a pas pu être écrit : %2").arg(path, file.errorString()));
        return false;
    }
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
    if (!out.flush() || !file.commit()) {
        const QString reason = out.hasError() ? out.errorString() : file.errorString();
        m_dialogs.showWarning(title, tr("%1 n'a pas pu être écrit : %2").arg(path, reason));
        return false;
    }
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
    const StoredFrame frame = m_model->frameAt(current.row());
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

bool StationExports::exportPlot(bool svg)
{
    const QString title
        = svg ? tr("Exporter le graphique en SVG") : tr("Exporter le graphique en PNG");
    const QString path = m_dialogs.askSaveFileName(
        title, tr("graphique") + (svg ? QLatin1String(".svg") : QLatin1String(".png")),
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
