// SPDX-License-Identifier: GPL-3.0-or-later
// The frame table over a large store: which frame each row shows at the first, middle
// and last rows, sorted by several columns either way, rows read on a worker thread; and
// the filter bar's texts as the table shows stations, applied as typed; and the table's
// accessible side, which stands for the rows on screen only.
#include "archive.h"
#include "archivestore.h"
#include "filterbar.h"
#include "framefixtures.h"
#include "frameselection.h"
#include "frametablemodel.h"
#include "frameview.h"
#include "framewriters.h"
#include "journal.h"
#include "stationexports.h"
#include "stationwindow.h"

#include <QAccessible>
#include <QBuffer>
#include <QComboBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

constexpr qint64 baseMs = 1765700000000; // 2025-12-14T08:13:20Z
const char *const calls[] = {"F4ABC", "F5XYZ", "ON4AA", "DL1ZZ", "G0AAA", "F5ZQB"};
constexpr int callCount = 6;

// Frame i of the large store: one of six stations with SSIDs 0 to 15, two frames a
// second, each frame its own (a measurement word is i).
RawFrame largeFrame(int i)
{
    QByteArray ax25 = sampleAx25();
    ax25.replace(7, 7, ax25Address(calls[i % callCount], (i / callCount) % 16, true));
    ax25[128] = char(i & 0xff);
    ax25[129] = char((i >> 8) & 0xff);
    RawFrame raw;
    raw.text = windowText(ax25);
    raw.knownHex = true;
    raw.hasReception = true;
    raw.receptionMs = baseMs + qint64(i / 2) * 1000;
    return raw;
}

QString stationOf(int i)
{
    return QStringLiteral("ST%1").arg(i % 3);
}

// Frame i of the small store (as the station tests): three stations, SSIDs 0 to 2.
RawFrame smallFrame(int i)
{
    QByteArray ax25 = sampleAx25();
    const char *small[] = {"F4ABC", "F5XYZ", "ON4AA"};
    ax25.replace(7, 7, ax25Address(small[i % 3], i % 3, true));
    ax25[128] = char(0x10 + i);
    RawFrame raw;
    raw.text = windowText(ax25);
    raw.knownHex = true;
    raw.hasReception = true;
    raw.receptionMs = baseMs + qint64(i) * 60000;
    return raw;
}

class TestWindow : public StationWindow
{
public:
    using StationWindow::StationWindow;
    QStringList warnings;

protected:
    void showWarning(const QString &title, const QString &text) override
    {
        warnings << title + QStringLiteral(": ") + text;
    }
};

// Memory that counts as an archive does, on a worker thread, slowly.
class SlowCountStore : public MemoryFrameStore
{
public:
    std::optional<qint64> quickCount(const FrameFilter &) override { return std::nullopt; }
    PageJob pageJob(const FrameFilter &filter, const FrameOrder &order, qint64 offset, int limit,
                    bool withCount) override
    {
        PageJob job = MemoryFrameStore::pageJob(filter, order, offset, limit, withCount);
        return [job, ms = delayMs] {
            QThread::msleep(ms);
            return job();
        };
    }
    int delayMs = 0;
};

// Memory counted on a worker thread, as read up to reception id 5 without finding id 4.
class BoundStore : public SlowCountStore
{
public:
    PageJob pageJob(const FrameFilter &filter, const FrameOrder &order, qint64 offset, int limit,
                    bool withCount) override
    {
        PageJob job = SlowCountStore::pageJob(filter, order, offset, limit, withCount);
        return [job] {
            FramePage page = job();
            page.upToId = 5;
            page.missingIds = {4};
            return page;
        };
    }
};

// The archive, counting the page reads run on the window's thread.
class WindowReadsStore : public ArchiveFrameStore
{
public:
    PageJob pageJob(const FrameFilter &filter, const FrameOrder &order, qint64 offset, int limit,
                    bool withCount) override
    {
        PageJob job = ArchiveFrameStore::pageJob(filter, order, offset, limit, withCount);
        return [job, reads = windowReads] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++*reads;
            return job();
        };
    }
    std::shared_ptr<std::atomic<int>> windowReads = std::make_shared<std::atomic<int>>(0);
};

} // namespace

class TestFrameTable : public QObject
{
    Q_OBJECT

private:
    static constexpr int largeCount = 24000;
    QTemporaryDir m_dir;
    QString m_largeArchive;
    std::unique_ptr<MemoryFrameStore> m_largeMemory;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_dir.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
        // The large store, once: the archive through its batch import, and in memory.
        m_largeArchive = m_dir.filePath(QStringLiteral("large.sqlite"));
        Archive archive;
        QString error;
        QVERIFY2(archive.open(m_largeArchive, &error), qPrintable(error));
        m_largeMemory = std::make_unique<MemoryFrameStore>();
        for (int i = 0; i < largeCount; ++i) {
            archive.setStation(stationOf(i));
            QVERIFY(archive.add(largeFrame(i), QStringLiteral("large.kiss"), i + 1));
            StoredFrame frame {largeFrame(i), stationOf(i), QStringLiteral("large.kiss"), i + 1};
            m_largeMemory->append(frame, decodeFrame(frame.raw));
        }
        QVERIFY2(archive.commit(), qPrintable(archive.errorString()));
    }

    // Another writer's frame the watcher hands on while the table's first count is read,
    // and that read holds: one row, however long the count takes (past the second the
    // pages' reads are waited for).
    void committedDuringCount_data()
    {
        QTest::addColumn<int>("countMs");
        QTest::newRow("a quick count") << 50;
        QTest::newRow("a count longer than the wait for pages") << 1600;
    }
    void committedDuringCount()
    {
        QFETCH(int, countMs);
        SlowCountStore store;
        StoredFrame frame {largeFrame(1), QStringLiteral("ALPHA"), QStringLiteral("modem"), 1};
        store.append(frame);
        store.delayMs = countMs;
        FrameTableModel model;
        model.setStore(&store);
        QVERIFY(model.counting());
        model.framesCommitted({LiveFrame {frame, decodeFrame(frame.raw)}});
        QTRY_VERIFY_WITH_TIMEOUT(model.isIdle(), 10000);
        QTest::qWait(100);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.totalRows(), 1);
    }

    // Another writer's frame, handed on by the watcher after a read of the table: the
    // count holds it or not by its id, whatever rows are held. Oldest on top, its row is
    // the last one, never in the first page: shown once, and shown.
    void committedAtTheBoundary_data()
    {
        QTest::addColumn<bool>("beforeCount");
        QTest::newRow("committed before the count") << true;
        QTest::newRow("committed after the count, read with its page") << false;
    }
    void committedAtTheBoundary()
    {
        QFETCH(bool, beforeCount);
        constexpr int held = FrameTableModel::pageRows + 40;
        const QString path = m_dir.filePath(
            QStringLiteral("boundary-%1.sqlite").arg(beforeCount ? "before" : "after"));
        QString error;
        const auto commit = [&path](int first, int count) {
            Archive archive;
            QString error;
            if (!archive.open(path, &error))
                return QList<ArchivedFrame>();
            archive.setStation(QStringLiteral("ALPHA"));
            for (int i = first; i < first + count; ++i)
                archive.add(smallFrame(i), QStringLiteral("modem"), i + 1);
            if (!archive.commit())
                return QList<ArchivedFrame>();
            ArchiveQuery newest;
            return archive.newestPage(newest, std::nullopt, 1, &error);
        };
        QCOMPARE(commit(0, held).size(), 1);
        QList<ArchivedFrame> last = beforeCount ? commit(held, 1) : QList<ArchivedFrame>();
        ArchiveFrameStore store;
        QVERIFY2(store.open(path, &error), qPrintable(error));
        FrameTableModel model;
        model.sort(FrameTableModel::Time, Qt::AscendingOrder);
        model.setStore(&store);
        QTRY_VERIFY(model.isIdle() && model.totalRows() >= 0);
        if (!beforeCount) {
            last = commit(held, 1);
            // The last page read now, on its own: it holds the new frame.
            QCOMPARE(model.frameAt(held - 1).position, qint64(held));
            QVERIFY(model.holds(last.value(0).receptionId));
        }
        QCOMPARE(last.size(), 1);
        const ArchivedFrame &f = last.constFirst();
        const StoredFrame stored {f.raw, f.station, f.input, f.position, f.receptionId};
        model.framesCommitted({LiveFrame {stored, decodeFrame(stored.raw)}});
        QTRY_VERIFY(model.isIdle());
        QTest::qWait(50);
        QCOMPARE(model.totalRows(), qint64(held + 1));
        QCOMPARE(model.frameAt(held).position, qint64(held + 1));
        QCOMPARE(model.frameAt(held - 1).position, qint64(held));
    }

    // Frames handed on by the watcher against a count read up to id 5 that did not find
    // id 4 (another writer's commit under way, as PostgreSQL gives ids out first): the
    // ids it holds are not shown again, the one it missed and those past it are.
    void committedBelowTheBound_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::addColumn<int>("rows");
        QTest::newRow("an id the count holds") << qint64(2) << 3;
        QTest::newRow("the id it did not find") << qint64(4) << 4;
        QTest::newRow("an id past the bound") << qint64(6) << 4;
    }
    void committedBelowTheBound()
    {
        QFETCH(qint64, key);
        QFETCH(int, rows);
        BoundStore store;
        for (int i = 0; i < 3; ++i) {
            StoredFrame frame {largeFrame(i), QStringLiteral("ALPHA"), QStringLiteral("modem"),
                               i + 1};
            store.append(frame);
        }
        FrameTableModel model;
        model.setStore(&store);
        QTRY_VERIFY(model.isIdle() && model.totalRows() == 3);
        StoredFrame late {largeFrame(10), QStringLiteral("BRAVO"), QStringLiteral("modem"), 1};
        late.key = key;
        model.framesCommitted({LiveFrame {late, decodeFrame(late.raw)}});
        QTRY_VERIFY(model.isIdle());
        QCOMPARE(model.totalRows(), qint64(rows));
    }

    // The hearings of the frame selected come once the current row moved to one not read
    // yet: the row is read on a worker thread, not on the window's to compare it.
    void selectionReadsOffTheWindowThread()
    {
        WindowReadsStore store;
        QString error;
        QVERIFY2(store.open(m_largeArchive, &error), qPrintable(error));
        FrameTableModel model;
        QIdentityProxyModel proxy;
        proxy.setSourceModel(&model);
        QTableView table;
        table.setModel(&proxy);
        FrameView view;
        FrameSelection selection(&model, &proxy, &table, &view);
        selection.setStore(&store);
        model.setStore(&store);
        QTRY_COMPARE(model.totalRows(), qint64(largeCount));
        QTRY_VERIFY(model.isIdle() && model.isLoaded(0));
        table.setCurrentIndex(proxy.index(0, 0)); // its hearings read on a worker thread
        // Read, their result not handed on yet: it comes once the current row moved.
        storeReaders()->waitForDone();
        table.setCurrentIndex(proxy.index(largeCount - 1, 0));
        QTRY_VERIFY(model.isLoaded(largeCount - 1));
        QTRY_VERIFY(model.isIdle());
        QCOMPARE(store.windowReads->load(), 0);
    }

    // An export of rows the table does not hold reads them off the window's thread, and
    // writes what the rows show, in their order; the journal of such a row too.
    void exportsReadOffTheWindowThread()
    {
        WindowReadsStore store;
        QString error;
        QVERIFY2(store.open(m_largeArchive, &error), qPrintable(error));
        FrameTableModel model;
        QIdentityProxyModel proxy;
        proxy.setSourceModel(&model);
        QTableView table;
        table.setModel(&proxy);
        QStatusBar status;
        QStringList warnings;
        QStringList answers;
        StationExports::Dialogs dialogs;
        dialogs.askSaveFileName = [&answers](const QString &, const QString &, const QString &) {
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        dialogs.showWarning = [&warnings](const QString &title, const QString &text) {
            warnings << title + QStringLiteral(": ") + text;
        };
        dialogs.clock = [] {
            return QDateTime::fromMSecsSinceEpoch(baseMs);
        };
        StationExports exports(&model, &proxy, &table, nullptr, &status, dialogs);
        model.setStore(&store);
        QTRY_VERIFY(model.isIdle() && model.totalRows() == largeCount);
        table.setCurrentIndex(proxy.index(largeCount / 2, 0));
        const QList<int> rows {largeCount - 1, largeCount / 2, 3};
        for (int row : rows) {
            QVERIFY(!model.isLoaded(row) || row == 3);
            table.selectionModel()->select(proxy.index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        const QString csvPath = m_dir.filePath(QStringLiteral("rows.csv"));
        const QString journalPath = m_dir.filePath(QStringLiteral("row.xml"));
        answers << csvPath << journalPath;
        QVERIFY2(exports.exportSelection(false), qPrintable(warnings.join(u'\n')));
        QVERIFY(exports.saveSelectedJournal());
        QTRY_VERIFY(QFile::exists(csvPath) && QFile::exists(journalPath));
        QCOMPARE(store.windowReads->load(), 0);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));

        // What the rows hold, read here now.
        QByteArray csv;
        {
            QBuffer buffer(&csv);
            buffer.open(QIODevice::WriteOnly);
            OutputBuffer out(&buffer);
            CsvWriter writer;
            writer.begin(out);
            writer.beginInput(QStringLiteral("large.kiss"));
            int index = 0;
            for (int row : {3, largeCount / 2, largeCount - 1})
                writer.write(++index, decodeFrame(model.frameAt(row).raw), out);
            out.flush();
        }
        QFile csvFile(csvPath);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        QCOMPARE(csvFile.readAll(), csv);
        const StoredFrame current = model.frameAt(largeCount / 2);
        QFile journal(journalPath);
        QVERIFY(journal.open(QIODevice::ReadOnly));
        QCOMPARE(journal.readAll(),
                 journalText(decodeFrame(current.raw),
                             QDateTime::fromMSecsSinceEpoch(current.raw.receptionMs)));
    }

    // The accessible table (what an AT-SPI client lists) stands for the rows on screen,
    // and a few around them: a bounded number of cells, each the row it says, whatever
    // the table's size; the table still tells every row, and the cells follow a scroll.
    void accessibleRows()
    {
        QAccessible::setActive(true);
        const auto inactive = qScopeGuard([] { QAccessible::setActive(false); });
        StationOptions options;
        options.station = QStringLiteral("T");
        TestWindow w(options);
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.openArchive(m_largeArchive));
        QTRY_COMPARE(w.model()->totalRows(), qint64(largeCount));
        QTableView *table = w.table();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(table);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Table);
        QVERIFY(iface->tableInterface());
        QCOMPARE(iface->tableInterface()->rowCount(), largeCount);
        const int columns = table->model()->columnCount();
        const int onScreen
            = table->viewport()->height() / table->verticalHeader()->defaultSectionSize() + 2;
        const auto check = [&](int expectedLast) {
            const int children = iface->childCount();
            QVERIFY2(children > 0 && children <= (onScreen + 2 * 16) * columns,
                     qPrintable(QString::number(children)));
            int last = -1;
            for (int i = 0; i < children; ++i) {
                QAccessibleInterface *cell = iface->child(i);
                QVERIFY(cell && cell->tableCellInterface());
                const int row = cell->tableCellInterface()->rowIndex();
                const int column = cell->tableCellInterface()->columnIndex();
                QCOMPARE(cell->text(QAccessible::Name),
                         table->model()->index(row, column).data().toString());
                QCOMPARE(iface->indexOfChild(cell), i);
                last = std::max(last, row);
            }
            if (expectedLast >= 0)
                QCOMPARE(last, expectedLast);
        };
        check(-1);
        table->scrollToBottom();
        QApplication::processEvents();
        check(largeCount - 1);
        QVERIFY(iface->tableInterface()->cellAt(largeCount - 1, 0));
        QVERIFY(!iface->tableInterface()->cellAt(0, 0)); // scrolled away
    }

    void rowToFrame_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addColumn<int>("column");
        QTest::addColumn<Qt::SortOrder>("order");
        const QList<std::pair<const char *, int>> columns = {
            {"time", FrameTableModel::Time},
            {"station", FrameTableModel::Station},
            {"source", FrameTableModel::Source},
            {"TM time", FrameTableModel::TmTime},
        };
        for (const bool archive : {true, false}) {
            for (const auto &[name, column] : columns) {
                for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                    QTest::addRow("%s, %s, %s", archive ? "archive" : "memory", name,
                                  order == Qt::AscendingOrder ? "up" : "down")
                        << archive << column << order;
            }
        }
    }
    // The first, middle and last rows show the frames the column's order puts there,
    // each row's page read on a worker thread once the row is asked for.
    void rowToFrame()
    {
        QFETCH(bool, archive);
        QFETCH(int, column);
        QFETCH(Qt::SortOrder, order);
        ArchiveFrameStore archiveStore;
        FrameStore *store = m_largeMemory.get();
        if (archive) {
            QString error;
            QVERIFY2(archiveStore.open(m_largeArchive, &error), qPrintable(error));
            store = &archiveStore;
        }
        // The expected order, from what each frame was made of: equal values in the
        // order the frames came.
        QList<int> expected(largeCount);
        std::iota(expected.begin(), expected.end(), 0);
        const auto key = [column](int i) -> std::pair<QString, qint64> {
            switch (column) {
            case FrameTableModel::Station:
                return {stationOf(i), 0};
            case FrameTableModel::Source:
                return {QLatin1String(calls[i % callCount]), (i / callCount) % 16};
            case FrameTableModel::TmTime:
                return {QString(), 0}; // every frame has the sample's
            default:
                return {QString(), largeFrame(i).receptionMs};
            }
        };
        std::stable_sort(expected.begin(), expected.end(),
                         [&key](int a, int b) { return key(a) < key(b); });
        if (order == Qt::DescendingOrder)
            std::reverse(expected.begin(), expected.end());

        FrameTableModel model;
        model.setStore(store);
        model.sort(column, order);
        QTRY_COMPARE(model.totalRows(), qint64(largeCount));
        QCOMPARE(model.rowCount(), largeCount);
        for (const int row : {0, 1, largeCount / 2, largeCount - 2, largeCount - 1}) {
            const QModelIndex index = model.index(row, FrameTableModel::Source);
            index.data(); // asks for the row's page
            QTRY_VERIFY2(model.isLoaded(row), qPrintable(QString::number(row)));
            const int i = expected.at(row);
            QCOMPARE(model.frameAt(row).position, qint64(i + 1));
            QCOMPARE(index.data().toString(), decodeFrame(largeFrame(i)).source.label());
        }
        // Only the pages asked for were read.
        QVERIFY(!model.isLoaded(largeCount / 4));
        QVERIFY(model.keptRowCount() <= 5 * FrameTableModel::pageRows);
    }

    void filterTexts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("rows");
        for (const char *source : {"archive", "memory"}) {
            // Frame i comes from F4ABC (i = 0 mod 3), F5XYZ-1 or ON4AA-2, to NOCALL.
            QTest::addRow("%s: CALL-SSID as shown", source) << source << "F5XYZ-1" << 13;
            QTest::addRow("%s: lower case", source) << source << "f5xyz-1" << 13;
            QTest::addRow("%s: base call", source) << source << "F5XYZ" << 13;
            QTest::addRow("%s: prefix", source) << source << "F5X" << 13;
            QTest::addRow("%s: one letter", source) << source << "F" << 27;
            QTest::addRow("%s: SSID 0 as shown", source) << source << "F4ABC" << 14;
            QTest::addRow("%s: the destination", source) << source << "NOCALL" << 40;
            QTest::addRow("%s: another SSID", source) << source << "F5XYZ-2" << 0;
            QTest::addRow("%s: nobody", source) << source << "NOBODY" << 0;
        }
    }
    // Typed in the bar, a callsign applies once the typing pauses; an empty result says
    // what matched nothing, in the table's place.
    void filterTexts()
    {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(int, rows);
        TestWindow w {StationOptions()};
        if (source == QLatin1String("archive")) {
            const QString path = m_dir.filePath(QStringLiteral("small-%1.sqlite").arg(++m_serial));
            Archive archive;
            QString error;
            QVERIFY2(archive.open(path, &error), qPrintable(error));
            archive.setStation(QStringLiteral("F4TST"));
            for (int i = 0; i < 40; ++i)
                archive.add(smallFrame(i), QStringLiteral("pass.kiss"), i + 1);
            QVERIFY(archive.commit());
            archive.close();
            QVERIFY(w.openArchive(path));
        } else {
            for (int i = 0; i < 40; ++i)
                w.receiveFrame(smallFrame(i), QStringLiteral("localhost:8001"));
        }
        w.waitForPlot();
        QCOMPARE(w.model()->totalRows(), 40);
        auto *edit = w.findChild<QLineEdit *>(QStringLiteral("filterCallsign"));
        QVERIFY(edit);
        edit->setText(text);
        // Not at each key: once the typing pauses.
        QVERIFY(w.model()->filter().callsign.isEmpty());
        QTRY_COMPARE(w.model()->filter().callsign, text.toUpper());
        w.waitForPlot();
        QCOMPARE(w.model()->totalRows(), rows);
        for (int row = 0; row < rows; ++row) {
            const DecodedFrame d = decodeFrame(w.model()->frameAt(row).raw);
            const QString upper = text.toUpper();
            QVERIFY(d.source.label() == upper || d.source.callsignText().startsWith(upper)
                    || d.destination.callsignText().startsWith(upper));
        }
        QCOMPARE(w.emptyMessage()->isVisibleTo(&w), rows == 0);
        if (rows == 0)
            QVERIFY2(w.emptyMessage()->text().contains(text.toUpper()),
                     qPrintable(w.emptyMessage()->text()));
        QVERIFY2(w.warnings.isEmpty(), qPrintable(w.warnings.join(u'\n')));
    }

    // A status applies at once; a date that cannot be read is said in the bar, and the
    // table keeps the filter the bar showed last.
    void statusAndDates()
    {
        TestWindow w {StationOptions()};
        for (int i = 0; i < 40; ++i)
            w.receiveFrame(smallFrame(i), QStringLiteral("localhost:8001"));
        w.waitForPlot();
        auto *status = w.findChild<QComboBox *>(QStringLiteral("filterStatus"));
        QVERIFY(status);
        status->setCurrentIndex(status->findData(QStringLiteral("ok")));
        QCOMPARE(w.model()->filter().status, QStringLiteral("ok"));
        auto *since = w.findChild<QLineEdit *>(QStringLiteral("filterSince"));
        QVERIFY(since);
        since->setText(QStringLiteral("2025-13-45"));
        auto *problem = w.findChild<QLabel *>(QStringLiteral("filterProblem"));
        QVERIFY(problem);
        QTRY_VERIFY(problem->isVisibleTo(&w));
        QVERIFY(!w.model()->filter().sinceMs);
        since->setText(QStringLiteral("2025-12-14 08:33"));
        QTRY_VERIFY(w.model()->filter().sinceMs.has_value());
        QVERIFY(!problem->isVisibleTo(&w));
        w.waitForPlot();
        QCOMPARE(w.model()->totalRows(), 20); // from frame 20 on
        QVERIFY(w.warnings.isEmpty());
    }

private:
    int m_serial = 0;
};

QTEST_MAIN(TestFrameTable)
#include "tst_frametable.moc"
