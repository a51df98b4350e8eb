// The line diff: its rows for the cases that shape them, the same rows as the plain full-table
// walk on a large random corpus, the cell cap, files far larger than any page, and the texts
// composed from some of a diff's hunks.

#include "services/line_diff/line_diff.h"

#include <QRandomGenerator>
#include <QTest>

#include <vector>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace QTest {
template<> char* toString(const DiffLine& line)
{
    return qstrdup(line.toString().toUtf8().constData());
}
} // namespace QTest

namespace {

/// The diff the straightforward way: the whole (n+1) × (m+1) table of suffix LCS lengths, then
/// the walk from the top left. Nothing trimmed, nothing packed.
QList<DiffLine> fullTableWalk(const QString& before, const QString& after)
{
    const QStringList a = before.isEmpty() ? QStringList() : before.split(u'\n');
    const QStringList b = after.isEmpty() ? QStringList() : after.split(u'\n');
    const qsizetype n = a.size(), m = b.size();
    std::vector<int> table(size_t((n + 1) * (m + 1)), 0);
    const auto L = [&](qsizetype i, qsizetype j) -> int& { return table[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            L(i, j) = a[i] == b[j] ? L(i + 1, j + 1) + 1 : std::max(L(i + 1, j), L(i, j + 1));
    }
    QList<DiffLine> lines;
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (a[i] == b[j]) {
            lines.append({ DiffKind::unchanged, b[j], int(j + 1) });
            ++i, ++j;
        } else if (L(i + 1, j) < L(i, j + 1)) {
            lines.append({ DiffKind::added, b[j], int(j + 1) });
            ++j;
        } else {
            lines.append({ DiffKind::removed, a[i], std::nullopt });
            ++i;
        }
    }
    for (; i < n; ++i)
        lines.append({ DiffKind::removed, a[i], std::nullopt });
    for (; j < m; ++j)
        lines.append({ DiffKind::added, b[j], int(j + 1) });
    return lines;
}

/// Every old line removed, then every new line added.
QList<DiffLine> replacedWhole(const QString& before, const QString& after)
{
    QList<DiffLine> lines;
    if (!before.isEmpty()) {
        for (const QString& line : before.split(u'\n'))
            lines.append({ DiffKind::removed, line, std::nullopt });
    }
    if (!after.isEmpty()) {
        const QStringList b = after.split(u'\n');
        for (qsizetype j = 0; j < b.size(); ++j)
            lines.append({ DiffKind::added, b[j], int(j + 1) });
    }
    return lines;
}

QStringList textForms(const QList<DiffLine>& lines)
{
    QStringList forms;
    for (const DiffLine& line : lines)
        forms << line.toString();
    return forms;
}

/// Pairs of texts with many repeated lines, so ties and equal lines far apart are common.
class Corpus {
public:
    explicit Corpus(quint32 seed)
        : m_random(seed)
    { }

    /// A random pair: two unrelated texts over a tiny set of lines, a text and a partly
    /// shuffled copy, or a text and an edited copy of it. Sizes, line sets, edit counts and
    /// final line breaks vary.
    std::pair<QString, QString> next()
    {
        const int shape = m_random.bounded(4);
        if (shape == 0) {
            const int kinds = 1 + m_random.bounded(6);
            return { join(lines(m_random.bounded(200), kinds)), join(lines(m_random.bounded(200), kinds)) };
        }
        if (shape == 1) {
            // The same lines, partly shuffled: nothing in the line counts hints at the edits.
            const QStringList base = lines(m_random.bounded(300), 2 + m_random.bounded(30));
            QStringList shuffled = base;
            for (int swaps = m_random.bounded(60); swaps > 0 && shuffled.size() > 1; --swaps)
                shuffled.swapItemsAt(
                    m_random.bounded(int(shuffled.size())), m_random.bounded(int(shuffled.size())));
            return { join(base), join(shuffled) };
        }
        const int kinds = 2 + m_random.bounded(12);
        QStringList base = lines(m_random.bounded(400), kinds);
        QStringList edited = base;
        const int edits = m_random.bounded(1 + int(base.size()) / 4 + 2);
        for (int e = 0; e < edits; ++e) {
            const int at = m_random.bounded(int(edited.size()) + 1);
            switch (m_random.bounded(4)) {
            case 0:
                edited.insert(at, line(kinds));
                break;
            case 1:
                if (at < edited.size())
                    edited.removeAt(at);
                break;
            case 2:
                if (at < edited.size())
                    edited[at] = line(kinds);
                break;
            default: // a block moved down, a few lines or far
                if (at < edited.size()) {
                    const int length = 1 + m_random.bounded(m_random.bounded(4) == 0 ? 150 : 5);
                    const QStringList block = edited.mid(at, length);
                    edited.remove(at, block.size());
                    const qsizetype to = std::min(edited.size(), qsizetype(at + 1 + m_random.bounded(200)));
                    for (qsizetype k = 0; k < block.size(); ++k)
                        edited.insert(to + k, block[k]);
                }
            }
        }
        return { join(base), join(edited) };
    }

private:
    QString line(int kinds)
    {
        // Mostly lines from the small set; now and then a unique line or one with a CR.
        const int pick = m_random.bounded(kinds + 2);
        if (pick == kinds)
            return u"unique %1"_s.arg(m_random.generate());
        if (pick == kinds + 1)
            return u"line %1\r"_s.arg(m_random.bounded(kinds));
        return u"line %1"_s.arg(pick);
    }
    QStringList lines(int count, int kinds)
    {
        QStringList result;
        for (int i = 0; i < count; ++i)
            result << line(kinds);
        return result;
    }
    QString join(const QStringList& lines)
    {
        QString text = lines.join(u'\n');
        if (!lines.isEmpty() && m_random.bounded(3) == 0)
            text += u'\n';
        return text;
    }

    QRandomGenerator m_random;
};

} // namespace

class LineDiffTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("empty old text")
            << QString() << u"a\nb"_s << QStringList { u"added:1:a"_s, u"added:2:b"_s };
        QTest::newRow("empty new text")
            << u"a\nb"_s << QString() << QStringList { u"removed:-:a"_s, u"removed:-:b"_s };
        QTest::newRow("both empty") << QString() << QString() << QStringList();
        QTest::newRow("a lone line break is two empty lines")
            << u"\n"_s << QString() << QStringList { u"removed:-:"_s, u"removed:-:"_s };
        QTest::newRow("removal before the addition that replaces it")
            << u"a\nb\nc"_s << u"a\nx\nc"_s
            << QStringList { u"unchanged:1:a"_s, u"removed:-:b"_s, u"added:2:x"_s, u"unchanged:3:c"_s };
        QTest::newRow("final line break added")
            << u"a\nb"_s << u"a\nb\n"_s
            << QStringList { u"unchanged:1:a"_s, u"unchanged:2:b"_s, u"added:3:"_s };
        QTest::newRow("identical") << u"a\nb\nc\n"_s << u"a\nb\nc\n"_s
                                   << QStringList { u"unchanged:1:a"_s, u"unchanged:2:b"_s,
                                          u"unchanged:3:c"_s, u"unchanged:4:"_s };
        QTest::newRow("CRLF against LF differs on every line but the last")
            << u"a\r\nb\r\nc"_s << u"a\nb\nc"_s
            << QStringList { u"removed:-:a\r"_s, u"removed:-:b\r"_s, u"added:1:a"_s, u"added:2:b"_s,
                   u"unchanged:3:c"_s };
        // Trimming the common X at the end first would give removed A, added X, added B,
        // unchanged X.
        QTest::newRow("common suffix stays in the comparison")
            << u"A\nX"_s << u"X\nB\nX"_s
            << QStringList { u"removed:-:A"_s, u"unchanged:1:X"_s, u"added:2:B"_s, u"added:3:X"_s };
        QTest::newRow("swapped lines: a tie removes first")
            << u"x\ny"_s << u"y\nx"_s << QStringList { u"removed:-:x"_s, u"unchanged:1:y"_s, u"added:2:x"_s };
        QTest::newRow("colons and spaces stay in the text")
            << u"key: a"_s << u" key:b "_s << QStringList { u"removed:-:key: a"_s, u"added:1: key:b "_s };
    }
    void rows()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, rows);
        const DiffResult result = compareLines(before, after);
        QCOMPARE(textForms(result.lines), rows);
        QVERIFY(!result.tooLarge);
        QCOMPARE(diffLines(before, after), result.lines);
        QCOMPARE(fullTableWalk(before, after), result.lines);
    }

    void summaryCountsAddedAndRemovedLines()
    {
        QCOMPARE(DiffSummary::of(diffLines(u"a\nb\nc\nd"_s, u"a\nx\ny\nd\ne"_s)), (DiffSummary { 3, 2 }));
        QCOMPARE(DiffSummary::of({}), DiffSummary {});
    }

    void sameRowsAsTheFullTableWalk()
    {
        Corpus corpus(20240516);
        for (int pair = 0; pair < 3000; ++pair) {
            const auto [before, after] = corpus.next();
            const DiffResult result = compareLines(before, after);
            QVERIFY(!result.tooLarge);
            if (result.lines != fullTableWalk(before, after))
                QFAIL(
                    qPrintable(u"pair %1 differs:\n%2\n--- against ---\n%3"_s.arg(pair).arg(before, after)));
        }
    }

    // Long files with a few edits spread out: the rows past the first edit come from the table.
    void sameRowsAsTheFullTableWalkOnLongFiles()
    {
        QRandomGenerator random(7);
        for (int round = 0; round < 4; ++round) {
            QStringList base;
            for (int i = 0; i < 2500; ++i)
                base << (i % 5 == 0 ? u"  }"_s : u"  call(%1);"_s.arg(random.bounded(300)));
            QStringList edited = base;
            for (int at = 40; at < edited.size(); at += 100 + random.bounded(40)) {
                if (round % 2)
                    edited.insert(at, u"  inserted(%1);"_s.arg(at));
                else
                    edited.removeAt(at);
                edited[at + 20] = u"  }"_s;
            }
            const QString before = base.join(u'\n'), after = edited.join(u'\n');
            QCOMPARE(compareLines(before, after).lines, fullTableWalk(before, after));
        }
    }

    // Nothing left to compare after the common prefix: no table, so no cap applies.
    void noTableNeeded_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("identical") << u"a\nb"_s << u"a\nb"_s;
        QTest::newRow("new file") << QString() << u"a\nb"_s;
        QTest::newRow("lines appended") << u"a\nb"_s << u"a\nb\nc\nd"_s;
        QTest::newRow("tail cut") << u"a\nb\nc"_s << u"a"_s;
    }
    void noTableNeeded()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const DiffResult result = compareLines(before, after, 0);
        QVERIFY(!result.tooLarge);
        QCOMPARE(result.lines, fullTableWalk(before, after));
    }

    // A diff needs (old lines past the common prefix) × (lines added and removed + 1) cells, or
    // none when one side ends within the prefix. Below that cap the file is replaced whole, at
    // or above it the rows are the usual ones.
    void cellCapIsAThreshold()
    {
        Corpus corpus(99);
        for (int pair = 0; pair < 600; ++pair) {
            const auto [before, after] = corpus.next();
            const QList<DiffLine> expected = fullTableWalk(before, after);
            const qsizetype prefix = std::find_if(expected.begin(), expected.end(), [](const DiffLine& line) {
                return line.kind != DiffKind::unchanged;
            }) - expected.begin();
            const qsizetype oldLeft = (before.isEmpty() ? 0 : before.count(u'\n') + 1) - prefix;
            const qsizetype newLeft = (after.isEmpty() ? 0 : after.count(u'\n') + 1) - prefix;
            const DiffSummary summary = DiffSummary::of(expected);
            const qint64 threshold
                = oldLeft > 0 && newLeft > 0 ? qint64(oldLeft) * (summary.added + summary.removed + 1) : 0;
            for (const qint64 cap : { threshold - 1, threshold, threshold + 1, threshold * 3 }) {
                if (cap < 0)
                    continue;
                const DiffResult result = compareLines(before, after, cap);
                QCOMPARE(result.tooLarge, cap < threshold);
                QCOMPARE(result.lines, result.tooLarge ? replacedWhole(before, after) : expected);
            }
        }
    }

    void tooLargeFileIsReplacedWhole()
    {
        const QString before = u"same\nold 1\nold 2"_s, after = u"same\nnew 1\nnew 2\nnew 3"_s;
        const DiffResult result = compareLines(before, after, 10);
        QVERIFY(result.tooLarge);
        QCOMPARE(textForms(result.lines),
            (QStringList { u"removed:-:same"_s, u"removed:-:old 1"_s, u"removed:-:old 2"_s, u"added:1:same"_s,
                u"added:2:new 1"_s, u"added:3:new 2"_s, u"added:4:new 3"_s }));
        QCOMPARE(QString::fromUtf8(kDiffTooLargeMessage),
            u"This file is too large to compare line by line, so it is shown replaced whole."_s);
    }

    void hunksAreRunsOfChangedRows()
    {
        const QList<DiffLine> lines = diffLines(u"a\nb\nc\nd\ne"_s, u"x\na\nc\ny\nz\ne"_s);
        QCOMPARE(textForms(lines),
            (QStringList { u"added:1:x"_s, u"unchanged:2:a"_s, u"removed:-:b"_s, u"unchanged:3:c"_s,
                u"removed:-:d"_s, u"added:4:y"_s, u"added:5:z"_s, u"unchanged:6:e"_s }));
        QCOMPARE(diffHunks(lines), (QList<DiffHunk> { { 0, 1 }, { 2, 1 }, { 4, 3 } }));
        QCOMPARE(composeHunks(lines, { 1 }), u"x\na\nb\nc\ny\nz\ne"_s);
        QCOMPARE(composeHunks(lines, { 0, 2 }), u"a\nc\nd\ne"_s);
    }

    // Taking none of the hunks gives the old text and taking all gives the new one, byte for byte.
    // Any other choice is consistent with the diff: the diff is a shortest edit script, so the
    // text with some hunks taken lies exactly the taken hunks' lines away from the old text and
    // the other hunks' lines away from the new one (the distance is a metric, and each side is
    // at most that far). Its own diffs therefore add and remove exactly those lines.
    void composingHunksOverTheCorpus()
    {
        Corpus corpus(31337);
        QRandomGenerator random(5);
        for (int pair = 0; pair < 1500; ++pair) {
            const auto [before, after] = corpus.next();
            const QList<DiffLine> lines = diffLines(before, after);
            const QList<DiffHunk> hunks = diffHunks(lines);
            QSet<int> all;
            for (int h = 0; h < hunks.size(); ++h)
                all.insert(h);
            QCOMPARE(composeHunks(lines, {}), after);
            QCOMPARE(composeHunks(lines, all), before);
            for (int round = 0; round < 3 && hunks.size() > 1; ++round) {
                QSet<int> leftOut;
                DiffSummary taken, left;
                for (int h = 0; h < hunks.size(); ++h) {
                    const bool out = random.bounded(2) == 0;
                    if (out)
                        leftOut.insert(h);
                    const DiffSummary rows = DiffSummary::of(lines.mid(hunks[h].first, hunks[h].count));
                    DiffSummary& side = out ? left : taken;
                    side.added += rows.added;
                    side.removed += rows.removed;
                }
                const QString composed = composeHunks(lines, leftOut);
                const DiffSummary fromBefore = DiffSummary::of(diffLines(before, composed));
                const DiffSummary toAfter = DiffSummary::of(diffLines(composed, after));
                if (fromBefore != taken || toAfter != left)
                    QFAIL(qPrintable(
                        u"pair %1, round %2: from the old text +%3 -%4 (taken +%5 -%6), to the new "
                        "text +%7 -%8 (left out +%9 -%10)"_s.arg(pair)
                            .arg(round)
                            .arg(fromBefore.added)
                            .arg(fromBefore.removed)
                            .arg(taken.added)
                            .arg(taken.removed)
                            .arg(toAfter.added)
                            .arg(toAfter.removed)
                            .arg(left.added)
                            .arg(left.removed)));
            }
        }
    }

    // 200,000 lines with the default cap: one changed line is a normal diff, a rewrite of every
    // line is over the cap and comes back replaced whole without building the table.
    void filesFarLargerThanAPage()
    {
        QStringList base;
        for (int i = 0; i < 200'000; ++i)
            base << (i % 3 ? u"line %1"_s.arg(i) : u"}"_s);
        QStringList edited = base;
        edited[100'001] = u"changed"_s;
        const QString before = base.join(u'\n');

        const DiffResult oneChange = compareLines(before, edited.join(u'\n'));
        QVERIFY(!oneChange.tooLarge);
        QCOMPARE(DiffSummary::of(oneChange.lines), (DiffSummary { 1, 1 }));
        QCOMPARE(oneChange.lines.size(), 200'001);
        QCOMPARE(oneChange.lines[100'001].toString(), u"removed:-:line 100001"_s);
        QCOMPARE(oneChange.lines[100'002].toString(), u"added:100002:changed"_s);

        for (QString& line : edited)
            line.prepend(u'#');
        const DiffResult rewrite = compareLines(before, edited.join(u'\n'));
        QVERIFY(rewrite.tooLarge);
        QCOMPARE(DiffSummary::of(rewrite.lines), (DiffSummary { 200'000, 200'000 }));
    }
};

QTEST_GUILESS_MAIN(LineDiffTest)
#include "tst_line_diff.moc"
