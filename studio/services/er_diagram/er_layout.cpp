#include "services/er_diagram/er_layout.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace Velmora::ErLayout {

namespace {

constexpr qreal cardGap = 40; // between two cards of a column, and in the grid
constexpr qreal corridorGap = 18; // between a card and a link passing through its column
constexpr qreal trackSpacing = 10; // between two parallel runs
constexpr qreal columnGap = 110; // the least gap between two columns
constexpr qreal trackPadding = 36; // between a column and its gap's outermost track
constexpr qreal blockGap = 120; // between the linked drawing and the tables without links
constexpr qreal wantedAspect = 1.6; // width over height that suits a window
constexpr int orderSweeps = 8;
constexpr int placeSweeps = 10;

struct Node {
    int card = -1; // -1: a link passing through the column
    int layer = -1;
    int rank = 0;
    int tie = 0; // schema order, links after tables
    qreal height = 0;
    qreal y = 0;
};

/// One link's run between two neighbouring layers, left to right.
struct Segment {
    int left, leftRow;
    int right, rightRow;
    int link;
    int track = -1; // -1: a straight run
    qreal leftOffset = 0, rightOffset = 0; // the rows' centres below their cards' tops, once placed
};

struct Block { // adjacent nodes placed as one while a layer is fitted
    double sum, weight;
    int count;
};

struct Chain {
    QList<int> segments; // left to right
    bool reversed = false; // the referenced card stands right of the referencing one
};

class Layered {
public:
    Layered(QList<ErCard>& cards, QList<ErLink>& links)
        : m_cards(cards)
        , m_links(links)
    { }

    /// Lays out the linked cards with their top-left corner at the origin; returns the bounds.
    QSizeF run(const ErLayoutOptions& options);

private:
    void buildLayers();
    void buildChains();
    void order();
    void reorder(int layer, bool fromLeft);
    qint64 crossings(int gap);
    void place();
    qreal placeLayer(int layer); // returns the farthest move
    void route();
    QSizeF draw();

    qreal portOffset(int node, int row) const
    {
        if (m_nodes[node].card < 0)
            return 0;
        if (m_cards[m_nodes[node].card].rows.isEmpty())
            return ErCard::headerHeight / 2;
        return ErCard::headerHeight + row * ErCard::rowHeight + ErCard::rowHeight / 2;
    }
    qreal portY(int node, int row) const { return m_nodes[node].y + portOffset(node, row); }
    double portKey(int node, int row) const
    {
        const Node& n = m_nodes[node];
        if (n.card < 0)
            return n.rank + 0.5;
        const qsizetype rows = std::max<qsizetype>(1, m_cards[n.card].rows.size());
        return n.rank + (row + 0.5) / double(rows);
    }
    qreal separation(int a, int b) const
    {
        const bool cardA = m_nodes[a].card >= 0, cardB = m_nodes[b].card >= 0;
        return cardA && cardB ? cardGap : cardA || cardB ? corridorGap : trackSpacing;
    }

    QList<ErCard>& m_cards;
    QList<ErLink>& m_links;
    QList<Node> m_nodes; // the cards' nodes first, at their card's index
    QList<QList<int>> m_layers;
    QList<Segment> m_segments;
    QList<QList<int>> m_gapSegments; // by the layer on their left
    QList<QList<int>> m_leftOf, m_rightOf; // a node's segments towards each side
    QList<Chain> m_chains; // by link
    QList<int> m_trackCount; // by gap
    QHash<qint64, int> m_bundles; // the passing node of the links from one row, by column
    std::vector<double> m_keys; // each node's barycentre while a layer is ordered
    std::vector<int> m_portBase; // the first row's place in its column, while crossings are counted
    std::vector<qint64> m_fenwick;
    std::vector<std::vector<qreal>> m_offsets; // by layer, each node's top below the first's when packed
    std::vector<Block> m_blocks;
};

QSizeF Layered::run(const ErLayoutOptions& options)
{
    buildLayers();
    if (m_layers.isEmpty())
        return {};
    buildChains();
    if (options.orderColumns)
        order();
    place();
    route();
    return draw();
}

void Layered::buildLayers()
{
    m_nodes.resize(m_cards.size());
    QList<bool> linked(m_cards.size(), false);
    for (const ErLink& link : m_links)
        linked[link.from] = linked[link.to] = true;

    // One lane per depth in use, in schema order.
    QList<int> depthsUsed;
    for (int i = 0; i < m_cards.size(); ++i)
        if (linked[i] && !depthsUsed.contains(m_cards[i].depth))
            depthsUsed.append(m_cards[i].depth);
    std::sort(depthsUsed.begin(), depthsUsed.end());
    QList<QList<int>> lanes(depthsUsed.size());
    QList<int> laneOf(m_cards.size(), -1);
    for (int i = 0; i < m_cards.size(); ++i) {
        m_nodes[i].card = i;
        m_nodes[i].tie = i;
        m_nodes[i].height = m_cards[i].rect.height();
        if (linked[i]) {
            laneOf[i] = int(depthsUsed.indexOf(m_cards[i].depth));
            lanes[laneOf[i]].append(i);
        }
    }
    if (lanes.isEmpty())
        return;

    // A lane over twice as tall as the drawing is wide is split into side-by-side columns,
    // the tallest first, until none is.
    QList<qreal> laneHeight(lanes.size(), 0);
    for (int l = 0; l < lanes.size(); ++l) {
        for (int card : lanes[l])
            laneHeight[l] += m_nodes[card].height + cardGap;
        laneHeight[l] -= cardGap;
    }
    QList<int> split(lanes.size(), 1);
    for (;;) {
        const int columns = int(std::accumulate(split.begin(), split.end(), 0));
        const qreal width = columns * ErCard::width + (columns - 1) * columnGap;
        int tallest = -1;
        for (int l = 0; l < lanes.size(); ++l)
            if (split[l] < lanes[l].size()
                && (tallest < 0 || laneHeight[l] / split[l] > laneHeight[tallest] / split[tallest]))
                tallest = l;
        if (tallest < 0 || laneHeight[tallest] / split[tallest] <= 2 * width)
            break;
        ++split[tallest];
    }

    // Within a split lane, tables linked only leftwards fill the first columns and those that
    // later lanes link to stand in the last, nearest their links.
    QList<bool> linksRight(m_cards.size(), false);
    for (const ErLink& link : m_links) {
        const int a = link.from, b = link.to;
        if (laneOf[a] < laneOf[b])
            linksRight[a] = true;
        else
            linksRight[b] = true;
    }
    for (int l = 0; l < lanes.size(); ++l) {
        if (split[l] == 1) {
            m_layers.append(lanes[l]);
            continue;
        }
        QList<int> cards;
        for (int pass = 0; pass < 2; ++pass)
            for (int card : lanes[l])
                if (linksRight[card] == (pass == 1))
                    cards.append(card);
        const qreal share = laneHeight[l] / split[l];
        QList<QList<int>> columns(split[l]);
        qreal before = 0;
        for (int card : cards) {
            const qreal h = m_nodes[card].height + cardGap;
            const int column = std::min(split[l] - 1, int((before + h / 2) / share));
            columns[column].append(card);
            before += h;
        }
        for (const QList<int>& column : columns)
            if (!column.isEmpty())
                m_layers.append(column);
    }
    for (int l = 0; l < m_layers.size(); ++l)
        for (int r = 0; r < m_layers[l].size(); ++r) {
            m_nodes[m_layers[l][r]].layer = l;
            m_nodes[m_layers[l][r]].rank = r;
        }
}

void Layered::buildChains()
{
    m_gapSegments.resize(m_layers.size());
    m_chains.resize(m_links.size());
    for (int i = 0; i < m_links.size(); ++i) {
        const ErLink& link = m_links[i];
        Chain& chain = m_chains[i];
        int left = link.from, leftRow = link.fromRow, right = link.to, rightRow = link.toRow;
        chain.reversed = m_nodes[left].layer > m_nodes[right].layer;
        if (chain.reversed) {
            std::swap(left, right);
            std::swap(leftRow, rightRow);
        }
        const int last = m_nodes[right].layer;
        int node = left, row = leftRow;
        for (int layer = m_nodes[left].layer + 1; layer <= last; ++layer) {
            int next = right, nextRow = rightRow;
            if (layer < last) { // passes through this column
                // Links from one row share their way through a column until they part, as one
                // bundle: a key column that many tables reference draws one trunk, not dozens.
                const qint64 bundle = (qint64(left) * 4096 + leftRow) * 4096 + layer;
                next = chain.reversed ? -1 : m_bundles.value(bundle, -1);
                nextRow = 0;
                if (next < 0) {
                    next = int(m_nodes.size());
                    Node dummy;
                    dummy.layer = layer;
                    dummy.rank = int(m_layers[layer].size());
                    dummy.tie = int(m_cards.size()) + i;
                    m_nodes.append(dummy);
                    m_layers[layer].append(next);
                    if (!chain.reversed)
                        m_bundles.insert(bundle, next);
                }
            }
            chain.segments.append(int(m_segments.size()));
            m_gapSegments[layer - 1].append(int(m_segments.size()));
            m_segments.append(Segment { node, row, next, nextRow, i });
            node = next;
            row = nextRow;
        }
    }
    m_leftOf.resize(m_nodes.size());
    m_rightOf.resize(m_nodes.size());
    for (int s = 0; s < m_segments.size(); ++s) {
        m_rightOf[m_segments[s].left].append(s);
        m_leftOf[m_segments[s].right].append(s);
    }
    for (QList<int>& out : m_rightOf)
        std::stable_sort(out.begin(), out.end(),
            [&](int a, int b) { return m_segments[a].leftRow < m_segments[b].leftRow; });
}

// The pairs of runs in a gap that cross: the left ends taken top to bottom, each run crosses
// those already taken whose right end lies below its own (a Fenwick tree over the right column's
// rows). Runs from one row are taken together, as they only meet at their start.
qint64 Layered::crossings(int gap)
{
    const QList<int>& lefts = m_layers[gap];
    const QList<int>& rights = m_layers[gap + 1];
    int ports = 0;
    for (int node : rights) {
        m_portBase[node] = ports;
        ports += m_nodes[node].card < 0
            ? 1
            : int(std::max<qsizetype>(1, m_cards[m_nodes[node].card].rows.size()));
    }
    m_fenwick.assign(size_t(ports) + 1, 0);
    qint64 count = 0, taken = 0;
    for (int node : lefts) {
        const QList<int>& out = m_rightOf[node];
        for (qsizetype first = 0; first < out.size();) {
            const int row = m_segments[out[first]].leftRow;
            qsizetype last = first;
            for (; last < out.size() && m_segments[out[last]].leftRow == row; ++last) {
                const Segment& segment = m_segments[out[last]];
                int at = m_portBase[segment.right] + segment.rightRow + 1; // taken at or above it
                qint64 above = 0;
                for (; at > 0; at -= at & -at)
                    above += m_fenwick[size_t(at)];
                count += taken - above;
            }
            for (qsizetype k = first; k < last; ++k) {
                const Segment& segment = m_segments[out[k]];
                for (int at = m_portBase[segment.right] + segment.rightRow + 1; at <= ports; at += at & -at)
                    ++m_fenwick[size_t(at)];
                ++taken;
            }
            first = last;
        }
    }
    return count;
}

void Layered::reorder(int layer, bool fromLeft)
{
    QList<int>& nodes = m_layers[layer];
    const double scale = double(m_layers[fromLeft ? layer - 1 : layer + 1].size()) / double(nodes.size());
    for (int node : std::as_const(nodes)) {
        const QList<int>& segments = fromLeft ? m_leftOf[node] : m_rightOf[node];
        // Without links to that side a node keeps its place, on the other layer's scale.
        double key = (m_nodes[node].rank + 0.5) * scale;
        if (!segments.isEmpty()) {
            key = 0;
            for (int s : segments) {
                const Segment& segment = m_segments[s];
                key += fromLeft ? portKey(segment.left, segment.leftRow)
                                : portKey(segment.right, segment.rightRow);
            }
            key /= double(segments.size());
        }
        m_keys[node] = key;
    }
    std::sort(nodes.begin(), nodes.end(), [&](int a, int b) {
        return m_keys[a] != m_keys[b] ? m_keys[a] < m_keys[b] : m_nodes[a].tie < m_nodes[b].tie;
    });
    for (int r = 0; r < nodes.size(); ++r)
        m_nodes[nodes[r]].rank = r;
}

void Layered::order()
{
    const auto total = [&] {
        qint64 sum = 0;
        for (int gap = 0; gap + 1 < m_layers.size(); ++gap)
            sum += crossings(gap);
        return sum;
    };
    m_keys.assign(m_nodes.size(), 0);
    m_portBase.assign(m_nodes.size(), 0);
    QList<QList<int>> best = m_layers;
    qint64 bestCount = total();
    // Sweeps stop after two without a new best, or once a new best gains under 1%: the last
    // sweeps of a large drawing only shave a few crossings off thousands.
    int stale = 0; // sweeps since the best
    bool settled = false;
    for (int sweep = 0; sweep < orderSweeps && bestCount > 0 && stale < 2 && !settled; ++sweep) {
        const bool down = sweep % 2 == 0;
        if (down)
            for (int l = 1; l < m_layers.size(); ++l)
                reorder(l, true);
        else
            for (int l = int(m_layers.size()) - 2; l >= 0; --l)
                reorder(l, false);
        const qint64 count = total();
        if (count < bestCount) {
            settled = (bestCount - count) * 100 < bestCount;
            bestCount = count;
            best = m_layers;
            stale = 0;
        } else
            ++stale;
    }
    m_layers = best;
    for (const QList<int>& layer : std::as_const(m_layers))
        for (int r = 0; r < layer.size(); ++r)
            m_nodes[layer[r]].rank = r;
}

void Layered::place()
{
    for (const QList<int>& layer : std::as_const(m_layers)) {
        qreal y = 0;
        for (int r = 0; r < layer.size(); ++r) {
            if (r > 0)
                y += separation(layer[r - 1], layer[r]);
            m_nodes[layer[r]].y = y;
            y += m_nodes[layer[r]].height;
        }
    }
    for (Segment& segment : m_segments) {
        segment.leftOffset = portOffset(segment.left, segment.leftRow);
        segment.rightOffset = portOffset(segment.right, segment.rightRow);
    }
    m_offsets.resize(size_t(m_layers.size()));
    for (int l = 0; l < m_layers.size(); ++l) {
        const QList<int>& nodes = m_layers[l];
        std::vector<qreal>& offsets = m_offsets[size_t(l)];
        offsets.assign(size_t(nodes.size()), 0);
        for (int r = 1; r < nodes.size(); ++r)
            offsets[size_t(r)] = offsets[size_t(r - 1)]
                + (m_nodes[nodes[r - 1]].height + separation(nodes[r - 1], nodes[r]));
    }
    // Alternating sweeps until no card moves by as much as a pixel.
    for (int sweep = 0; sweep < placeSweeps; ++sweep) {
        qreal moved = 0;
        if (sweep % 2 == 0)
            for (int l = 0; l < m_layers.size(); ++l)
                moved = std::max(moved, placeLayer(l));
        else
            for (int l = int(m_layers.size()) - 1; l >= 0; --l)
                moved = std::max(moved, placeLayer(l));
        if (moved < 1)
            break;
    }
    qreal top = std::numeric_limits<qreal>::max();
    for (const Node& node : std::as_const(m_nodes))
        if (node.layer >= 0)
            top = std::min(top, node.y);
    for (Node& node : m_nodes)
        if (node.layer >= 0)
            node.y -= top;
}

// Moves each node of the layer as near as the order and the gaps allow to where its links run
// straight: the weighted least-squares fit, by pooling adjacent violators.
qreal Layered::placeLayer(int layer)
{
    const QList<int>& nodes = m_layers[layer];
    const std::vector<qreal>& offsets = m_offsets[size_t(layer)];
    const Node* all = m_nodes.constData();
    const Segment* segments = m_segments.constData();
    std::vector<Block>& blocks = m_blocks;
    blocks.clear();
    for (int r = 0; r < nodes.size(); ++r) {
        const int node = nodes[r];
        const qreal offset = offsets[size_t(r)];
        double wanted = 0, weight = 0;
        const double each = all[node].card < 0 ? 2.0 : 1.0; // links run straight first
        for (int s : m_leftOf[node]) {
            const Segment& segment = segments[s];
            wanted += each * (all[segment.left].y + segment.leftOffset - segment.rightOffset);
            weight += each;
        }
        for (int s : m_rightOf[node]) {
            const Segment& segment = segments[s];
            wanted += each * (all[segment.right].y + segment.rightOffset - segment.leftOffset);
            weight += each;
        }
        if (weight == 0) {
            wanted = all[node].y;
            weight = 0.01;
        } else
            wanted /= weight;
        Block block { (wanted - offset) * weight, weight, 1 };
        while (!blocks.empty() && blocks.back().sum / blocks.back().weight >= block.sum / block.weight) {
            block.sum += blocks.back().sum;
            block.weight += blocks.back().weight;
            block.count += blocks.back().count;
            blocks.pop_back();
        }
        blocks.push_back(block);
    }
    int r = 0;
    qreal moved = 0;
    for (const Block& block : blocks) {
        const double z = block.sum / block.weight;
        for (int k = 0; k < block.count; ++k, ++r) {
            Node& n = m_nodes[nodes[r]];
            moved = std::max(moved, std::abs(z + offsets[size_t(r)] - n.y));
            n.y = z + offsets[size_t(r)];
        }
    }
    return moved;
}

/// The highest track over a range of slots, and raising every slot of a range to a track.
class TrackTree {
public:
    explicit TrackTree(int count)
        : m_size(std::max(1, count))
        , m_highest(size_t(4 * m_size), -1)
        , m_whole(size_t(4 * m_size), -1)
    { }

    int highest(int from, int to) const { return from < to ? highest(1, 0, m_size, from, to) : -1; }
    void raise(int from, int to, int track)
    {
        if (from < to)
            raise(1, 0, m_size, from, to, track);
    }

private:
    int highest(int node, int low, int high, int from, int to) const
    {
        if (from <= low && high <= to)
            return m_highest[size_t(node)];
        const int middle = (low + high) / 2;
        int result = m_whole[size_t(node)];
        if (from < middle)
            result = std::max(result, highest(2 * node, low, middle, from, to));
        if (middle < to)
            result = std::max(result, highest(2 * node + 1, middle, high, from, to));
        return result;
    }
    void raise(int node, int low, int high, int from, int to, int track)
    {
        m_highest[size_t(node)] = std::max(m_highest[size_t(node)], track);
        if (from <= low && high <= to) {
            m_whole[size_t(node)] = std::max(m_whole[size_t(node)], track);
            return;
        }
        const int middle = (low + high) / 2;
        if (from < middle)
            raise(2 * node, low, middle, from, to, track);
        if (middle < to)
            raise(2 * node + 1, middle, high, from, to, track);
    }

    int m_size;
    std::vector<int> m_highest; // over the node's slots
    std::vector<int> m_whole; // raised over all the node's slots at once
};

// In each gap the runs leaving one row share a vertical track; every other run gets a track of
// its own wherever their spans meet. Runs going up take tracks in order of their start from the
// left, runs going down in the reverse order, so runs in parallel never cross.
void Layered::route()
{
    m_trackCount.fill(0, m_layers.size());
    for (int gap = 0; gap + 1 < m_layers.size(); ++gap) {
        struct Net {
            QList<int> segments;
            qreal start, low, high, end = 0;
            bool straight = true;
            int track = -1;
        };
        QList<Net> nets;
        QHash<qint64, int> netOf;
        for (int s : m_gapSegments[gap]) {
            const Segment& segment = m_segments[s];
            const qint64 key = qint64(segment.left) * 65536 + segment.leftRow;
            int n = netOf.value(key, -1);
            if (n < 0) {
                n = int(nets.size());
                netOf.insert(key, n);
                const qreal start = portY(segment.left, segment.leftRow);
                nets.append(Net { {}, start, start, start });
            }
            Net& net = nets[n];
            const qreal end = portY(segment.right, segment.rightRow);
            net.segments.append(s);
            net.low = std::min(net.low, end);
            net.high = std::max(net.high, end);
            net.end += end;
            if (std::abs(end - net.start) > 0.01)
                net.straight = false;
        }
        QList<int> up, down;
        for (int n = 0; n < nets.size(); ++n) {
            if (nets[n].straight)
                continue;
            (nets[n].end / nets[n].segments.size() < nets[n].start ? up : down).append(n);
        }
        std::stable_sort(up.begin(), up.end(), [&](int a, int b) { return nets[a].start < nets[b].start; });
        std::stable_sort(
            down.begin(), down.end(), [&](int a, int b) { return nets[a].start > nets[b].start; });
        // A run takes the track after the highest one taken by the runs its span meets (spans
        // as [low, high + clearance)): a max-segment tree over the gap's distinct span ends.
        constexpr qreal clearance = 6;
        std::vector<qreal> ends;
        ends.reserve(size_t(2 * (up.size() + down.size())));
        for (const QList<int>* group : { &up, &down })
            for (int n : *group) {
                ends.push_back(nets[n].low);
                ends.push_back(nets[n].high + clearance);
            }
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        TrackTree tree(int(ends.size()));
        const auto slot
            = [&](qreal y) { return int(std::lower_bound(ends.begin(), ends.end(), y) - ends.begin()); };
        for (const QList<int>* group : { &up, &down }) {
            for (int n : *group) {
                Net& net = nets[n];
                const int from = slot(net.low), to = slot(net.high + clearance);
                const int track = tree.highest(from, to) + 1;
                tree.raise(from, to, track);
                net.track = track;
                m_trackCount[gap] = std::max(m_trackCount[gap], track + 1);
                for (int s : std::as_const(net.segments))
                    m_segments[s].track = track;
            }
        }
    }
}

QSizeF Layered::draw()
{
    QList<qreal> left(m_layers.size()), trackStart(m_layers.size(), 0);
    qreal x = 0;
    for (int l = 0; l < m_layers.size(); ++l) {
        left[l] = x;
        x += ErCard::width;
        if (l + 1 < m_layers.size()) {
            const qreal span = std::max(0, m_trackCount[l] - 1) * trackSpacing;
            const qreal gap = std::max(columnGap, span + 2 * trackPadding);
            trackStart[l] = x + (gap - span) / 2;
            x += gap;
        }
    }
    qreal bottom = 0;
    for (const QList<int>& layer : std::as_const(m_layers))
        for (int node : layer) {
            bottom = std::max(bottom, m_nodes[node].y + m_nodes[node].height);
            if (m_nodes[node].card >= 0) {
                ErCard& card = m_cards[m_nodes[node].card];
                card.column = m_nodes[node].layer;
                card.rect.moveTopLeft(QPointF(left[card.column], m_nodes[node].y));
            }
        }
    for (int i = 0; i < m_links.size(); ++i) {
        const Chain& chain = m_chains[i];
        QList<QPointF> points;
        const Segment& first = m_segments[chain.segments.first()];
        points.append(
            QPointF(left[m_nodes[first.left].layer] + ErCard::width, portY(first.left, first.leftRow)));
        for (int s : chain.segments) {
            const Segment& segment = m_segments[s];
            const qreal end = portY(segment.right, segment.rightRow);
            if (segment.track >= 0) {
                const qreal trackX = trackStart[m_nodes[segment.left].layer] + segment.track * trackSpacing;
                points.append(QPointF(trackX, portY(segment.left, segment.leftRow)));
                points.append(QPointF(trackX, end));
            }
        }
        const Segment& last = m_segments[chain.segments.last()];
        points.append(QPointF(left[m_nodes[last.right].layer], portY(last.right, last.rightRow)));
        // Keep only the corners.
        QList<QPointF> corners;
        for (const QPointF& p : std::as_const(points)) {
            if (!corners.isEmpty() && corners.last() == p)
                continue;
            if (corners.size() >= 2) {
                const QPointF a = corners[corners.size() - 2], b = corners.last();
                if ((qFuzzyCompare(a.x(), b.x()) && qFuzzyCompare(b.x(), p.x()))
                    || (qFuzzyCompare(a.y() + 1, b.y() + 1) && qFuzzyCompare(b.y() + 1, p.y() + 1)))
                    corners.removeLast();
            }
            corners.append(p);
        }
        if (chain.reversed)
            std::reverse(corners.begin(), corners.end());
        m_links[i].points = corners;
    }
    return { x, bottom };
}

struct Grid {
    QList<QPointF> at; // top-left of each card, from the grid's origin
    QSizeF size;
};

/// The grid's size alone, without placing the cards: tried for every column count.
QSizeF gridSize(const QList<qreal>& heights, int columns)
{
    const qsizetype count = heights.size();
    qreal y = 0;
    for (qsizetype first = 0; first < count; first += columns)
        y += *std::max_element(heights.begin() + first, heights.begin() + std::min(count, first + columns))
            + cardGap;
    const qsizetype across = std::min<qsizetype>(columns, count);
    return { across * ErCard::width + (across - 1) * cardGap, y - cardGap };
}

Grid grid(const QList<ErCard>& cards, const QList<int>& members, int columns)
{
    Grid result;
    result.at.reserve(members.size());
    qreal y = 0, width = 0;
    for (qsizetype first = 0; first < members.size(); first += columns) {
        qreal rowHeight = 0;
        for (qsizetype i = first; i < std::min(members.size(), first + columns); ++i) {
            const qreal x = (i - first) * (ErCard::width + cardGap);
            result.at.append(QPointF(x, y));
            rowHeight = std::max(rowHeight, cards[members[i]].rect.height());
            width = std::max(width, x + ErCard::width);
        }
        y += rowHeight + cardGap;
    }
    result.size = QSizeF(width, y - cardGap);
    return result;
}

double misfit(const QSizeF& size)
{
    return std::abs(std::log(
        (size.width() + 2 * ErDiagram::margin) / (size.height() + 2 * ErDiagram::margin) / wantedAspect));
}

} // namespace

QSizeF layOut(QList<ErCard>& cards, QList<ErLink>& links, const ErLayoutOptions& options)
{
    Layered layered(cards, links);
    const QSizeF block = layered.run(options);

    // Tables without links: a grid beside or below the linked drawing, whichever gives the
    // whole the more window-like shape.
    QList<int> loose;
    for (int i = 0; i < cards.size(); ++i)
        if (cards[i].column < 0)
            loose.append(i);
    QSizeF total = block.isValid() ? block : QSizeF(0, 0);
    if (!loose.isEmpty()) {
        QList<qreal> heights;
        heights.reserve(loose.size());
        for (int i : std::as_const(loose))
            heights.append(cards[i].rect.height());
        double bestMisfit = std::numeric_limits<double>::max();
        int bestColumns = 1;
        QPointF bestAt;
        for (int columns = 1; columns <= loose.size(); ++columns) {
            const QSizeF g = gridSize(heights, columns);
            std::pair<QPointF, QSizeF> places[2];
            int placeCount = 1;
            if (!block.isValid())
                places[0] = { QPointF(0, 0), g };
            else {
                places[0] = { QPointF(0, block.height() + blockGap),
                    QSizeF(std::max(block.width(), g.width()), block.height() + blockGap + g.height()) };
                places[1] = { QPointF(block.width() + blockGap, 0),
                    QSizeF(block.width() + blockGap + g.width(), std::max(block.height(), g.height())) };
                placeCount = 2;
            }
            for (int p = 0; p < placeCount; ++p) {
                const auto& [at, size] = places[p];
                const double m = misfit(size);
                if (m < bestMisfit - 1e-9) {
                    bestMisfit = m;
                    bestColumns = columns;
                    bestAt = at;
                    total = size;
                }
            }
        }
        const Grid best = grid(cards, loose, bestColumns);
        for (int i = 0; i < loose.size(); ++i)
            cards[loose[i]].rect.moveTopLeft(bestAt + best.at[i]);
    }

    const QPointF shift(ErDiagram::margin, ErDiagram::margin);
    for (ErCard& card : cards)
        card.rect.translate(shift);
    for (ErLink& link : links)
        for (QPointF& point : link.points)
            point += shift;
    return { total.width() + 2 * ErDiagram::margin, total.height() + 2 * ErDiagram::margin };
}

} // namespace Velmora::ErLayout
