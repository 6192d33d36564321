#pragma once
// CSectorGrid: a fixed grid of square cells over the map, one per entity
// kind, so that range searches look only at the cells that overlap the
// search square. Each cell is an intrusive doubly linked list of the grid
// nodes that the entities embed (CEntity::m_gridNode); the entity remembers
// its cell in m_nGridCell so that it can leave it in constant time.
//
// Positions outside the bounds fall into the edge cells, so nothing is ever
// lost to a search at the border. The grid lives with the entities (not with
// streaming) because every room that stores a position moves the entity in
// its grid.
#include <vector>

#include "entities/entity.h"

class CSectorGrid {
public:
    static constexpr float DEFAULT_MIN_X = -2400.0f;
    static constexpr float DEFAULT_MIN_Y = -2000.0f;
    static constexpr float DEFAULT_MAX_X = 1600.0f;
    static constexpr float DEFAULT_MAX_Y = 2000.0f;
    static constexpr int DEFAULT_COLUMNS = 50;
    static constexpr int DEFAULT_ROWS = 50;
    static constexpr float BOUND_LIMIT = 4000.0f;
    static constexpr int MAX_CELLS_PER_AXIS = 100;

    // Built with the defaults: 50 x 50 cells of 80 x 80.
    CSectorGrid();
    ~CSectorGrid();
    CSectorGrid(const CSectorGrid&) = delete;
    CSectorGrid& operator=(const CSectorGrid&) = delete;

    // A bound beyond +-4000 takes its default; a min not below its max puts
    // both of that axis back to their defaults; columns and rows are clamped
    // to 1 .. 100. Entities already placed are unlinked (they are placed
    // again on their next move).
    void Build(float minX, float minY, float maxX, float maxY, int columns, int rows);

    // Links the node at the head of the cell containing (x, y), unlinking it
    // first if it is linked.
    void Place(CEntity& entity, CListNode& node, float x, float y);
    // Unlinks the node if it is linked.
    void Remove(CListNode& node);
    void Move(CEntity& entity, CListNode& node, float x, float y)
    {
        Remove(node);
        Place(entity, node, x, y);
    }

    // Calls visitor(CEntity&) for every entity in the cells whose columns
    // and rows overlap the square of the given half-size around (x, y). The
    // next node is read before each call, so the visitor may move or remove
    // the entity it is given (but not others).
    template <class TVisitor>
    void Query(float x, float y, float halfSize, TVisitor&& visitor) const
    {
        const int firstColumn = ColumnOf(x - halfSize);
        const int lastColumn = ColumnOf(x + halfSize);
        const int firstRow = RowOf(y - halfSize);
        const int lastRow = RowOf(y + halfSize);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                CListNode* node = m_apCells[static_cast<size_t>(column + row * m_nColumns)];
                while (node) {
                    CListNode* next = node->pOlder;
                    visitor(*node->pOwner);
                    node = next;
                }
            }
        }
    }

    // The cell's column: the integer part of (x - min x) / cell width,
    // clamped to the grid (a NaN lands in column 0); likewise the row.
    int ColumnOf(float x) const { return ClampedIndex((x - m_fMinX) / m_fCellWidth, m_nColumns); }
    int RowOf(float y) const { return ClampedIndex((y - m_fMinY) / m_fCellHeight, m_nRows); }
    int CellOf(float x, float y) const { return ColumnOf(x) + RowOf(y) * m_nColumns; }

    float GetMinX() const { return m_fMinX; }
    float GetMinY() const { return m_fMinY; }
    float GetMaxX() const { return m_fMaxX; }
    float GetMaxY() const { return m_fMaxY; }
    float GetCellWidth() const { return m_fCellWidth; }
    float GetCellHeight() const { return m_fCellHeight; }
    int GetColumns() const { return m_nColumns; }
    int GetRows() const { return m_nRows; }

private:
    // Compared in float before converting: converting a NaN or an
    // out-of-range float to int is undefined.
    static int ClampedIndex(float cell, int count)
    {
        if (!(cell >= 1.0f))
            return 0;
        if (cell >= static_cast<float>(count))
            return count - 1;
        return static_cast<int>(cell);
    }
    void UnlinkAll();

    float m_fMinX = DEFAULT_MIN_X;
    float m_fMinY = DEFAULT_MIN_Y;
    float m_fMaxX = DEFAULT_MAX_X;
    float m_fMaxY = DEFAULT_MAX_Y;
    float m_fCellWidth = 80.0f;
    float m_fCellHeight = 80.0f;
    int m_nColumns = DEFAULT_COLUMNS;
    int m_nRows = DEFAULT_ROWS;
    std::vector<CListNode*> m_apCells;  // head (newest) of each cell's list
};

// Stores the entity's position and moves it to its cell in its grid (if it
// has one). Every stored position change of an entity goes through here.
inline void SetEntityPosition(CEntity& entity, const Vector3& position)
{
    entity.m_vecPosition = position;
    if (entity.m_pGrid)
        entity.m_pGrid->Move(entity, entity.m_gridNode, position.x, position.y);
}

// Takes the entity into the grid at its current position (construction),
// or out of it (destruction).
inline void JoinGrid(CEntity& entity, CSectorGrid& grid)
{
    if (entity.m_pGrid && entity.m_pGrid != &grid)
        entity.m_pGrid->Remove(entity.m_gridNode);
    entity.m_pGrid = &grid;
    grid.Place(entity, entity.m_gridNode, entity.m_vecPosition.x, entity.m_vecPosition.y);
}
inline void LeaveGrid(CEntity& entity)
{
    if (entity.m_pGrid)
        entity.m_pGrid->Remove(entity.m_gridNode);
    entity.m_pGrid = nullptr;
}
