/*
 * Sorts entities into cells by linking nodes embedded in them, so placing or removing one
 * allocates nothing and takes constant time. Place and Remove keep the cell heads, the neighbour
 * links and the entity's cell number in step. Build empties the old cells before it resizes them.
 */
#include "entities/sector_grid.h"

namespace {

bool WithinLimit(float bound)
{
    return bound >= -CSectorGrid::BOUND_LIMIT && bound <= CSectorGrid::BOUND_LIMIT;
}

int ClampCount(int count)
{
    if (count < 1)
        return 1;
    return count > CSectorGrid::MAX_CELLS_PER_AXIS ? CSectorGrid::MAX_CELLS_PER_AXIS : count;
}

}  // namespace

CSectorGrid::CSectorGrid()
{
    Build(DEFAULT_MIN_X, DEFAULT_MIN_Y, DEFAULT_MAX_X, DEFAULT_MAX_Y, DEFAULT_COLUMNS, DEFAULT_ROWS);
}

CSectorGrid::~CSectorGrid()
{
    UnlinkAll();
}

void CSectorGrid::Build(float minX, float minY, float maxX, float maxY, int columns, int rows)
{
    UnlinkAll();
    // A NaN bound fails the limit test too and takes its default.
    m_fMinX = WithinLimit(minX) ? minX : DEFAULT_MIN_X;
    m_fMinY = WithinLimit(minY) ? minY : DEFAULT_MIN_Y;
    m_fMaxX = WithinLimit(maxX) ? maxX : DEFAULT_MAX_X;
    m_fMaxY = WithinLimit(maxY) ? maxY : DEFAULT_MAX_Y;
    // Checked after the single bounds are settled, because a default can cross the other bound:
    // min 2000 with max 5000 becomes 2000 and 1600, so the axis returns to -2400 .. 1600.
    if (!(m_fMinX < m_fMaxX)) {
        m_fMinX = DEFAULT_MIN_X;
        m_fMaxX = DEFAULT_MAX_X;
    }
    if (!(m_fMinY < m_fMaxY)) {
        m_fMinY = DEFAULT_MIN_Y;
        m_fMaxY = DEFAULT_MAX_Y;
    }
    m_nColumns = ClampCount(columns);
    m_nRows = ClampCount(rows);
    m_fCellWidth = (m_fMaxX - m_fMinX) / static_cast<float>(m_nColumns);
    m_fCellHeight = (m_fMaxY - m_fMinY) / static_cast<float>(m_nRows);
    m_apCells.assign(static_cast<size_t>(m_nColumns * m_nRows), nullptr);
}

// With the default grid, (0, 0) gives column 2400 / 80 = 30 and row 2000 / 80 = 25, so cell 30 +
// 25 * 50 = 1280.
void CSectorGrid::Place(CEntity& entity, CListNode& node, float x, float y)
{
    Remove(node);
    const int cell = CellOf(x, y);
    CListNode*& head = m_apCells[static_cast<size_t>(cell)];
    node.pOwner = &entity;
    node.pNewer = nullptr;
    node.pOlder = head;
    if (head)
        head->pNewer = &node;
    head = &node;
    entity.m_nGridCell = cell;
}

void CSectorGrid::Remove(CListNode& node)
{
    if (!node.pOwner)
        return;
    CEntity& entity = *node.pOwner;
    // A node with no newer neighbour is its cell's head, so the cell must point past it; the
    // stored cell number finds that head.
    if (node.pNewer)
        node.pNewer->pOlder = node.pOlder;
    else if (entity.m_nGridCell >= 0 && static_cast<size_t>(entity.m_nGridCell) < m_apCells.size())
        m_apCells[static_cast<size_t>(entity.m_nGridCell)] = node.pOlder;
    if (node.pOlder)
        node.pOlder->pNewer = node.pNewer;
    node.pOwner = nullptr;
    node.pOlder = nullptr;
    node.pNewer = nullptr;
    entity.m_nGridCell = -1;
}

void CSectorGrid::UnlinkAll()
{
    for (CListNode*& head : m_apCells) {
        CListNode* node = head;
        while (node) {
            // Read before the links are cleared, or the rest of the list would be lost.
            CListNode* next = node->pOlder;
            node->pOwner->m_nGridCell = -1;
            node->pOwner = nullptr;
            node->pOlder = nullptr;
            node->pNewer = nullptr;
            node = next;
        }
        head = nullptr;
    }
}
