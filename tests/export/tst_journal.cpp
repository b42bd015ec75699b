// SPDX-License-Identifier: GPL-3.0-or-later
// The XML journal: tree, values, names, well-formedness and the atomic save.
#include "filesizelimit.h"
#include "framelayout.h"
#include "frametext.h"
#include "journal.h"
#include "sampledump.h"
#include "xmlelements.h"

#include <QtTest>

namespace {

// 2012-01-12 21:30:00 local time (Central European winter time in the tests).
const QDateTime journalClock(QDate(2012, 1, 12), QTime(21, 30, 0));

// The sample dump cleaned to bare hexadecimal text, two digits per byte. The tests overwrite
// digits in their own copy, so an offset such as 38 in them means byte 19.
QByteArray sampleFrame()
{
    return nettoieTrame(QByteArray(sampleDump));
}

} // namespace

// Most tests follow one path: a frame text goes through decodeTrame() and journalText(), and
// parseXml() turns the result into a flat list in document order. Elements are then picked by
// position: 0 is the root, 1 callfrom, 3 timestamp, 4 datafilename, 7 Expediteur, 8 to 10 the
// empty ones. An element added to the journal shifts these positions and the count of 26. The save
// tests hand text to saveJournal() in a temporary folder and look at what the folder holds
// afterwards.
class tst_Journal : public QObject
{
    Q_OBJECT

private slots:
    void sampleTree_data();
    void sampleTree();
    void fileNames_data();
    void fileNames();
    void alwaysComplete_data();
    void alwaysComplete();
    void callsignsKeepPadding();
    void serialisation();
    void fixedText();
    void escapedAsQtDom_data();
    void escapedAsQtDom();
    void save();
    void saveReplaces();
    void saveFailsOnDirectory();
    void timestampNeverWraps_data();
    void timestampNeverWraps();
    void saveFailsWhole_data();
    void saveFailsWhole();
    void saveNeverFollowsLink();
};

void tst_Journal::sampleTree_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<QString>("text");

    // Plain C strings keep the table below readable. The name labels the row, since paths such as
    // meravok/CarteExperience/Mesure occur several times. The attribute list only refers to its
    // pairs, which is enough because the rows are converted within this function.
    struct Row
    {
        const char *name;
        const char *path;
        std::initializer_list<std::pair<const char *, const char *>> attributes;
        const char *text;
    };
    // One row per element, in document order; the order matters, since the position becomes the
    // index. The numbers have six significant digits: 716 * 5 / 1024 = 3.49609375 is expected as
    // 3.49609, and 12 * 5 / 1024 = 0.05859375 as 0.0585938.
    const Row rows[] = {
        {"meravok", "meravok", {{"typetrame", "A"}, {"date", "1797241287"}}, ""},
        {"callfrom", "meravok/callfrom", {}, "N0CALL"},
        {"callto", "meravok/callto", {}, "NOCALL"},
        {"timestamp", "meravok/timestamp", {}, "1326400200"},
        {"datafilename", "meravok/datafilename", {}, "meravok-12-01-12-21-30-00.bin"},
        {"AX25", "meravok/AX25", {}, ""},
        {"Destinataire", "meravok/AX25/Destinataire", {{"callsign", "NOCALL"}, {"SSID", "0"}}, ""},
        {"Expediteur", "meravok/AX25/Expediteur", {{"callsign", "N0CALL"}, {"SSID", "1"}}, ""},
        {"Control", "meravok/AX25/Control", {}, ""},
        {"PID", "meravok/AX25/PID", {}, ""},
        {"FCS", "meravok/AX25/FCS", {}, ""},
        {"CarteExperience", "meravok/CarteExperience", {}, ""},
        {"Temperature 1",
         "meravok/CarteExperience/Temperature",
         {{"capteur", "1"}, {"valeur", "22.25"}, {"moyenne", "22"}, {"ecartype", "0.25"}},
         ""},
        {"Temperature 2",
         "meravok/CarteExperience/Temperature",
         {{"capteur", "2"}, {"valeur", "24.5"}, {"moyenne", "24.25"}, {"ecartype", "0.5"}},
         ""},
        {"Mesure LM124 1",
         "meravok/CarteExperience/Mesure",
         {{"composant", "LM124"}, {"experience", "1"}},
         ""},
        {"Courant LM124 1",
         "meravok/CarteExperience/Mesure/Courant",
         {{"iccp", "0.000816127"},
          {"iccm", "0.000745408"},
          {"iinp", "1.11514e-07"},
          {"iinm", "1.0962e-07"}},
         ""},
        {"Tension LM124 1",
         "meravok/CarteExperience/Mesure/Tension",
         {{"vsh1", "3.49609"},
          {"vsh2", "3.50098"},
          {"vsh3", "3.49121"},
          {"vsh4", "3.50586"},
          {"vsl1", "0.200195"},
          {"vsl2", "0.195313"},
          {"vsl3", "0.205078"},
          {"vsl4", "0.19043"}},
         ""},
        {"Mesure LM124 2",
         "meravok/CarteExperience/Mesure",
         {{"composant", "LM124"}, {"experience", "2"}},
         ""},
        {"Courant LM124 2",
         "meravok/CarteExperience/Mesure/Courant",
         {{"iccp", "0.000811477"},
          {"iccm", "0.000749737"},
          {"iinp", "1.11352e-07"},
          {"iinm", "1.0897e-07"}},
         ""},
        {"Tension LM124 2",
         "meravok/CarteExperience/Mesure/Tension",
         {{"vsh1", "3.47656"},
          {"vsh2", "3.48633"},
          {"vsh3", "3.48145"},
          {"vsh4", "3.47168"},
          {"vsl1", "0.209961"},
          {"vsl2", "0.200195"},
          {"vsl3", "0.195313"},
          {"vsl4", "0.205078"}},
         ""},
        {"Mesure LM139 1",
         "meravok/CarteExperience/Mesure",
         {{"composant", "LM139"}, {"experience", "1"}},
         ""},
        {"Courant LM139 1",
         "meravok/CarteExperience/Mesure/Courant",
         {{"iccp", "0.000602214"},
          {"iccm", "0.000557541"},
          {"iinp", "1.02041e-07"},
          {"iinm", "9.98757e-08"}},
         ""},
        {"Tension LM139 1",
         "meravok/CarteExperience/Mesure/Tension",
         {{"vsh1", "4.49707"},
          {"vsh2", "4.49219"},
          {"vsh3", "4.50195"},
          {"vsh4", "4.50684"},
          {"vsl1", "0.0585938"},
          {"vsl2", "0.0634766"},
          {"vsl3", "0.0537109"},
          {"vsl4", "0.0585938"}},
         ""},
        {"Mesure LM139 2",
         "meravok/CarteExperience/Mesure",
         {{"composant", "LM139"}, {"experience", "2"}},
         ""},
        {"Courant LM139 2",
         "meravok/CarteExperience/Mesure/Courant",
         {{"iccp", "0.000608026"},
          {"iccm", "0.000553212"},
          {"iinp", "1.01825e-07"},
          {"iinm", "1.04206e-07"}},
         ""},
        {"Tension LM139 2",
         "meravok/CarteExperience/Mesure/Tension",
         {{"vsh1", "4.48242"},
          {"vsh2", "4.49707"},
          {"vsh3", "4.47754"},
          {"vsh4", "4.49219"},
          {"vsl1", "0.0683594"},
          {"vsl2", "0.0585938"},
          {"vsl3", "0.0634766"},
          {"vsl4", "0.0537109"}},
         ""},
    };
    // Counts along with the table, so a row put in at the wrong place is compared with the wrong
    // element and fails.
    int index = 0;
    for (const Row &r : rows) {
        QVariantMap attributes;
        for (const auto &[name, value] : r.attributes)
            attributes.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        QTest::newRow(r.name) << index++ << QString::fromLatin1(r.path) << attributes
                              << QString::fromLatin1(r.text);
    }
}

void tst_Journal::sampleTree()
{
    QFETCH(int, index);
    QFETCH(QString, path);
    QFETCH(QVariantMap, attributes);
    QFETCH(QString, text);

    const QList<XmlElement> elements
        = parseXml(journalText(decodeTrame(sampleFrame()), journalClock));
    // Checked before at(index), which must not be called with an index outside the list.
    QCOMPARE(elements.size(), 26);
    const XmlElement &e = elements.at(index);
    QCOMPARE(e.path, path);
    // Copied into the type of the test column, so that one comparison covers names, values and
    // count: a missing or an extra attribute fails as well.
    QVariantMap read;
    for (auto it = e.attributes.cbegin(); it != e.attributes.cend(); ++it)
        read.insert(it.key(), it.value());
    QCOMPARE(read, attributes);
    QCOMPARE(e.text, text);
}

void tst_Journal::fileNames_data()
{
    QTest::addColumn<QDateTime>("reading");
    QTest::addColumn<QString>("fileName");

    // 5 January 2012 gives 05-01-12: day, month and a two-digit year, then the time of day.
    QTest::newRow("evening") << QDateTime(QDate(2012, 1, 5), QTime(18, 30, 0))
                             << "meravok-05-01-12-18-30-00.xml";
    // Each part is filled up to two digits, so names keep the same length.
    QTest::newRow("one digit everywhere")
        << QDateTime(QDate(2026, 3, 4), QTime(1, 2, 3)) << "meravok-04-03-26-01-02-03.xml";
    QTest::newRow("end of year") << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59))
                                 << "meravok-31-12-99-23-59-59.xml";
}

void tst_Journal::fileNames()
{
    QFETCH(QDateTime, reading);
    QFETCH(QString, fileName);

    // The name and the journal's content have to agree on the same clock, which the next lines
    // check.
    QCOMPARE(journalFileName(reading), fileName);
    // An empty frame is enough here, as these two elements depend on the clock alone.
    const QList<XmlElement> elements = parseXml(journalText(decodeTrame(QByteArray()), reading));
    // chopped(4) takes off ".xml": meravok-05-01-12-18-30-00.xml becomes
    // meravok-05-01-12-18-30-00.bin.
    QCOMPARE(elements.at(4).text, fileName.chopped(4) + ".bin");
    QCOMPARE(elements.at(3).text, QString::number(reading.toSecsSinceEpoch()));
}

void tst_Journal::alwaysComplete_data()
{
    QTest::addColumn<QByteArray>("trame");
    QTest::addColumn<QString>("typetrame");
    QTest::addColumn<QString>("callfrom");
    QTest::addColumn<QString>("ssid");

    const QByteArray sample = sampleFrame();
    // With no bytes at all, each of the six callsign characters and the SSID becomes a question
    // mark, and the type is Erreur.
    QTest::newRow("empty dump") << QByteArray() << "Erreur"
                                << "??????"
                                << "?";
    // 30 digits are 15 bytes. The source address starts at digit 20, so five of its characters are
    // there, and the sixth and the SSID become question marks.
    QTest::newRow("short frame") << sample.left(30) << "Erreur"
                                 << "N0CAL?"
                                 << "?";
    // Address bytes 00 and 02 shift to the characters of code 0 and 1.
    QByteArray controls = sample;
    // Seven bytes: six for the callsign and one for the SSID. XML 1.0 has no way to write
    // characters 0 and 1, not even escaped, so question marks have to stand in for them.
    controls.replace(20, 14, "00020002000200");
    QTest::newRow("address bytes 00 and 02") << controls << "A"
                                             << "??????"
                                             << "?";
    QByteArray typeB = sample;
    // Digits 38 and 39 are the type byte. The sample's value gives A and 0F gives B; the row below
    // uses 12, which is neither and gives Erreur while the addresses stay readable.
    typeB.replace(38, 2, "0F");
    QTest::newRow("type 0F") << typeB << "B"
                             << "N0CALL"
                             << "1";
    QByteArray bad = sample;
    bad.replace(38, 2, "12");
    QTest::newRow("bad type byte") << bad << "Erreur"
                                   << "N0CALL"
                                   << "1";
}

void tst_Journal::alwaysComplete()
{
    QFETCH(QByteArray, trame);
    QFETCH(QString, typetrame);
    QFETCH(QString, callfrom);
    QFETCH(QString, ssid);

    const QList<XmlElement> elements = parseXml(journalText(decodeTrame(trame), journalClock));
    QCOMPARE(elements.size(), 26);
    // Counted over the whole tree, so that an attribute dropped for a damaged frame is noticed
    // wherever it is.
    int attributes = 0;
    for (const XmlElement &e : elements)
        attributes += e.attributes.size();
    // Root, Destinataire and Expediteur have 2 each, the two Temperature elements 4 each, and the
    // four measurements 2 + 4 + 8 each: 6 + 8 + 56 = 70.
    QCOMPARE(attributes, 70);
    QCOMPARE(elements.at(0).attributes.value("typetrame"), typetrame);
    QCOMPARE(elements.at(1).text, callfrom);
    // The source callsign stands in two places, as the text of callfrom and as an attribute of
    // Expediteur, and both have to show the same characters.
    QCOMPARE(elements.at(7).attributes.value("callsign"), callfrom);
    QCOMPARE(elements.at(7).attributes.value("SSID"), ssid);
    for (int i : {8, 9, 10}) { // Control, PID, FCS
        QVERIFY(elements.at(i).attributes.isEmpty());
        QVERIFY(elements.at(i).text.isEmpty());
    }
}

void tst_Journal::callsignsKeepPadding()
{
    QByteArray trame = sampleFrame();
    // Each byte is a character shifted left by one bit: a8 is 54, the T, and 40 is 20, the space.
    // The last byte, 63, gives the SSID 1.
    trame.replace(20, 14, "a88aa6a8404063"); // TEST, padded with two spaces
    const QList<XmlElement> elements = parseXml(journalText(decodeTrame(trame), journalClock));
    // The two spaces belong to the value and have to survive both as element text and as an
    // attribute.
    QCOMPARE(elements.at(1).text, QStringLiteral("TEST  "));
    QCOMPARE(elements.at(7).attributes.value("callsign"), QStringLiteral("TEST  "));
}

void tst_Journal::serialisation()
{
    const QByteArray text = journalText(decodeTrame(sampleFrame()), journalClock);
    // No declaration, no document type: the root start tag comes first; one space per level.
    QVERIFY(text.startsWith("<meravok "));
    QVERIFY(text.contains("\n <callfrom>N0CALL</callfrom>\n"));
    QVERIFY(text.contains("\n  <Control/>\n"));
    QVERIFY(text.contains("\n   <Courant "));
    // The cast matters: where char is signed, a byte from 0x80 up is negative and would pass the
    // comparison without it.
    for (char c : text)
        QVERIFY(uchar(c) < 0x80);
}

void tst_Journal::fixedText()
{
    // Attributes in a fixed order: the same frame and clock give the same bytes in every
    // run, whatever Qt's per-process hash seed.
    const QByteArray expected = R"(<meravok typetrame="A" date="1797241287">
 <callfrom>N0CALL</callfrom>
 <callto>NOCALL</callto>
 <timestamp>1326400200</timestamp>
 <datafilename>meravok-12-01-12-21-30-00.bin</datafilename>
 <AX25>
  <Destinataire callsign="NOCALL" SSID="0"/>
  <Expediteur callsign="N0CALL" SSID="1"/>
  <Control/>
  <PID/>
  <FCS/>
 </AX25>
 <CarteExperience>
  <Temperature capteur="1" valeur="22.25" moyenne="22" ecartype="0.25"/>
  <Temperature capteur="2" valeur="24.5" moyenne="24.25" ecartype="0.5"/>
)";
    const QByteArray text = journalText(decodeTrame(sampleFrame()), journalClock);
    // Just the beginning is compared byte for byte, up to the temperatures; the measured values
    // are left to sampleTree(), and the two checks below cover the start of a measurement and the
    // end of the text.
    QCOMPARE(text.left(expected.size()), expected);
    QVERIFY(text.contains("\n  <Mesure composant=\"LM124\" experience=\"1\">\n   <Courant iccp="));
    QVERIFY(text.endsWith("\n </CarteExperience>\n</meravok>\n"));
}

void tst_Journal::escapedAsQtDom_data()
{
    QTest::addColumn<QByteArray>("callsign");

    // Source address characters, each sent as its byte shifted left by one bit.
    QTest::newRow("plain") << QByteArray("N0CALL");
    // Exactly six characters, so the row fills the callsign with the five that XML can escape and
    // one plain letter.
    QTest::newRow("markup") << QByteArray("<&>\"'A");
    // XML does not allow this sequence in element text as it stands, so the > has to be escaped
    // there.
    QTest::newRow("]]> in text") << QByteArray("A]]>B ");
    // A parser turns a raw CR into a line feed, and raw line ends and tabs in an attribute into
    // spaces, so the characters survive reading only when they are written as references.
    QTest::newRow("line ends and tab") << QByteArray("A\rB\nC\t");
    QTest::newRow("controls") << QByteArray("\x01\x1f\x7f  A");
}

void tst_Journal::escapedAsQtDom()
{
    QFETCH(QByteArray, callsign);

    QByteArray trame = sampleFrame();
    QByteArray bytes;
    // Short callsigns are filled up to the six characters of the address field. Characters below
    // 0x80 still fit in a byte after the shift: N, 4e, becomes 9c.
    for (char c : callsign.leftJustified(6, ' '))
        bytes.append(char(c << 1));
    // Six bytes are twelve digits; the SSID byte that follows keeps its value from the sample.
    trame.replace(FrameLayout::source.offset, 12, bytes.toHex());
    const QByteArray text = journalText(decodeTrame(trame), journalClock);

    // Qt's DOM reads the text and writes it back the same, attribute order aside.
    QDomDocument doc;
    // Reading has to succeed first, which shows that the text is well-formed whatever the callsign
    // holds.
    QVERIFY(doc.setContent(text));
    // Brings the attributes of each line into alphabetical order, because Qt's DOM does not keep
    // the order in which they were written. Applied to both texts, it leaves differences in
    // escaping, indentation or structure visible.
    const auto sortedAttributes = [](const QByteArray &xml) {
        QByteArrayList lines = xml.split('\n');
        // A leading space, a name and a quoted value. The value ends at the next double quote,
        // which works because a quote inside it is escaped.
        static const QRegularExpression attribute(
            QStringLiteral(" [A-Za-z][A-Za-z0-9]*=\"[^\"]*\""));
        for (QByteArray &line : lines) {
            QStringList found;
            auto it = attribute.globalMatch(QString::fromUtf8(line));
            while (it.hasNext())
                found << it.next().captured();
            // Lines without attributes, such as closing tags, stay as they are.
            if (found.isEmpty())
                continue;
            // Cuts the attributes out, sorts them and puts them back right after the element name.
            // The line <Expediteur callsign="N0CALL" SSID="1"/> becomes <Expediteur/> and then
            // <Expediteur SSID="1" callsign="N0CALL"/>, as capitals sort before small letters.
            QString rest = QString::fromUtf8(line);
            for (const QString &a : found)
                rest.remove(a);
            found.sort();
            const qsizetype name = rest.indexOf(u'<') + 1;
            qsizetype end = name;
            while (end < rest.size() && rest.at(end).isLetterOrNumber())
                ++end;
            line = (rest.left(end) + found.join(QString()) + rest.mid(end)).toUtf8();
        }
        return lines.join('\n');
    };
    // The DOM is written with an indent of 1, the journal's one space per level; another indent
    // would make each nested line differ.
    QCOMPARE(sortedAttributes(text), sortedAttributes(doc.toByteArray(1)));
}

void tst_Journal::save()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(journalFileName(journalClock));
    const QByteArray text = journalText(decodeTrame(sampleFrame()), journalClock);
    QString reason;
    QVERIFY(saveJournal(path, text, &reason));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);
    // The journal is the one file in the folder: a temporary file left by the save would be listed
    // as well.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList(journalFileName(journalClock)));
}

void tst_Journal::saveReplaces()
{
    // Two saves under one name (two presses in the same second): the second one stays.
    QTemporaryDir dir;
    const QString path = dir.filePath(journalFileName(journalClock));
    // The first text is the longer one on purpose: if the second were written over it in place
    // without cutting the file, the end of the first would remain. Both calls also show that the
    // reason pointer may be null.
    QVERIFY(saveJournal(path, "first, much longer than the second\n", nullptr));
    QVERIFY(saveJournal(path, "second\n", nullptr));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second\n"));
}

void tst_Journal::saveFailsOnDirectory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(journalFileName(journalClock));
    // A directory at the journal's own name cannot be replaced by a file, so the save has to fail
    // at that name.
    QVERIFY(QDir().mkdir(path));
    QString reason;
    QVERIFY(!saveJournal(path, "x", &reason));
    QVERIFY(!reason.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
    // The directory is still the one entry, so the failed save has taken its own file away again.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList(journalFileName(journalClock)));
}

// The clock's seconds as the window wrote them in 32 bits, and whole beyond that range.
void tst_Journal::timestampNeverWraps_data()
{
    QTest::addColumn<QDateTime>("clock");
    QTest::addColumn<QString>("timestamp");

    // Builds the clock in UTC, so the expected seconds do not depend on the time zone of the
    // machine.
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
    };
    QTest::newRow("1970") << utc(1970, 1, 1, 0, 0, 0) << "0";
    QTest::newRow("last 32-bit second") << utc(2106, 2, 7, 6, 28, 15) << "4294967295";
    // 2^32 seconds: kept in 32 bits this would start again at 0.
    QTest::newRow("first second past 32 bits") << utc(2106, 2, 7, 6, 28, 16) << "4294967296";
    QTest::newRow("2200") << utc(2200, 1, 1, 0, 0, 0) << "7258118400";
    // Seconds before 1970 are negative; as an unsigned 32-bit number, -1 would read 4294967295,
    // the same as the row for 2106.
    QTest::newRow("last second of 1969") << utc(1969, 12, 31, 23, 59, 59) << "-1";
    QTest::newRow("1900") << utc(1900, 1, 1, 0, 0, 0) << "-2208988800";
}

void tst_Journal::timestampNeverWraps()
{
    QFETCH(QDateTime, clock);
    QFETCH(QString, timestamp);

    // Passed in local time, as the journal's clock is elsewhere; the conversion keeps the instant,
    // so the seconds stay the same.
    const QList<XmlElement> elements
        = parseXml(journalText(decodeTrame(sampleFrame()), clock.toLocalTime()));
    // Confirms that position 3 is the timestamp before its text is compared.
    QCOMPARE(elements.at(3).path, QStringLiteral("meravok/timestamp"));
    QCOMPARE(elements.at(3).text, timestamp);
}

// A full disk: the save fails and says why; an earlier journal stays as it was and
// nothing else is left in the folder.
void tst_Journal::saveFailsWhole_data()
{
    // An empty array means that no file has the name before the save. The earlier journal is far
    // shorter than its limit, so it is the new text that does not fit.
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<qint64>("limit");

    QTest::newRow("new name, limit below the journal") << QByteArray() << qint64(1000);
    QTest::newRow("earlier journal, limit below the journal")
        << QByteArray("<earlier/>\n") << qint64(1000);
    QTest::newRow("no room at all") << QByteArray() << qint64(0);
}

void tst_Journal::saveFailsWhole()
{
    QFETCH(QByteArray, earlier);
    QFETCH(qint64, limit);

    QTemporaryDir dir;
    const QString name = journalFileName(journalClock);
    const QString path = dir.filePath(name);
    // The earlier journal is written and closed before the limit is set.
    if (!earlier.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    const QByteArray text = journalText(decodeTrame(sampleFrame()), journalClock);
    // The case makes sense only if the journal is larger than the limit; if it ever became
    // shorter, this line would tell, not a puzzling successful save.
    QVERIFY(text.size() > limit);
    QString reason;
    bool saved;
    {
        // The limit object is destroyed at the end of this block, so the checks do not run under
        // it.
        FileSizeLimit full {rlim_t(limit)};
        QVERIFY(full.isActive());
        saved = saveJournal(path, text, &reason);
    }
    QVERIFY(!saved);
    // The reason is the system's own text for a file that is too large, with nothing added to it.
    QCOMPARE(reason, QString::fromLocal8Bit(strerror(EFBIG)));
    // Hidden files are included, so a cut temporary file would be found even under a name with a
    // leading dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             earlier.isEmpty() ? QStringList() : QStringList(name));
    QFile file(path);
    // The old content has to be whole, not just present: a save that opened the file for writing
    // first would have emptied it before it failed.
    if (!earlier.isEmpty()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
    }
}

void tst_Journal::saveNeverFollowsLink()
{
    // A link at the name is replaced by the journal; the file it points to is untouched.
    QTemporaryDir dir;
    // The file the link points to; a save that simply opened the journal's name for writing would
    // go through the link and overwrite it.
    const QString target = dir.filePath("elsewhere.txt");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    const QString path = dir.filePath(journalFileName(journalClock));
    QVERIFY(QFile::link(target, path));
    QVERIFY(saveJournal(path, "<journal/>\n", nullptr));
    // The name now belongs to a regular file, so the link itself was replaced.
    QVERIFY(!QFileInfo(path).isSymLink());
    QFile journal(path);
    QVERIFY(journal.open(QIODevice::ReadOnly));
    QCOMPARE(journal.readAll(), QByteArray("<journal/>\n"));
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me\n"));
}

// Runs the tests without an application object, so code that needs QCoreApplication or an event
// loop cannot be tested here as it stands. The moc file is included because the Q_OBJECT class is
// defined in this source file.
QTEST_APPLESS_MAIN(tst_Journal)
#include "tst_journal.moc"
