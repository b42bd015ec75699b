// SPDX-License-Identifier: GPL-3.0-or-later
// The station window fed by each source (a capture file, an archive, frames from a live
// link): the table, the frame view against the report, the plots against the decoded
// values, the filter, and the exports read back.
#include "archive.h"
#include "archivestore.h"
#include "framecollector.h"
#include "framefixtures.h"
#include "frametablemodel.h"
#include "frameview.h"
#include "framewriters.h"
#include "journal.h"
#include "plotpanel.h"
#include "report.h"
#include "stationexports.h"
#include "stationwindow.h"

#include <QAccessible>
#include <QBuffer>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineSeries>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace fixtures;

namespace {

constexpr qint64 baseMs = 1765700000000; // 2025-12-14T08:13:20Z
constexpr int frameCount = 40;

// Frame i: the sample frame from a source callsign of three, with the first temperature
// word changed so that every frame plots its own value, heard a minute after the one
// before.
QByteArray ax25Of(int i)
{
    QByteArray ax25 = sampleAx25();
    const char *calls[] = {"F4ABC", "F5XYZ", "ON4AA"};
    ax25.replace(7, 7, ax25Address(calls[i % 3], i % 3, true));
    // The first temperature word: frame text offset 262, frame byte 131, AX.25 byte 128.
    ax25[128] = char(0x10 + i);
    ax25[129] = char(0x02);
    return ax25;
}

RawFrame rawOf(int i)
{
    RawFrame raw;
    raw.text = windowText(ax25Of(i));
    raw.knownHex = true;
    raw.hasReception = true;
    raw.receptionMs = baseMs + qint64(i) * 60000;
    return raw;
}

QByteArray kissCapture()
{
    QByteArray bytes;
    for (int i = 0; i < frameCount; ++i)
        bytes += kissTime(baseMs + qint64(i) * 60000) + kissFrame(ax25Of(i));
    return bytes;
}

class TestWindow : public StationWindow
{
public:
    using StationWindow::StationWindow;

    QStringList answers; // file names, in the order they are asked
    QStringList suggested; // the names the save dialogs offered
    QStringList warnings;
    QDateTime clock; // invalid: the system's
    QSize imageSize {800, 500}; // an exported image's size; invalid: cancelled

protected:
    QString askSaveFileName(const QString &, const QString &name, const QString &) override
    {
        suggested << name;
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString askOpenFileName(const QString &, const QString &) override
    {
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QSize askImageSize(const QString &, const QSize &) override { return imageSize; }
    QDateTime readClock() const override
    {
        return clock.isValid() ? clock : StationWindow::readClock();
    }
    void showWarning(const QString &title, const QString &text) override
    {
        warnings << title + QStringLiteral(": ") + text;
    }
};

} // namespace

class TestStation : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A window showing the frames through the source named.
    std::unique_ptr<TestWindow> windowFor(const QString &source)
    {
        StationOptions options;
        options.station = QStringLiteral("F4TST");
        if (source == QLatin1String("live-archive"))
            options.archive = m_dir.filePath(QStringLiteral("live-%1.sqlite").arg(++m_serial));
        auto w = std::make_unique<TestWindow>(options);
        if (source == QLatin1String("capture")) {
            const QString path = m_dir.filePath(QStringLiteral("pass.kiss"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(kissCapture()) < 0)
                return nullptr;
            file.close();
            w->openCapture(path, true);
        } else if (source == QLatin1String("archive")) {
            const QString path
                = m_dir.filePath(QStringLiteral("archive-%1.sqlite").arg(++m_serial));
            Archive archive;
            QString error;
            if (!archive.open(path, &error))
                qWarning() << error;
            archive.setStation(QStringLiteral("F4TST"));
            for (int i = 0; i < frameCount; ++i)
                archive.add(rawOf(i), QStringLiteral("pass.kiss"), i + 1);
            archive.commit();
            archive.close();
            w->openArchive(path);
        } else if (source == QLatin1String("kiss-tcp")) {
            // A modem on loopback that sends the capture once the station connects.
            m_server = std::make_unique<QTcpServer>();
            if (!m_server->listen(QHostAddress::LocalHost))
                return nullptr;
            w->startTcp(QStringLiteral("127.0.0.1"), m_server->serverPort());
            if (!m_server->waitForNewConnection(5000))
                return nullptr;
            QTcpSocket *modem = m_server->nextPendingConnection();
            modem->write(kissCapture());
            modem->flush();
            QElapsedTimer timer;
            timer.start();
            while (w->model()->totalRows() < frameCount && timer.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } else {
            // Frames as a live link hands them on, into memory or the station's archive.
            for (int i = 0; i < frameCount; ++i)
                w->receiveFrame(rawOf(i), QStringLiteral("localhost:8001"));
        }
        w->waitForPlot();
        return w;
    }
    int m_serial = 0;
    std::unique_ptr<QTcpServer> m_server;

    static void sources()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("capture file") << QStringLiteral("capture");
        QTest::newRow("archive") << QStringLiteral("archive");
        QTest::newRow("live, in memory") << QStringLiteral("live");
        QTest::newRow("live, into the archive") << QStringLiteral("live-archive");
        QTest::newRow("KISS TCP modem on loopback") << QStringLiteral("kiss-tcp");
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        // The windows' settings stay in the test's folder.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }

    void table_data() { sources(); }
    // Every frame, newest on top, with its decoded fields; the view shows the report.
    void table()
    {
        QFETCH(QString, source);
        auto w = windowFor(source);
        QVERIFY(w);
        QVERIFY2(w->warnings.isEmpty(), qPrintable(w->warnings.join(u'\n')));
        FrameTableModel *model = w->model();
        QCOMPARE(model->totalRows(), frameCount);
        QCOMPARE(model->rowCount(), frameCount);
        for (int row = 0; row < frameCount; ++row) {
            const int i = frameCount - 1 - row;
            const DecodedFrame d = decodeFrame(rawOf(i));
            QCOMPARE(model->index(row, FrameTableModel::Time).data().toString(),
                     FrameTableModel::timeText(baseMs + qint64(i) * 60000));
            QCOMPARE(model->index(row, FrameTableModel::Source).data().toString(),
                     d.source.label());
            QCOMPARE(model->index(row, FrameTableModel::Station).data().toString(),
                     QStringLiteral("F4TST"));
            QCOMPARE(model->index(row, FrameTableModel::Status).data().toString(),
                     QStringLiteral("ok"));
        }

        // The frame view of a row: the report exactly, and its bytes.
        const int row = 7, i = frameCount - 1 - row;
        w->table()->setCurrentIndex(w->proxy()->index(row, 0));
        const DecodedFrame d = decodeFrame(rawOf(i));
        QCOMPARE(w->frameView()->reportText(), rapportExperience(d.trame).join(u'\n'));
        QCOMPARE(w->frameView()->reportText().count(u'\n'), 45);
        // Each line: offset, up to sixteen bytes, their text between bars.
        QByteArray hex;
        QByteArray ascii;
        for (const QString &line : w->frameView()->hexText().split(u'\n')) {
            const qsizetype bar = line.indexOf(QLatin1String("  |"));
            QVERIFY2(bar == 4 + 16 * 3 && line.endsWith(u'|'), qPrintable(line));
            hex += line.mid(4, bar - 4).remove(u' ').toLatin1();
            ascii += line.mid(bar + 3, line.size() - bar - 4).toLatin1();
        }
        QCOMPARE(hex, rawOf(i).text);
        const QByteArray bytes = QByteArray::fromHex(rawOf(i).text);
        QCOMPARE(ascii.size(), bytes.size());
        for (qsizetype k = 0; k < bytes.size(); ++k)
            QCOMPARE(ascii.at(k),
                     quint8(bytes.at(k)) >= 0x20 && quint8(bytes.at(k)) < 0x7f ? bytes.at(k) : '.');
        QCOMPARE(w->frameView()->field(QStringLiteral("source")), d.source.label());
    }

    // A screen reader reads each value of the frame view by its own text, the caption
    // being its label: "Source" would tell nothing of the frame.
    void frameViewAccessible()
    {
        auto w = windowFor(QStringLiteral("capture"));
        QVERIFY(w);
        RawFrame pathFrame = rawOf(1);
        pathFrame.text = windowText(withPath(
            ax25Of(1), {ax25Address("RELAY", 0, false, true), ax25Address("WIDE2", 1, true)}));
        StoredFrame frame {pathFrame, QStringLiteral("F4TST"), QStringLiteral("x"), 1};
        w->frameView()->showFrame(frame);
        const DecodedFrame d = decodeFrame(pathFrame);
        const QList<QPair<QString, QString>> expected = {
            {QStringLiteral("source"), d.source.label()},
            {QStringLiteral("destination"), d.destination.label()},
            {QStringLiteral("path"), QStringLiteral("RELAY*,WIDE2-1")},
            {QStringLiteral("station"), QStringLiteral("F4TST")},
        };
        for (const auto &[name, text] : expected) {
            auto *value = w->frameView()->findChild<QLabel *>(name);
            QVERIFY2(value, qPrintable(name));
            QCOMPARE(value->text(), text);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(value);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), text);
            // The caption names it, as its buddy.
            const auto captions = w->frameView()->findChildren<QLabel *>();
            QVERIFY(std::any_of(captions.cbegin(), captions.cend(),
                                [value](const QLabel *c) { return c->buddy() == value; }));
        }
        // The status bar's values and the link state too.
        QList<QLabel *> values = w->statusBar()->findChildren<QLabel *>();
        values << w->findChild<QLabel *>(QStringLiteral("connectionState"));
        for (QLabel *value : std::as_const(values)) {
            QVERIFY(value);
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(value);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), value->text());
        }
    }

    void plots_data() { sources(); }
    // The temperature chart holds each frame's decoded value at its reception time.
    void plots()
    {
        QFETCH(QString, source);
        auto w = windowFor(source);
        QVERIFY(w);
        PlotPanel *plots = w->plotPanel();
        QCOMPARE(plots->choice(), 0);
        const QList<QLineSeries *> series = plots->lineSeries();
        QCOMPARE(series.size(), 2);
        // Live points are drawn within a tenth of a second.
        QTRY_COMPARE(series.at(0)->points().size(), frameCount);
        const QList<QPointF> points = series.at(0)->points();
        for (int i = 0; i < frameCount; ++i) {
            const DecodedFrame d = decodeFrame(rawOf(i));
            QCOMPARE(qint64(points.at(i).x()), baseMs + qint64(i) * 60000);
            QCOMPARE(points.at(i).y(), d.measurements.temperatures[0]);
        }
        // Another chart: an experiment's voltages, one series per voltage word.
        plots->setChoice(4);
        w->waitForPlot();
        QCOMPARE(plots->lineSeries().size(), 8);
        const DecodedFrame d = decodeFrame(rawOf(0));
        QCOMPARE(plots->lineSeries().at(0)->points().size(), frameCount);
        QCOMPARE(plots->lineSeries().at(0)->points().at(0).y(),
                 columnValue(d, plots->currentChoice().columns.at(0)));
    }

    // Live frames land on top and in the plot as they come.
    void liveAppend()
    {
        auto w = windowFor(QStringLiteral("live"));
        RawFrame later = rawOf(5);
        later.receptionMs = baseMs + qint64(frameCount) * 60000;
        w->receiveFrame(later, QStringLiteral("localhost:8001"));
        // Shown within a tenth of a second, with the frames of the same tenth.
        QTRY_COMPARE(w->model()->rowCount(), frameCount + 1);
        QCOMPARE(w->model()->index(0, FrameTableModel::Time).data().toString(),
                 FrameTableModel::timeText(later.receptionMs));
        QCOMPARE(w->framesReceived(), frameCount + 1);
        QCOMPARE(w->plotPanel()->data().times.size(), frameCount + 1);
        QCOMPARE(w->plotPanel()->data().times.last(), later.receptionMs);
    }

    // The link's state shows while connected, and goes with the link.
    void connectionState()
    {
        auto w = windowFor(QStringLiteral("kiss-tcp"));
        QVERIFY(w);
        // The link's state in the window's language, with where it goes.
        QVERIFY2(w->connectionText().startsWith(QStringLiteral("Connecté à "))
                     && w->connectionText().contains(QString::number(m_server->serverPort())),
                 qPrintable(w->connectionText()));
        QCOMPARE(w->framesReceived(), frameCount);
        w->stopLink();
        QCOMPARE(w->connectionText(), QStringLiteral("Non connecté"));
    }

    // The source used last is opened again at the next start.
    void lastSourceRemembered()
    {
        auto w = windowFor(QStringLiteral("capture"));
        QCOMPARE(w->model()->totalRows(), frameCount);
        TestWindow again {StationOptions()};
        QCOMPARE(again.model()->totalRows(), 0);
        again.restoreLastSource();
        QTRY_COMPARE(again.model()->totalRows(), frameCount);
    }

    void archiveKeepsLiveFrames_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("lock"); // another writer holding the archive: when it lets go
        QTest::newRow("a few frames") << 3 << QString();
        QTest::newRow("a burst, closed at once") << 3000 << QString();
        QTest::newRow("archive locked a while") << 50 << QStringLiteral("before close");
        QTest::newRow("archive locked at close") << 50 << QStringLiteral("after close");
        QTest::newRow("archive locked at start") << 50 << QStringLiteral("at start");
    }
    // Live frames are written on the archive's thread: all of them are there when the
    // station starts again, closed however soon; a write that fails is shown in the status
    // bar, never in a box, and the frames are written once the archive lets them in, by
    // the next run (from the spool) when it is still locked at close.
    void archiveKeepsLiveFrames()
    {
        QFETCH(int, frames);
        QFETCH(QString, lock);
        const QString path = m_dir.filePath(QStringLiteral("kept-%1.sqlite").arg(++m_serial));
        StationOptions options;
        options.archive = path;
        options.station = QStringLiteral("F4TST");
        options.busyTimeoutMs = 50;
        const auto frameAt = [](int i) {
            RawFrame raw = rawOf(i % frameCount);
            raw.receptionMs = baseMs + qint64(i) * 1000;
            return raw;
        };
        const auto archived = [&path] {
            Archive archive;
            QString error;
            return archive.open(path, &error, Archive::Access::ReadOnly)
                ? archive.count(ArchiveQuery(), &error)
                : -1;
        };
        const QString locker = QStringLiteral("locker-%1").arg(m_serial);
        if (lock == QLatin1String("at start")) {
            Archive made;
            QString error;
            QVERIFY2(made.open(path, &error), qPrintable(error));
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
            const auto hold = [&] {
                db.setDatabaseName(path);
                return db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
            };
            if (lock == QLatin1String("at start"))
                QVERIFY(hold());
            TestWindow w(options);
            if (!lock.isEmpty() && lock != QLatin1String("at start"))
                QVERIFY(hold());
            for (int i = 0; i < frames; ++i)
                w.receiveFrame(frameAt(i), QStringLiteral("localhost:8001"));
            w.showIncoming();
            // The window has every frame, on top, written or not (once the count read on
            // a worker thread is in).
            QTRY_COMPARE(w.model()->totalRows(), frames);
            QCOMPARE(w.model()->frameAt(0).raw.receptionMs, frameAt(frames - 1).receptionMs);
            if (!lock.isEmpty()) {
                QTRY_VERIFY2(
                    w.statusBar()->currentMessage().startsWith(QStringLiteral("Archive : ")),
                    qPrintable(w.statusBar()->currentMessage()));
                QVERIFY2(w.statusBar()->currentMessage().contains(QStringLiteral("locked")),
                         qPrintable(w.statusBar()->currentMessage()));
                if (lock != QLatin1String("after close"))
                    QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
                if (lock == QLatin1String("at start"))
                    QTRY_COMPARE(archived(), frames);
            }
            w.close();
            QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(u'\n')));
            if (lock == QLatin1String("after close"))
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
            db.close();
        }
        QSqlDatabase::removeDatabase(locker);
        if (lock == QLatin1String("after close")) {
            // Kept in the spool: the next start writes them.
            TestWindow forward(options);
            QTRY_COMPARE(archived(), frames);
        }
        QCOMPARE(archived(), frames);
        options.station.clear();
        TestWindow again(options);
        QTRY_COMPARE(again.model()->totalRows(), frames);
        if (frames > 0)
            QCOMPARE(again.model()->frameAt(0).raw.receptionMs, frameAt(frames - 1).receptionMs);
    }

    void liveWindow_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addColumn<Qt::SortOrder>("order");
        QTest::newRow("memory, newest on top") << false << Qt::DescendingOrder;
        QTest::newRow("archive, newest on top") << true << Qt::DescendingOrder;
        QTest::newRow("memory, oldest on top") << false << Qt::AscendingOrder;
        QTest::newRow("archive, oldest on top") << true << Qt::AscendingOrder;
    }
    // While live frames come, the table stands for every one of them; only some pages
    // stay in memory, the others are read again, in order, when shown.
    void liveWindow()
    {
        QFETCH(bool, archive);
        QFETCH(Qt::SortOrder, order);
        StationOptions options;
        if (archive)
            options.archive = m_dir.filePath(QStringLiteral("window-%1.sqlite").arg(++m_serial));
        TestWindow w(options);
        w.table()->sortByColumn(FrameTableModel::Time, order);
        const int frames = FrameTableModel::keptRows + 3 * FrameTableModel::pageRows;
        for (int i = 0; i < frames; ++i) {
            RawFrame raw = rawOf(i % frameCount);
            raw.receptionMs = baseMs + qint64(i) * 1000;
            w.receiveFrame(raw, QStringLiteral("localhost:8001"));
            if (i % 100 == 0)
                w.showIncoming();
        }
        w.waitForPlot();
        FrameTableModel *model = w.model();
        QTRY_COMPARE(model->totalRows(), frames);
        QCOMPARE(model->rowCount(), frames);
        QVERIFY2(model->keptRowCount() <= FrameTableModel::keptRows + FrameTableModel::pageRows,
                 qPrintable(QString::number(model->keptRowCount())));
        for (int row = 0; row < frames; ++row) {
            const int i = order == Qt::DescendingOrder ? frames - 1 - row : row;
            QCOMPARE(model->frameAt(row).raw.receptionMs, baseMs + qint64(i) * 1000);
        }
    }

    void filter_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<qint64>("since"); // -1: none
        QTest::addColumn<qint64>("until");
        QTest::addColumn<int>("rows");
        for (const char *s : {"capture", "archive"}) {
            const QString source = QLatin1String(s);
            QTest::addRow("%s: callsign", s)
                << source << "F5XYZ" << qint64(-1) << qint64(-1) << frameCount / 3;
            QTest::addRow("%s: time range", s)
                << source << QString() << baseMs + 10 * 60000 << baseMs + 19 * 60000 << 10;
            QTest::addRow("%s: both", s) << source << "F4ABC" << baseMs << baseMs + 5 * 60000 << 2;
            QTest::addRow("%s: nothing", s) << source << "NOBODY" << qint64(-1) << qint64(-1) << 0;
        }
    }
    void filter()
    {
        QFETCH(QString, source);
        QFETCH(QString, callsign);
        QFETCH(qint64, since);
        QFETCH(qint64, until);
        QFETCH(int, rows);
        auto w = windowFor(source);
        FrameFilter f;
        f.callsign = callsign;
        if (since >= 0)
            f.sinceMs = since;
        if (until >= 0)
            f.untilMs = until;
        w->setFilter(f);
        w->waitForPlot();
        QCOMPARE(w->model()->totalRows(), rows);
        QCOMPARE(w->model()->rowCount(), rows);
        for (int row = 0; row < rows; ++row) {
            const StoredFrame &frame = w->model()->frameAt(row);
            QVERIFY(f.matches(frame));
        }
        QCOMPARE(w->plotPanel()->data().times.size(), rows);
    }

    void paging_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::newRow("memory") << false;
        QTest::newRow("archive") << true;
    }
    // The table stands for every frame at once; the rows shown are read a page at a time
    // on a worker thread: every frame once, newest first, across frames heard at the same
    // time and frames without a time.
    void paging()
    {
        QFETCH(bool, archive);
        std::unique_ptr<FrameStore> store;
        // Three frames a minute (two stations at once), the last 100 untimed.
        const int frames = 1000;
        const auto frameOf = [](int i) {
            RawFrame raw = rawOf(i % frameCount);
            raw.hasReception = i < 900;
            raw.receptionMs = raw.hasReception ? baseMs + qint64(i / 3) * 60000 : 0;
            return raw;
        };
        if (archive) {
            const QString path = m_dir.filePath(QStringLiteral("paging.sqlite"));
            QFile::remove(path);
            Archive a;
            QString error;
            QVERIFY2(a.open(path, &error), qPrintable(error));
            for (int i = 0; i < frames; ++i) {
                a.setStation(i % 2 ? QStringLiteral("F4TST") : QStringLiteral("F5TST"));
                QVERIFY(a.add(frameOf(i), QStringLiteral("p"), i + 1));
            }
            QVERIFY(a.commit());
            auto s = std::make_unique<ArchiveFrameStore>();
            QVERIFY2(s->open(path, &error), qPrintable(error));
            store = std::move(s);
        } else {
            store = std::make_unique<MemoryFrameStore>();
            for (int i = 0; i < frames; ++i) {
                StoredFrame frame {frameOf(i), QString(), QStringLiteral("p"), i + 1};
                QVERIFY(store->append(frame, decodeFrame(frame.raw)));
            }
        }
        FrameTableModel model;
        model.setStore(store.get());
        QTRY_COMPARE(model.totalRows(), frames);
        QCOMPARE(model.rowCount(), frames);
        // A row far down: a placeholder, then its page, read on a worker thread.
        const QModelIndex far = model.index(frames - 10, FrameTableModel::Time);
        if (!model.isLoaded(far.row())) {
            QCOMPARE(far.data().toString(), QStringLiteral("…"));
            QCOMPARE(far.data(FrameTableModel::LoadedRole).toBool(), false);
        }
        QTRY_VERIFY(model.isLoaded(far.row()));
        // Newest first: timed by time, then arrival (later first); the untimed last.
        for (int row = 0; row < frames; ++row) {
            const int i = row < 900 ? 899 - row : 999 - (row - 900);
            QCOMPARE(model.frameAt(row).position, qint64(i + 1));
        }

        // Oldest first: the store's order reversed, over every frame, not the rows read.
        model.sort(FrameTableModel::Time, Qt::AscendingOrder);
        QCOMPARE(model.totalRows(), frames);
        QCOMPARE(model.rowCount(), frames);
        for (int row = 0; row < frames; ++row) {
            const int back = frames - 1 - row;
            const int i = back < 900 ? 899 - back : 999 - (back - 900);
            QCOMPARE(model.frameAt(row).position, qint64(i + 1));
        }
    }

    // A click on any header sorts the whole store by that column.
    void sortFromHeader()
    {
        auto w = windowFor(QStringLiteral("archive"));
        QHeaderView *header = w->table()->horizontalHeader();
        QCOMPARE(header->sortIndicatorSection(), int(FrameTableModel::Time));
        w->table()->sortByColumn(FrameTableModel::Time, Qt::AscendingOrder);
        QCOMPARE(w->model()->frameAt(0).raw.receptionMs, baseMs);
        QCOMPARE(w->model()->rowCount(), frameCount);
        w->table()->sortByColumn(FrameTableModel::Source, Qt::DescendingOrder);
        QCOMPARE(header->sortIndicatorSection(), int(FrameTableModel::Source));
        QCOMPARE(w->model()->sortColumn(), int(FrameTableModel::Source));
        QCOMPARE(w->model()->rowCount(), frameCount);
        // ON4AA-2 first, the latest of them first; F4ABC last.
        QCOMPARE(w->model()->frameAt(0).raw.receptionMs, baseMs + 38 * 60000);
        QCOMPARE(w->model()->index(frameCount - 1, FrameTableModel::Source).data().toString(),
                 QStringLiteral("F4ABC"));
        QVERIFY(!header->model()
                     ->headerData(FrameTableModel::Station, Qt::Horizontal, Qt::ToolTipRole)
                     .toString()
                     .isEmpty());
    }

    void exports_data() { sources(); }
    // The selection in CSV and JSON lines, and the journal of the current frame, as the
    // writers give them.
    void exports()
    {
        QFETCH(QString, source);
        auto w = windowFor(source);
        w->table()->selectRow(2);
        w->table()->selectionModel()->select(
            w->proxy()->index(5, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QList<StoredFrame> frames = w->exports().selectedFrames();
        QCOMPARE(frames.size(), 2);

        // The expected bytes, through the writers.
        QByteArray csv, jsonl;
        {
            QBuffer b1(&csv), b2(&jsonl);
            b1.open(QIODevice::WriteOnly);
            b2.open(QIODevice::WriteOnly);
            OutputBuffer o1(&b1), o2(&b2);
            CsvWriter cw;
            JsonlWriter jw;
            cw.begin(o1);
            cw.beginInput(frames.at(0).input);
            jw.beginInput(frames.at(0).input);
            for (int k = 0; k < frames.size(); ++k) {
                cw.write(k + 1, decodeFrame(frames.at(k).raw), o1);
                jw.write(k + 1, decodeFrame(frames.at(k).raw), o2);
            }
            o1.flush();
            o2.flush();
        }

        const QString csvPath = m_dir.filePath(QStringLiteral("sel-%1.csv").arg(++m_serial));
        w->answers << csvPath;
        QVERIFY(w->exports().exportSelection(false));
        QFile csvFile(csvPath);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QByteArray csvRead = csvFile.readAll();
        QCOMPARE(csvRead, csv);
        QList<QByteArrayList> records;
        QVERIFY(parseCsv(csvRead, &records));
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(0), CsvWriter::columns());
        QCOMPARE(records.at(1).last(), frames.at(0).raw.text);

        const QString jsonPath = m_dir.filePath(QStringLiteral("sel-%1.jsonl").arg(++m_serial));
        w->answers << jsonPath;
        QVERIFY(w->exports().exportSelection(true));
        QFile jsonFile(jsonPath);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        const QByteArray jsonRead = jsonFile.readAll();
        QCOMPARE(jsonRead, jsonl);
        const QList<QByteArray> lines = jsonRead.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        for (const QByteArray &line : lines) {
            QJsonParseError error;
            QJsonDocument::fromJson(line, &error);
            QCOMPARE(error.error, QJsonParseError::NoError);
        }

        // The journal of the current frame, with its reception as the clock.
        w->table()->setCurrentIndex(w->proxy()->index(3, 0));
        const StoredFrame current = w->model()->frameAt(3);
        const QString journalPath = m_dir.filePath(QStringLiteral("j-%1.xml").arg(++m_serial));
        w->answers << journalPath;
        QVERIFY(w->exports().saveSelectedJournal());
        QFile journal(journalPath);
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCOMPARE(journal.readAll(),
                 journalText(decodeFrame(current.raw),
                             QDateTime::fromMSecsSinceEpoch(current.raw.receptionMs)));
        QVERIFY2(w->warnings.isEmpty(), qPrintable(w->warnings.join(u'\n')));
    }

    void exportFailures_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("select");
        QTest::newRow("csv, no selection") << "csv" << false;
        QTest::newRow("csv, folder missing") << "csv" << true;
        QTest::newRow("jsonl, folder missing") << "jsonl" << true;
        QTest::newRow("journal, no selection") << "journal" << false;
        QTest::newRow("journal, folder missing") << "journal" << true;
        QTest::newRow("png, folder missing") << "png" << true;
        QTest::newRow("svg, folder missing") << "svg" << true;
    }
    // Every failure is a warning, and no file is left.
    void exportFailures()
    {
        QFETCH(QString, what);
        QFETCH(bool, select);
        auto w = windowFor(QStringLiteral("live"));
        if (select) {
            w->table()->setCurrentIndex(w->proxy()->index(0, 0));
            w->table()->selectRow(0);
        }
        const QString path = m_dir.filePath(QStringLiteral("missing/out.") + what);
        w->answers << path;
        bool ok = true;
        if (what == QLatin1String("csv"))
            ok = w->exports().exportSelection(false);
        else if (what == QLatin1String("jsonl"))
            ok = w->exports().exportSelection(true);
        else if (what == QLatin1String("journal"))
            ok = w->exports().saveSelectedJournal();
        else
            ok = !w->exports().exportPlot(what == QLatin1String("svg")); // found out once written
        QVERIFY(!ok);
        QTRY_COMPARE(w->warnings.size(), 1);
        QVERIFY(!QFile::exists(path));
    }

    // The plot is written as a PNG and as an SVG document.
    void plotImages()
    {
        auto w = windowFor(QStringLiteral("live"));
        w->resize(1000, 700);
        const QString png = m_dir.filePath(QStringLiteral("plot.png"));
        const QString svg = m_dir.filePath(QStringLiteral("plot.svg"));
        w->answers << png << svg;
        QVERIFY(w->exports().exportPlot(false));
        QVERIFY(w->exports().exportPlot(true));
        QTRY_VERIFY(!w->plotPanel()->isExporting());
        QVERIFY(w->warnings.isEmpty());
        QImage image;
        QVERIFY(image.load(png));
        QVERIFY(!image.isNull());
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<svg"));
        QVERIFY(text.contains("</svg>"));
    }

    // The name an exported chart is offered under says which chart and when, in letters
    // any file system takes.
    void chartFileName_data()
    {
        QTest::addColumn<int>("choice"); // -1: the fields picked
        QTest::addColumn<bool>("svg");
        QTest::addColumn<QString>("name");
        QTest::newRow("temperatures, PNG")
            << 0 << false << QStringLiteral("temperatures-20251214-081320.png");
        QTest::newRow("currents, SVG")
            << 1 << true << QStringLiteral("lm124-experience-1-courants-20251214-081320.svg");
        QTest::newRow("fields picked")
            << -1 << false << QStringLiteral("champs-choisis-20251214-081320.png");
    }
    void chartFileName()
    {
        QFETCH(int, choice);
        QFETCH(bool, svg);
        QFETCH(QString, name);
        auto w = windowFor(QStringLiteral("live"));
        // Local time an hour ahead of UTC: the name is in UTC, as the station's times are.
        w->clock = QDateTime(QDate(2025, 12, 14), QTime(9, 13, 20), QTimeZone(3600));
        w->plotPanel()->setChoice(choice < 0 ? w->plotPanel()->pickedChoice() : choice);
        QVERIFY(!w->exports().exportPlot(svg)); // no file chosen: nothing written
        QCOMPARE(w->suggested, QStringList {name});
    }
};

QTEST_MAIN(TestStation)
#include "tst_station.moc"
